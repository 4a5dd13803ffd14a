// One simulated device: its boot loader and application firmware as the tool sees them over the
// bridge. Not thread-safe on its own; the bench guards it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "flash/sector_map.h"
#include "link/packet.h"
#include "sim/bridge_model.h"
#include "sim/fault_script.h"

namespace korvalin {

enum class SimMode { Loader, Application };
enum class SimLatency { None, Realistic };

inline constexpr uint8_t kErasedByte = 0xFF;

// Reply delays of the realistic latency model, in milliseconds of the bench's clock.
inline constexpr uint32_t kExchangeLatencyMs = 1;  // every reply: the bridge's round trip
inline constexpr uint32_t kEraseLatencyMs = 100;   // on top, for a sector actually erased
inline constexpr uint32_t kBlockLatencyMs = 1;     // on top, for a block actually written

// Statuses the simulated boot loader gives for refused requests (any but 128, 131 and 138 means
// failure to the tool).
inline constexpr uint16_t stSimBadSector = 132;          // sector not in the device's map
inline constexpr uint16_t stSimNotErased = stNotErased;  // write over bytes that are not erased
inline constexpr uint16_t stSimBadAddress = 134;         // block outside its sector or not aligned
inline constexpr uint16_t stSimBadLength = 135;          // HeaderSize or Size wrong for the command
inline constexpr uint16_t stSimBadCommand = stUnknownCommand;  // unknown command code
inline constexpr uint16_t stSimBadChecksum = 137;              // request checksum does not match

// The text command of the application firmware and its two answers.
inline constexpr std::string_view kStartBootLoader = "START_BOOT_LOADER";
inline constexpr std::string_view kStarted = "STARTED";
inline constexpr std::string_view kStartError = "START ERROR";

struct SimDeviceConfig {
    std::string Description = "Velmorant";
    std::string Serial = "00123";
    SimMode Mode = SimMode::Loader;
    std::string Firmware = "TAVI-2.18";  // label reported for the application firmware
    std::string Loader = "TAVI-1.07";    // label reported for the boot loader
    uint32_t PartId = kPartLpc1768;
    std::vector<uint16_t> Protected;  // sectors that refuse erase and write with status 131
    bool Locked = false;              // erase and write answer status 138
    SimLatency Latency = SimLatency::Realistic;
    // The bridge's latency timer until the tool sets it (realistic latency only; without it the
    // bridge passes every byte at once).
    uint8_t LatencyTimerMs = kBridgeDefaultLatencyTimerMs;
    FaultScript Faults;
    std::string FlashPath;  // file the flash is loaded from and saved to; empty for none
    bool Plugged = true;    // attached to the bridge when the bench is loaded
    // The port it sits in, its slot as the bridge lists it; the bench file's default is the
    // section's name. Empty: unknown.
    std::string Port;
};

// The sector layout a device with this loader label and part has: the map the tool chooses for the
// loader record the device reports.
MapChoice SectorsOf(const SimDeviceConfig& config);
// Sectors 0 to LastSector of a choice; 0 when no map was chosen.
uint32_t SectorCountOf(const MapChoice& choice);

// The device's answer to one request, as the bench should deliver it.
struct SimReply {
    std::vector<uint8_t> Bytes;  // empty: nothing is sent
    uint32_t DelayMs = 0;        // until the first byte can be read
    uint32_t SplitAt = 0;        // when not 0: bytes from here on come SplitDelayMs later
    uint32_t SplitDelayMs = 0;
    bool Unplug = false;  // the device goes once this reply has been read (at once when empty)
};

class SimDevice {
  public:
    explicit SimDevice(SimDeviceConfig config);

    const SimDeviceConfig& Config() const { return config_; }
    SimMode Mode() const { return mode_; }
    // True once the application firmware was told to start the boot loader.
    bool LoaderRequested() const { return loaderRequested_; }

    // The device's sector layout: the map the tool chooses for the device's loader record.
    const MapChoice& Sectors() const { return sectors_; }
    uint32_t SectorCount() const { return SectorCountOf(sectors_); }

    std::span<const uint8_t> Flash() const { return flash_; }
    // Copies bytes to the start of the flash; the rest keeps its content.
    void LoadFlash(std::span<const uint8_t> bytes);

    // Power comes back after an unplug: a firmware told to start the boot loader does so now.
    void PowerUp();
    // Power comes back after the bench file plugged the device: in its boot loader when it was
    // told to start it, otherwise in the mode its configuration names.
    void PowerUpAsConfigured();
    // Takes new keys from the bench file while unplugged; the flash, the start command heard and
    // the fault script's request counts (over the device's whole life) stay.
    void Reconfigure(SimDeviceConfig config);

    // Bytes from the bridge. Returns the replies to every request these bytes complete; a request
    // may come in several pieces.
    std::vector<SimReply> Receive(std::span<const uint8_t> bytes);
    // Forgets a request that is only partly received.
    void DiscardInput() { input_.clear(); }

  private:
    void ReceiveAsLoader(std::vector<SimReply>& replies);
    void ReceiveAsApplication(std::vector<SimReply>& replies);
    // Counts one more request of this kind and returns what the fault script asks of it.
    FaultEffect CountRequest(FaultTarget kind);
    SimReply HandlePacket(std::span<const uint8_t> packet);
    SimReply HandleStartCommand();
    uint16_t Erase(uint16_t sector, bool carryOut, uint32_t& delayMs);
    uint16_t WriteBlock(uint16_t sector, uint32_t address, std::span<const uint8_t> data,
                        bool carryOut, uint32_t& delayMs);
    bool IsProtected(uint16_t sector) const;
    // Why an erase or write of sector is refused (locked, no such sector, protected), in that
    // order; stOk when it is not.
    uint16_t SectorRefusal(uint16_t sector) const;
    uint32_t Latency(uint32_t extraMs) const;

    SimDeviceConfig config_;
    SimMode mode_;
    bool loaderRequested_ = false;
    MapChoice sectors_{};
    std::vector<uint8_t> flash_;
    std::vector<uint8_t> input_;          // bytes of a request not yet complete
    std::vector<uint8_t> previousReply_;  // the last packet reply sent, for the stale fault
    uint32_t exchanges_ = 0;              // requests received so far, for the fault script
    std::vector<uint32_t> kindCounts_;
};

}  // namespace korvalin
