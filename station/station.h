// The station engine: finds the matching devices, identifies each on a thread of its own, checks
// the rules, starts the write jobs and records them; used alike by korvalin-cli, the benchmarks
// and the station window. Free of Qt and of any command line: events and outcomes are values, and
// each front end turns them into what it shows (the CLI into its exit code).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend/bridge_backend.h"
#include "history/job_record.h"
#include "image/container.h"
#include "link/clock.h"
#include "link/trace.h"
#include "station/station_event.h"
#include "station/station_options.h"

namespace korvalin {

struct StationSetup {
    IBridgeBackend& Backend;
    StationEventHandler Events;  // every event, on the station's thread
    StationOptions Options;
    std::shared_ptr<const CurrentImage> Image;  // write only; checked already
    IClock& Clock;                              // pauses of the links and jobs
    IJobRecord* Record = nullptr;               // null records nothing
    // Where every link's exchanges are traced, each line tagged with its device's serial; null:
    // the file KORVALIN_TRACE names, if any.
    TraceLog* Trace = nullptr;
};

// How the whole run ended, for a front end to turn into its own status.
struct StationSummary {
    std::vector<DeviceOutcomeValue> Outcomes;  // in the order the devices ended
    bool NoDeviceChosen = false;               // the choice refused (none, several, unknown)
    bool SeveralDevices = false;   // with NoDeviceChosen: several matched and none was named
    bool PlugWatchFailed = false;  // Wait asked, but device changes cannot be heard
    bool CutShort = false;         // the second interrupt ended running jobs
};

class Station {
  public:
    // Made on the thread that then calls Run: it becomes the station's thread.
    explicit Station(const StationSetup& setup);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Works on the chosen devices (with Wait, on each device plugged in) until every turn has
    // ended and, with Wait, the run was interrupted.
    StationSummary Run();

    // Any thread: the first call stops taking new devices and lets the running turns end; the
    // second ends them at once, closing their links.
    void Interrupt();
    // Any thread: ends one device's job cleanly (its outcome is Stopped); nothing when the device
    // has no turn.
    void Stop(const std::string& serial);
    // Any thread: starts a turn for each attached device that has none (the window's "write all
    // present"), or only for the given serials ("re-write failed").
    void WriteAttached(const std::vector<std::string>& serials = {});
    // Any thread: whether devices plugged in from now on get a turn (Wait only).
    void Arm(bool armed);
    // Any thread: every job that starts from now on writes image (a run that only identified
    // writes from now on), also for a device being identified now; a job under way keeps its
    // own. While armed, every attached device without a turn gets one, as at the run's start.
    void ChangeImage(std::shared_ptr<const CurrentImage> image);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvalin
