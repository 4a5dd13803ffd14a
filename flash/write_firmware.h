// A flashing job: its own copy of the image, the sector walk on a thread of its own, its log
// lines, progress and warning published to its feed, its completion posted to its owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "flash/job_feed.h"
#include "flash/packet_port.h"
#include "flash/post_queue.h"
#include "flash/sector_steps.h"
#include "flash/write_outcome.h"
#include "image/version.h"
#include "link/clock.h"

namespace korvalin {

class TWriteFirmware final : private IStepReport {
  public:
    // What the job works through; all must outlive it.
    struct Links {
        IPacketPort& Port;
        IJobFeed& Feed;     // the job's lines, bar and warning, published on its thread
        IPostQueue& Owner;  // where the completion event runs
        IClock& Clock;
    };
    // The completion event: runs on the owner's thread after Execute has returned.
    using TerminateHandler = std::function<void(TWriteFirmware&)>;

    // Created suspended. imageFamily is the family of the image to write; with the boot loader's
    // part and version it chooses the command pair.
    TWriteFirmware(const Links& links, std::string imageFamily);
    // Waits for the job's thread if it was started.
    ~TWriteFirmware() override;
    TWriteFirmware(const TWriteFirmware&) = delete;
    TWriteFirmware& operator=(const TWriteFirmware&) = delete;

    // Before Start. Copies the image into the job's buffer and chooses the sector map
    // from loaderVersion. size 0 is ignored (true, nothing changes); an image larger than the
    // buffer is refused (false, nothing changes, nothing copied).
    bool SetFirmware(const uint8_t* image, uint32_t size, const TFirmwareVersion& loaderVersion,
                     const TFirmwareVersion& deviceVersion);
    void SetOnTerminate(TerminateHandler handler) { onTerminate_ = std::move(handler); }
    // When set, the job deletes itself right after its completion event (create it with new).
    void SetFreeOnTerminate(bool free) { freeOnTerminate_ = free; }
    // Starts the thread that runs Execute; a second call does nothing.
    void Start();
    // Only marks the job as asked to stop; the walk does not look at the mark.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    // The job's body; Start runs it on the job's thread, tests may call it directly.
    void Execute();

    // Read after Execute has returned.
    bool Success() const { return success_; }
    int32_t LastStatus() const { return counters_.LastStatus; }
    const std::vector<uint16_t>& ProtectedSectors() const { return counters_.ProtectedSectors; }
    // What the job's outcome is for the operator and the front ends.
    WriteOutcome Outcome() const;
    const JobImage& Image() const { return image_; }
    const JobCounters& Counters() const { return counters_; }
    // The job's own time on its thread, from its start to the end of its body; read after
    // Execute has returned.
    double ElapsedSeconds() const { return elapsedSeconds_; }
    // The sector the walk is at, -1 before it begins; any thread.
    int32_t CurrentSector() const { return currentSector_; }

  private:
    void LogStep(const std::string& text) override;
    void ProgressStep() override;
    void WarnBlockOnlyFF() override;
    // Steps 3 to 5 of the body: count the blocks, walk the sectors; true when all went well.
    bool Walk(SectorSteps& steps);
    void CountBlocks(SectorSteps& steps);
    void Run();
    void Complete();

    Links links_;
    JobImage image_;
    JobCounters counters_;
    uint32_t startTick_ = 0;
    bool success_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<int32_t> currentSector_{-1};
    bool freeOnTerminate_ = false;
    double elapsedSeconds_ = 0;
    TerminateHandler onTerminate_;
    std::thread thread_;
};

}  // namespace korvalin
