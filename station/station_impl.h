// The station's inside, shared by its three parts: the roster of attached devices
// (station_roster.cpp), one device's turn (station_turn.cpp) and stopping (station_stop.cpp).
// Everything here runs on the station's thread but a turn's identification.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "flash/hand_over_queue.h"
#include "flash/packet_port.h"
#include "flash/write_firmware.h"
#include "link/trace.h"
#include "link/transport.h"
#include "station/interruptible_clock.h"
#include "station/job_mailbox.h"
#include "station/station.h"

namespace korvalin {

using SteadyTime = std::chrono::steady_clock;

// One device from its finding to the end of its job.
struct Turn {
    Turn(IBridge& bridge, IClock& clock, AttachedDevice device, TraceLog* sharedTrace);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    AttachedDevice Device;
    std::shared_ptr<const CurrentImage> Image;  // the station's, once identified: its job keeps it
    std::unique_ptr<TraceLog> Trace;            // this link's lines in the shared trace, if any
    DeviceLink Link;
    DeviceLinkPort Port;
    std::thread Identifier;
    DeviceIdentity Identity;              // written by Identifier, read after it has ended
    std::unique_ptr<JobMailbox> Mailbox;  // the job's lines, bar and warning, written unwaited
    int32_t ShownPercent = -1;            // the bar as last told
    TWriteFirmware* Job = nullptr;        // deletes itself after its completion
    SteadyTime::time_point JobStart;
    std::optional<int64_t> HistoryRow;  // the job's row in the history, when it has one
    double JobSeconds = 0;              // the job's own time on its thread
    bool CutShort = false;              // the second interrupt ended the job
    bool Stopped = false;               // the front end stopped this device's turn
    bool Unplugged = false;             // the device went during the job; the warning was given
};

struct Station::Impl {
    explicit Impl(const StationSetup& given);

    void Tell(StationEvent event) const;
    StationSummary Run();
    bool Finished() const;
    bool Ending(const std::string& serial) const { return ending.count(serial) != 0; }

    // The roster: which devices are attached, and which of them get a turn.
    std::vector<AttachedDevice> ListAttached();
    void DeviceChanged();
    void Search();
    void WriteAttached(const std::vector<std::string>& serials);
    void ChangeImage(std::shared_ptr<const CurrentImage> image);
    void CheckPresence();
    void NoteUnplug(Turn& turn);

    // A turn: identification, the checks, the job, its outcome.
    void StartTurn(const AttachedDevice& device);
    void Identified(Turn& turn);
    void StartJob(Turn& turn);
    void TakeMailbox(const std::string& serial);
    void Deliver(Turn& turn);
    void JobEnded(Turn& turn, const WriteOutcome& outcome, const JobCounters& counters,
                  int32_t status);
    void FailBeforeJob(Turn& turn, const std::string& message);
    void EndTurn(Turn& turn, std::optional<DeviceOutcomeValue> outcome);
    DeviceOutcomeValue OutcomeOf(const Turn& turn, DeviceResult result,
                                 const std::string& message) const;

    // Stopping: the interrupts, one device's stop.
    void Interrupted();
    void StopNow();
    void StopTurn(const std::string& serial);

    StationSetup setup;
    std::shared_ptr<const CurrentImage> image;  // for the turns that begin from now on
    NullJobRecord noRecord;
    IJobRecord& record;
    InterruptibleClock clock;
    HandOverQueue queue;
    std::map<std::string, std::unique_ptr<Turn>> turns;  // running, by serial
    std::set<std::string> ending;                        // turns ended, not yet let go
    std::map<std::string, AttachedDevice> attached;      // listed at the last search
    StationSummary summary;
    std::optional<SteadyTime::time_point> searchDue;
    bool searchArmed = false;  // a device change came in since the loop last looked
    bool armed = true;         // with Wait: devices plugged in later get a turn
    int interrupts = 0;
};

}  // namespace korvalin
