// A flashing job: its own copy of the image, the sector walk on a thread of its own, what it says
// published to its feed.
#include "flash/write_firmware.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

#include "flash/job_text.h"
#include "flash/sector_map.h"
#include "flash/write_outcome.h"
#include "link/packet.h"
#include "text/render.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace korvalin {

namespace {

#ifdef __linux__
// Timer slack of the job's thread, in nanoseconds.
constexpr unsigned long kJobTimerSlackNs = 1000;
#endif

}  // namespace

TWriteFirmware::TWriteFirmware(const Links& links, std::string imageFamily) : links_(links) {
    image_.ImageFamily = std::move(imageFamily);
}

TWriteFirmware::~TWriteFirmware() {
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

bool TWriteFirmware::SetFirmware(const uint8_t* image, uint32_t size,
                                 const TFirmwareVersion& loaderVersion,
                                 const TFirmwareVersion& deviceVersion) {
    if (size == 0) {
        return true;
    }
    if (size > kFlashSize) {
        return false;
    }
    image_.Buffer.assign(kFlashSize, 0);
    std::copy_n(image, size, image_.Buffer.begin());
    image_.ImageSize = size;
    image_.LoaderVersion = loaderVersion;
    image_.DeviceVersion = deviceVersion;
    const MapChoice choice = ChooseSectorMap(image_.LoaderVersion);
    image_.Map = choice.Map;
    image_.FirstSector = choice.FirstSector;
    image_.LastSector = choice.LastSector;
    return true;
}

void TWriteFirmware::Start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
    }
}

void TWriteFirmware::Run() {
#ifdef __linux__
    // The job paces the device with 1 ms pauses and waits of a few ms; the default timer slack
    // (50 us) would stretch each of them by several percent.
    prctl(PR_SET_TIMERSLACK, kJobTimerSlackNs, 0UL, 0UL, 0UL);
#endif
    const auto begun = std::chrono::steady_clock::now();
    try {
        Execute();
    } catch (...) {
        // Execute keeps its own errors; anything else leaves the outcome a failure.
        success_ = false;
    }
    elapsedSeconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    links_.Owner.Post([this] { Complete(); });
}

void TWriteFirmware::Complete() {
    // Destroyed right after the handler, also when the handler throws.
    const std::unique_ptr<TWriteFirmware> self(freeOnTerminate_ ? this : nullptr);
    if (onTerminate_) {
        onTerminate_(*this);
    }
}

void TWriteFirmware::Execute() {
    success_ = false;
    counters_.LastStatus = stOk;
    counters_.TotalBlocks = 0;
    counters_.BytesConsumed = 0;
    counters_.ProtectedSectors.clear();
    startTick_ = links_.Clock.TickMs();
    LogStep(OperatorText(TextId::JobStarted));
    bool ok = false;
    SectorSteps steps(image_, counters_, links_.Port, *this);
    try {
        ok = Walk(steps);
    } catch (const std::exception& error) {
        ok = false;
        LogStep(OperatorText(TextId::JobException, {error.what()}));
    } catch (...) {
        ok = false;
        LogStep(OperatorText(TextId::JobUnknownException));
    }
    if (!counters_.ProtectedSectors.empty()) {
        LogStep(ProtectedSectorsText(counters_.ProtectedSectors));
    }
    LogStep(OperatorText(TextId::JobFinished));
    success_ = ok;
}

WriteOutcome TWriteFirmware::Outcome() const {
    return DescribeWriteOutcome(success_, counters_.LastStatus, counters_.ProtectedSectors);
}

void TWriteFirmware::CountBlocks(SectorSteps& steps) {
    // Every sector that will be written or erased. A sector inside the image whose slice is all
    // 0xFF counts as well: it is erased so that it holds the image and not what the device held
    // before, and its blocks are done then. A nonempty image thus counts the whole range, and the
    // blocks done end equal to this count, with the bar at 100.
    for (int32_t i = image_.FirstSector; i <= image_.LastSector; ++i) {
        const auto sector = static_cast<uint16_t>(i);
        if (steps.SectorHasData(sector) || steps.SliceInsideImage(sector)) {
            counters_.TotalBlocks = static_cast<uint16_t>(
                counters_.TotalBlocks + steps.SectorLength(sector) / kWriteBlockSize);
        }
    }
}

bool TWriteFirmware::Walk(SectorSteps& steps) {
    if (image_.Map != nullptr &&
        !ImageFitsMap(image_.ImageSize, {image_.Map, image_.FirstSector, image_.LastSector})) {
        LogStep(OperatorText(TextId::ImageTooLarge));
        return false;
    }
    CountBlocks(steps);
    counters_.DoneBlocks = 0;
    bool ok = false;
    for (int32_t j = 0; j <= image_.LastSector; ++j) {
        const auto sector = static_cast<uint16_t>(j);
        currentSector_ = j;
        if (j < image_.FirstSector) {
            LogStep(OperatorText(TextId::SectorReadOnly, {std::to_string(j)}));
            continue;
        }
        LogStep(OperatorText(TextId::SectorRewrite, {std::to_string(j)}));
        ok = false;
        if (steps.SectorHasData(sector)) {
            ok = steps.EraseSector(sector) && steps.WriteSector(sector);
        } else if (counters_.BytesConsumed < image_.ImageSize) {
            // All 0xFF inside the image: erased, not written.
            ok = steps.EraseOnlySector(sector);
        } else {
            LogStep(OperatorText(TextId::SectorEmpty, {std::to_string(j)}));
            counters_.DoneBlocks = static_cast<uint16_t>(
                counters_.DoneBlocks + steps.SectorLength(sector) / kWriteBlockSize);
            ProgressStep();
            ok = true;
        }
        if (!ok) {
            break;
        }
    }
    return ok;
}

void TWriteFirmware::LogStep(const std::string& text) {
    links_.Feed.Line(ElapsedPrefix(links_.Clock.TickMs(), startTick_) + text);
}

void TWriteFirmware::ProgressStep() {
    links_.Feed.Progress(counters_.DoneBlocks, counters_.TotalBlocks,
                         ProgressPercent(counters_.DoneBlocks, counters_.TotalBlocks),
                         currentSector_);
}

void TWriteFirmware::WarnBlockOnlyFF() {
    links_.Feed.Warning("Block contain only FF");
}

}  // namespace korvalin
