// The station engine: finds the matching devices, identifies each on a thread of its own, checks
// the rules, starts the write jobs and records them; used alike by korvalin-cli, the benchmarks
// and the station window. Free of Qt and of any command line: outcomes are values, and each front
// end turns them into what it shows (the CLI into its exit code).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "backend/bridge_backend.h"
#include "history/job_record.h"
#include "image/container.h"
#include "link/clock.h"
#include "station/device_constants.h"
#include "station/station_events.h"

namespace korvalin {

enum class StationAction { Identify, Write };

struct StationOptions {
    StationAction Action = StationAction::Identify;
    std::optional<std::string> Serial;  // one device (the number the window shows or the listed
                                        // text); unset with All
    bool All = false;                   // every matching device
    bool Wait = false;                  // go on until interrupted, following plugs and unplugs
    bool Armed = true;           // with Wait: each device present or plugged in later gets its turn
    bool CheckVersion = true;    // false: --dontcheckversion
    std::string Source = "cli";  // the history's source column
    // After a device change the search waits this long for the burst of changes to end.
    std::chrono::milliseconds SettleTime = kSettleTime;
};

struct StationSetup {
    IBridgeBackend& Backend;
    IStationEvents& Events;
    StationOptions Options;
    const CurrentImage* Image = nullptr;  // write only; checked already
    IClock& Clock;                        // pauses of the links and jobs
    IJobRecord* Record = nullptr;         // null records nothing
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

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvalin
