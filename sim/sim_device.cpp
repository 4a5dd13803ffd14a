// The simulated boot loader and application firmware: request framing, the commands, the faults.
#include "sim/sim_device.h"

#include <algorithm>
#include <utility>

#include "image/little_endian.h"
#include "image/version.h"
#include "link/packet.h"

namespace korvalin {
namespace {

// Turns the bytes a host writes into replies. Receive buffers them and, by the current mode, cuts
// out packets or start commands; each complete request is counted, matched with the fault script,
// carried out on the flash in memory and answered with a SimReply. A start command only records a
// request: the mode changes at the next power-up. Input, counters, flash and the previous reply
// carry over from one Receive to the next.
constexpr uint32_t kLargestRequest = kPacketHeaderSize + kWriteBlockSize;  // a write request
// The counters are indexed by the enum's value, so a new FaultTarget needs a larger count, or
// CountRequest writes past the vector.
constexpr size_t kKindCount = 8;  // one counter per FaultTarget

FaultTarget KindOf(uint16_t code) {
    switch (code) {
        case cmdEraseSector:
        case cmdEraseSectorEx:
            return FaultTarget::Erase;
        case cmdWriteBlock:
        case cmdWriteBlockEx:
            return FaultTarget::Write;
        case cmdGetFirmwareVersion:
            return FaultTarget::Firmware;
        case cmdGetLoaderVersion:
            return FaultTarget::Loader;
        case cmdGetPartId:
            return FaultTarget::PartId;
        case cmdServiceTest:
            return FaultTarget::Service;
        default:
            return FaultTarget::Exchange;
    }
}

// A version label as the boot loader sends it: the text and a terminating zero.
std::vector<uint8_t> LabelPayload(const std::string& label) {
    std::vector<uint8_t> payload(label.begin(), label.end());
    payload.push_back(0);
    return payload;
}

std::vector<uint8_t> PartIdPayload(uint32_t partId) {
    std::vector<uint8_t> payload(sizeof(partId));
    WriteU32Le(payload.data(), partId);
    return payload;
}

// Lengthens, cuts and splits a reply as the fault script says.
void Shape(SimReply& reply, const FaultEffect& fault) {
    // The order matters: padding, then cutting, then splitting what is left. A 20-byte reply with
    // ExtraLength 4 and ShortLength 10 grows to 24 and ends at 10 bytes; a SplitAt of 6 then
    // holds, one of 12 is ignored.
    reply.Bytes.insert(reply.Bytes.end(), fault.ExtraLength, uint8_t{0});
    if (fault.ShortLength && *fault.ShortLength < reply.Bytes.size()) {
        reply.Bytes.resize(*fault.ShortLength);
    }
    if (fault.SplitAt && *fault.SplitAt < reply.Bytes.size()) {
        reply.SplitAt = *fault.SplitAt;
        reply.SplitDelayMs = fault.SplitDelayMs;
    }
    reply.Unplug = fault.Unplug;
}

}  // namespace

MapChoice SectorsOf(const SimDeviceConfig& config) {
    TFirmwareVersion loader;
    ParseVersion(loader, config.Loader);
    // Set after the parse, so the configured part id is the one the map is chosen by.
    loader.PartId = config.PartId;
    return ChooseSectorMap(loader);
}

uint32_t SectorCountOf(const MapChoice& choice) {
    if (choice.Map == nullptr || choice.LastSector < 0) {
        return 0;
    }
    const auto listed = static_cast<uint32_t>(choice.Map->Sectors.size());
    // LastSector is an index, hence the 1 added. A LastSector of 11 with 8 listed sectors gives 8,
    // so that a sector below the count has an entry in the map.
    return std::min(static_cast<uint32_t>(choice.LastSector) + 1, listed);
}

// The later members read config_, not the moved-from parameter, so config_ must be declared before
// them.
SimDevice::SimDevice(SimDeviceConfig config)
    : config_(std::move(config)),
      mode_(config_.Mode),
      sectors_(SectorsOf(config_)),
      flash_(kFlashSize, kErasedByte),
      kindCounts_(kKindCount, 0) {}

void SimDevice::LoadFlash(std::span<const uint8_t> bytes) {
    const auto count = std::min(bytes.size(), flash_.size());
    std::copy_n(bytes.begin(), count, flash_.begin());
}

// Dropping the input keeps half a request from before the unplug from being joined to new bytes.
// The flash and the fault counters are left alone.
void SimDevice::PowerUp() {
    input_.clear();
    if (loaderRequested_) {
        mode_ = SimMode::Loader;
        loaderRequested_ = false;
    }
}

void SimDevice::PowerUpAsConfigured() {
    mode_ = config_.Mode;
    // Comes after the mode is set, so a pending boot loader request wins over the configured mode.
    PowerUp();
}

// The current mode stays; the sector map is chosen again because it depends on the loader version
// and part id.
void SimDevice::Reconfigure(SimDeviceConfig config) {
    config_ = std::move(config);
    sectors_ = SectorsOf(config_);
}

std::vector<SimReply> SimDevice::Receive(std::span<const uint8_t> bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    std::vector<SimReply> replies;
    if (mode_ == SimMode::Loader) {
        ReceiveAsLoader(replies);
    } else {
        ReceiveAsApplication(replies);
    }
    return replies;
}

// Frames packets by their Size field; bytes that cannot start a request are dropped unanswered.
void SimDevice::ReceiveAsLoader(std::vector<SimReply>& replies) {
    while (input_.size() >= kPacketHeaderSize) {
        const uint16_t size = DecodeHeader(input_.data()).Size;
        // The lower bound also guarantees progress: a Size of 0 would erase nothing below and loop
        // forever. The upper bound stops a wait for bytes no request has.
        if (size < kPacketHeaderSize || size > kLargestRequest) {
            input_.clear();
            return;
        }
        if (input_.size() < size) {
            return;
        }
        // The span points into input_, so the packet must be handled before the erase. A request
        // left unanswered still adds an entry, which may carry an unplug.
        replies.push_back(HandlePacket({input_.data(), size}));
        input_.erase(input_.begin(), input_.begin() + size);
    }
}

// The firmware understands only the start command; anything else is ignored.
void SimDevice::ReceiveAsApplication(std::vector<SimReply>& replies) {
    while (!input_.empty()) {
        // Compares only what has arrived: a matching beginning stays buffered until the rest
        // comes, a mismatch drops everything.
        const auto count = std::min(input_.size(), kStartBootLoader.size());
        if (!std::equal(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count),
                        kStartBootLoader.begin())) {
            input_.clear();
            return;
        }
        if (count < kStartBootLoader.size()) {
            return;
        }
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(count));
        replies.push_back(HandleStartCommand());
    }
}

// Both counts start at 1 and include requests that go unanswered. In the sequence erase, write,
// erase, the last has kind ordinal 2 and exchange number 3.
FaultEffect SimDevice::CountRequest(FaultTarget kind) {
    ++exchanges_;
    const auto kindOrdinal = ++kindCounts_[static_cast<size_t>(kind)];
    return FaultsFor(config_.Faults, kind, kindOrdinal, exchanges_);
}

SimReply SimDevice::HandlePacket(std::span<const uint8_t> packet) {
    const PacketHeader request = DecodeHeader(packet.data());
    const FaultTarget kind = KindOf(request.Code);
    const FaultEffect fault = CountRequest(kind);
    SimReply reply;
    // Nothing is carried out here, unlike LostReply below, where the flash has already changed
    // when the reply is dropped.
    if (fault.NoReply) {
        reply.Unplug = fault.Unplug;
        return reply;
    }
    // A scripted status stands in for the real one and leaves the flash untouched.
    const bool carryOut = !fault.Status.has_value();
    uint32_t delayMs = Latency(0);
    uint16_t status = stOk;
    std::vector<uint8_t> payload;
    const auto body = packet.subspan(kPacketHeaderSize);
    if (!IsSealed(packet)) {
        status = stSimBadChecksum;
    } else if (request.HeaderSize != kPacketHeaderSize) {
        status = stSimBadLength;
    } else if (kind == FaultTarget::Erase) {
        status = body.empty() ? Erase(request.Sector, carryOut, delayMs) : stSimBadLength;
    } else if (kind == FaultTarget::Write) {
        status = body.size() == kWriteBlockSize
                     ? WriteBlock(request.Sector, request.Address, body, carryOut, delayMs)
                     : stSimBadLength;
    } else if (kind == FaultTarget::Firmware) {
        payload = LabelPayload(config_.Firmware);
    } else if (kind == FaultTarget::Loader) {
        payload = LabelPayload(config_.Loader);
    } else if (kind == FaultTarget::PartId) {
        payload = PartIdPayload(config_.PartId);
    } else if (kind != FaultTarget::Service) {
        status = stSimBadCommand;
    }
    if (fault.LostReply) {
        reply.Unplug = fault.Unplug;
        return reply;
    }
    reply.Bytes = BuildRequest(fault.Status.value_or(status), fault.Sector.value_or(request.Sector),
                               fault.Address.value_or(request.Address), payload);
    reply.DelayMs = delayMs;
    Shape(reply, fault);
    // Copied before the stale bytes go in front, so previousReply_ holds one reply and does not
    // grow with each stale fault.
    const std::vector<uint8_t> sent = reply.Bytes;
    if (fault.Stale && !previousReply_.empty()) {
        reply.Bytes.insert(reply.Bytes.begin(), previousReply_.begin(), previousReply_.end());
        // Zero means no split and must stay zero. Otherwise the split moves with its reply: 6
        // behind 16 stale bytes becomes 22.
        if (reply.SplitAt != 0) {
            reply.SplitAt += static_cast<uint32_t>(previousReply_.size());
        }
    }
    previousReply_ = sent;
    return reply;
}

SimReply SimDevice::HandleStartCommand() {
    const FaultEffect fault = CountRequest(FaultTarget::Start);
    SimReply reply;
    reply.Unplug = fault.Unplug;
    if (fault.NoReply) {
        return reply;
    }
    // A later StartError does not cancel a start already accepted, and a lost reply still leaves
    // the request in force.
    loaderRequested_ = loaderRequested_ || !fault.StartError;
    if (fault.LostReply) {
        return reply;
    }
    const std::string_view text = fault.StartError ? kStartError : kStarted;
    reply.Bytes.assign(text.begin(), text.end());
    reply.DelayMs = Latency(0);
    Shape(reply, fault);
    return reply;
}

// The first reason found wins: a locked device answers stLocked even for a sector it does not
// have. Erase and WriteBlock touch the map only after stOk.
uint16_t SimDevice::SectorRefusal(uint16_t sector) const {
    if (config_.Locked) {
        return stLocked;
    }
    if (sector >= SectorCount()) {
        return stSimBadSector;
    }
    if (IsProtected(sector)) {
        return stProtected;
    }
    return stOk;
}

uint16_t SimDevice::Erase(uint16_t sector, bool carryOut, uint32_t& delayMs) {
    if (const uint16_t refusal = SectorRefusal(sector); refusal != stOk) {
        return refusal;
    }
    if (carryOut) {
        const auto& entry = sectors_.Map->Sectors[sector];
        std::fill_n(flash_.begin() + entry.Offset, entry.Length, kErasedByte);
        delayMs = Latency(kEraseLatencyMs);
    }
    return stOk;
}

uint16_t SimDevice::WriteBlock(uint16_t sector, uint32_t address, std::span<const uint8_t> data,
                               bool carryOut, uint32_t& delayMs) {
    if (const uint16_t refusal = SectorRefusal(sector); refusal != stOk) {
        return refusal;
    }
    const auto& entry = sectors_.Map->Sectors[sector];
    // The first test keeps the unsigned subtractions from wrapping. In a sector of four blocks,
    // the offsets of blocks 0 to 3 pass and that of a fifth is refused.
    if (address < entry.Offset || address - entry.Offset > entry.Length - kWriteBlockSize ||
        (address - entry.Offset) % kWriteBlockSize != 0) {
        return stSimBadAddress;
    }
    const auto target = flash_.begin() + address;
    // A block takes data once per erase. Repeating a write whose reply was lost therefore gets
    // stSimNotErased, unless the data was itself all erased bytes.
    if (!std::all_of(target, target + kWriteBlockSize,
                     [](uint8_t b) { return b == kErasedByte; })) {
        return stSimNotErased;
    }
    if (carryOut) {
        std::copy(data.begin(), data.end(), target);
        delayMs = Latency(kBlockLatencyMs);
    }
    return stOk;
}

bool SimDevice::IsProtected(uint16_t sector) const {
    return std::find(config_.Protected.begin(), config_.Protected.end(), sector) !=
           config_.Protected.end();
}

// Without realistic latency the extra time is dropped too, so erases and writes also answer with
// no delay.
uint32_t SimDevice::Latency(uint32_t extraMs) const {
    return config_.Latency == SimLatency::Realistic ? kExchangeLatencyMs + extraMs : 0;
}

}  // namespace korvalin
