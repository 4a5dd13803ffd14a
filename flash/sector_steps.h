// The per-sector steps of a flashing job: has the sector data, erase it, write it block by block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash/packet_port.h"
#include "flash/sector_map.h"
#include "image/version.h"
#include "link/packet.h"

namespace korvalin {

// Sends of one erase request or one block before the step fails.
inline constexpr int kStepAttempts = 3;
// Reply time-out of an erase or a block write: long enough for a 32 KB sector erase. The steps
// take it from the map's parts; this is its value for every part.
inline constexpr int32_t kStepReplyTimeoutMs = ReplyTimeoutMs(cmdEraseSector);
static_assert(ReplyTimeoutMs(cmdEraseSectorEx) == kStepReplyTimeoutMs &&
                  ReplyTimeoutMs(cmdWriteBlock) == kStepReplyTimeoutMs &&
                  ReplyTimeoutMs(cmdWriteBlockEx) == kStepReplyTimeoutMs,
              "erase and write steps share one reply time-out");
// Every sector below the first writable one is 4 KB long; the image starts at FirstSector * this.
inline constexpr uint32_t kLowSectorLength = 4096;

// What a job writes and where: set once before its thread starts, read only afterwards.
struct JobImage {
    std::vector<uint8_t> Buffer;  // kFlashSize bytes once set; zero behind the image
    uint32_t ImageSize = 0;
    const SectorMap* Map = nullptr;  // none until an image is set
    int32_t FirstSector = 0;
    int32_t LastSector = 26;
    TFirmwareVersion LoaderVersion;
    TFirmwareVersion DeviceVersion;
    std::string ImageFamily;  // the window's ImageVersion.Family; chooses the command pair
};

// What a job counts while it runs (job thread; read by the main thread only inside a hand-over).
struct JobCounters {
    uint16_t TotalBlocks = 0;
    uint16_t DoneBlocks = 0;
    uint32_t BytesConsumed = 0;  // image bytes taken by the sectors written or erased so far
    int32_t LastStatus = 0;      // status of the last reply that passed its header checks
    uint32_t Retries = 0;        // exchanges sent again after a failed send or a missing reply, and
                                 // those of a sector erased and written again after a lost reply
    // Sectors that answered an erase or a block with 131 (protected): passed over, so the flash
    // does not hold the image there. In the order met, each once.
    std::vector<uint16_t> ProtectedSectors;
};

// How the steps report: a log line, a progress update, the warning about a block of only 0xFF.
class IStepReport {
  public:
    virtual ~IStepReport() = default;
    virtual void LogStep(const std::string& text) = 0;
    virtual void ProgressStep() = 0;
    virtual void WarnBlockOnlyFF() = 0;
};

class SectorSteps {
  public:
    SectorSteps(const JobImage& image, JobCounters& counters, IPacketPort& port,
                IStepReport& report);

    // Length of a sector of the chosen map; throws when there is no map or no such sector.
    uint32_t SectorLength(uint16_t sector) const;
    // Position of the sector's slice in the image buffer; throws outside the writable range.
    uint32_t SlicePosition(uint16_t sector) const;
    // True while the image is not used up and the sector's slice is not entirely 0xFF.
    bool SectorHasData(uint16_t sector) const;
    // True when the sector's slice starts inside the image (it must hold the image's bytes).
    bool SliceInsideImage(uint16_t sector) const;
    // Has the boot loader erase the sector; true when erased or protected.
    bool EraseSector(uint16_t sector);
    // Sends the sector's blocks; true when every block was acknowledged.
    bool WriteSector(uint16_t sector);
    // A sector inside the image whose slice is all 0xFF: erased (that is its content) but not
    // written; its length counts as consumed and its blocks as done.
    bool EraseOnlySector(uint16_t sector);

  private:
    // DoneBeforeUnseen: refused as written already (133) after a send whose reply never came
    // whole: that send may have written the block, and what it wrote is not known for sure.
    enum class Outcome { Done, Protected, Failed, DoneBeforeUnseen };

    bool UseEx() const;
    void NoteProtected(uint16_t sector);
    // Sends request up to kStepAttempts times until a whole reply comes (short, split past the
    // receive, or longer than it states: sent again); a whole reply that fails its header checks or
    // carries a refusing status ends the exchange at once. reply keeps what the last receive left.
    Outcome Exchange(const std::vector<uint8_t>& request, uint8_t* reply, int32_t timeoutMs);
    // The map's erase or write reply time-out; kStepReplyTimeoutMs before a map is set.
    int32_t StepTimeoutMs(int32_t SectorMap::*timeout) const;

    const JobImage& image_;
    JobCounters& counters_;
    IPacketPort& port_;
    IStepReport& report_;
};

}  // namespace korvalin
