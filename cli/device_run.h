// identify and write: one turn per device, each on its own link and threads, handed over to the
// run's main thread, which reports, checks, starts the jobs and ends the run.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/bridge_backend.h"
#include "cli/cli_options.h"
#include "cli/interruptible_clock.h"
#include "cli/run_events.h"
#include "flash/hand_over_queue.h"
#include "flash/write_outcome.h"
#include "history/job_record.h"
#include "image/container.h"

namespace korvalin::cli {

class DeviceRun {
  public:
    struct Setup {
        IBridgeBackend& Backend;
        IRunOutput& Output;
        CliOptions Options;
        const CurrentImage* Image;  // write only; checked already (LoadImageForWrite)
        IClock& Clock;              // pauses of the links and jobs
        // After a device change the search waits this long for the burst of changes to end (the
        // window's 500 ms); tests shorten it.
        std::chrono::milliseconds SearchSettle = std::chrono::milliseconds(500);
        // Where write jobs and refusals are recorded, on the run's main thread at a job's start
        // and end only; null records nothing.
        IJobRecord* Record = nullptr;
    };

    // Made on the thread that then calls Run: it becomes the run's main thread.
    explicit DeviceRun(const Setup& setup);
    ~DeviceRun();
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    // Works on the chosen devices (with --wait, on each device plugged in) until every turn has
    // ended; prints the summary and returns the exit code.
    ExitCode Run();

    // Any thread (the signal watch): the first call stops taking new devices and lets the running
    // turns end; the second ends them at once, closing their links.
    void Interrupt();

  private:
    struct Turn;

    void Search();
    std::vector<ListedDevice> ChosenNow(ExitCode* refusal);
    void StartTurn(const ListedDevice& device);
    void Identified(Turn& turn);
    void StartJob(Turn& turn);
    void JobEnded(Turn& turn, const WriteOutcome& outcome, const JobCounters& counters,
                  int32_t status);
    void RecordEnd(Turn& turn, const WriteOutcome& outcome, const JobCounters& counters);
    JobFacts FactsOf(const Turn& turn) const;
    void FailBeforeJob(Turn& turn, const std::string& message);
    void EndTurn(Turn& turn, std::optional<DeviceResult> result, const std::string& message);
    void CheckPresence();
    void NoteUnplug(Turn& turn);
    void DeviceChanged();
    void StopNow();
    bool Finished() const;

    Setup setup_;
    NullJobRecord noRecord_;
    IJobRecord& record_;
    InterruptibleClock clock_;
    HandOverQueue queue_;
    std::map<std::string, std::unique_ptr<Turn>> turns_;  // running, by serial
    std::set<std::string> ending_;                        // turns ended, not yet let go
    std::set<std::string> attached_;                      // --wait: listed at the last search
    std::vector<DeviceOutcome> outcomes_;
    std::optional<std::chrono::steady_clock::time_point> searchDue_;
    bool searchArmed_ = false;  // a device change came in since the loop last looked
    int interrupts_ = 0;
    bool cutShort_ = false;  // the second interrupt found turns still running
};

}  // namespace korvalin::cli
