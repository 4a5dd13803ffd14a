// One turn per device: identification on a thread of its own, then on the station's thread the
// checks and the job's start, as the window's search and write command do; the job's completion
// reports and closes the link.
#include "station/station.h"

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "flash/hand_over_queue.h"
#include "flash/packet_port.h"
#include "flash/write_checks.h"
#include "flash/write_firmware.h"
#include "station/device_choice.h"
#include "station/device_constants.h"
#include "station/device_identification.h"
#include "station/discovery.h"
#include "station/interruptible_clock.h"
#include "station/job_events.h"
#include "station/job_mailbox.h"
#include "station/write_steps.h"
#include "text/render.h"

namespace korvalin {

namespace {

using SteadyTime = std::chrono::steady_clock;

RefusalRule RuleOf(const WriteCheck& check) {
    switch (check.Refusal) {
        case WriteRefusal::VersionIncompatible:
            return RefusalRule::Version;
        case WriteRefusal::FamilyIncompatible:
            return RefusalRule::Family;
        case WriteRefusal::ImageTooLarge:
            return RefusalRule::Size;
        case WriteRefusal::None:
            break;
    }
    return RefusalRule::Other;
}

}  // namespace

// One device from its finding to the end of its job.
struct Turn {
    Turn(IBridge& bridge, IClock& clock, AttachedDevice device)
        : Device(std::move(device)), Link(bridge, clock), Port(Link) {}
    ~Turn() {
        if (Identifier.joinable()) {
            Identifier.join();
        }
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    AttachedDevice Device;
    DeviceLink Link;
    DeviceLinkPort Port;
    std::thread Identifier;
    DeviceIdentity Identity;              // written by Identifier, read after it has ended
    std::unique_ptr<JobEvents> Window;    // the job's window, while it runs: its warning
    std::unique_ptr<JobMailbox> Mailbox;  // the job's lines and bar, written without waiting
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
    explicit Impl(const StationSetup& given)
        : setup(given),
          record(given.Record != nullptr ? *given.Record : noRecord),
          clock(given.Clock),
          armed(given.Options.Armed) {}

    StationSummary Run();
    std::vector<AttachedDevice> ListAttached();
    void Search();
    void StartTurn(const AttachedDevice& device);
    void Identified(Turn& turn);
    void StartJob(Turn& turn);
    void JobEnded(Turn& turn, const WriteOutcome& outcome, const JobCounters& counters,
                  int32_t status);
    void FailBeforeJob(Turn& turn, const std::string& message);
    void EndTurn(Turn& turn, std::optional<DeviceOutcomeValue> outcome);
    DeviceOutcomeValue OutcomeOf(const Turn& turn, DeviceResult result,
                                 const std::string& message) const;
    void TakeMailbox(const std::string& serial);
    void Deliver(Turn& turn);
    void CheckPresence();
    void NoteUnplug(Turn& turn);
    void DeviceChanged();
    void Interrupted();
    void StopNow();
    void StopTurn(const std::string& serial);
    void WriteAttached(const std::vector<std::string>& serials);
    bool Finished() const;
    bool Ending(const std::string& serial) const { return ending.count(serial) != 0; }

    StationSetup setup;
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

Station::Station(const StationSetup& setup) : impl_(std::make_unique<Impl>(setup)) {}

Station::~Station() {
    std::string ignored;
    impl_->setup.Backend.WatchDeviceChanges(nullptr, &ignored);
    impl_->queue.Close("the run has ended");
    impl_->turns.clear();
}

StationSummary Station::Run() {
    return impl_->Run();
}

void Station::Interrupt() {
    impl_->queue.Post([impl = impl_.get()] { impl->Interrupted(); });
}

void Station::Stop(const std::string& serial) {
    impl_->queue.Post([impl = impl_.get(), serial] { impl->StopTurn(serial); });
}

void Station::WriteAttached(const std::vector<std::string>& serials) {
    impl_->queue.Post([impl = impl_.get(), serials] { impl->WriteAttached(serials); });
}

void Station::Arm(bool armed) {
    impl_->queue.Post([impl = impl_.get(), armed] { impl->armed = armed; });
}

void Station::Impl::Interrupted() {
    ++interrupts;
    setup.Events.Interrupted(interrupts);
    if (interrupts >= 2) {
        StopNow();
    }
}

StationSummary Station::Impl::Run() {
    std::string error;
    const bool heard = setup.Backend.WatchDeviceChanges(
        [this](int code) {
            if (code == kDeviceNodesChanged) {
                queue.Post([this] { DeviceChanged(); });
            }
        },
        &error);
    if (!heard && setup.Options.Wait) {
        setup.Events.RunError(OperatorText(TextId::PlugNotHeard, {error}));
        summary.PlugWatchFailed = true;
        return summary;
    }
    const StationChoice choice = ChooseDevices(ListAttached(), setup.Options);
    if (choice.Refusal != ChoiceRefusal::None) {
        setup.Events.RunError(Render(choice.Message));
        summary.NoDeviceChosen = true;
        summary.SeveralDevices = choice.Refusal == ChoiceRefusal::Several;
        return summary;
    }
    // Disarmed, the devices present wait for the front end's write as later ones do.
    if (!setup.Options.Wait || armed) {
        for (const AttachedDevice& device : choice.Devices) {
            StartTurn(device);
        }
    }

    while (!Finished()) {
        searchArmed = false;
        const auto stopWaiting = [this] { return Finished() || searchArmed; };
        if (!searchDue) {
            queue.RunUntil(stopWaiting);
        } else if (!queue.RunUntil(stopWaiting, *searchDue - SteadyTime::now())) {
            searchDue.reset();
            Search();
        }
    }
    return summary;
}

// Every matching device listed now; the ones not listed before are told as attached, the ones
// gone as detached.
std::vector<AttachedDevice> Station::Impl::ListAttached() {
    std::vector<AttachedDevice> listed;
    IBridge& bridge = setup.Backend.Bridge();
    for (const FoundDevice& found : ListMatchingDevices(bridge, kDeviceDescription)) {
        listed.push_back(
            {found.SerialText, bridge.ListSlot(found.Index), bridge.ListLocation(found.Index)});
    }
    std::map<std::string, AttachedDevice> now;
    for (const AttachedDevice& device : listed) {
        now.emplace(device.Serial, device);
    }
    for (const auto& [serial, device] : attached) {
        if (now.count(serial) == 0) {
            setup.Events.Detached(serial, device.Slot);
        }
    }
    for (const AttachedDevice& device : listed) {
        if (attached.count(device.Serial) == 0) {
            setup.Events.Attached(device);
        }
    }
    attached = std::move(now);
    return listed;
}

void Station::Impl::DeviceChanged() {
    searchArmed = true;
    searchDue = SteadyTime::now() + setup.Options.SettleTime;
}

// As the window's search after a device change: a job whose device has gone is stopped; with
// Wait, each device that was not listed at the previous search gets its turn while armed.
void Station::Impl::Search() {
    CheckPresence();
    const std::map<std::string, AttachedDevice> before = attached;
    const std::vector<AttachedDevice> listed = ListAttached();
    if (!setup.Options.Wait || interrupts > 0 || !armed) {
        return;  // no new device once interrupted or disarmed
    }
    for (const AttachedDevice& device : ChooseDevices(listed, setup.Options).Devices) {
        if (before.count(device.Serial) == 0 && turns.count(device.Serial) == 0) {
            StartTurn(device);
        }
    }
}

// The front end's "write the attached devices": every one without a turn, or only those named.
void Station::Impl::WriteAttached(const std::vector<std::string>& serials) {
    if (interrupts > 0) {
        return;
    }
    std::vector<AttachedDevice> chosen;
    for (const auto& [serial, device] : attached) {
        const bool named =
            serials.empty() || std::find(serials.begin(), serials.end(), serial) != serials.end();
        if (named && Ending(serial)) {
            // Its outcome is told, its turn not yet let go: once it is, the device is taken.
            queue.Post([this, again = serial] { WriteAttached({again}); });
        } else if (named && turns.count(serial) == 0) {
            chosen.push_back(device);
        }
    }
    for (const AttachedDevice& device : chosen) {
        StartTurn(device);
    }
}

void Station::Impl::CheckPresence() {
    for (auto& [serial, turn] : turns) {
        if (turn->Job != nullptr && !turn->Unplugged &&
            !DevicePresent(turn->Link, kDeviceDescription)) {
            turn->Unplugged = true;
            setup.Events.Warning(serial, turn->Device.Slot, OperatorText(TextId::DeviceGone));
            turn->Job->Terminate();
            turn->Link.CloseDevice();
        }
    }
}

// A job, or its start, usually fails on its unplugged device before the device change has settled
// into a search: the warning the search would give is given here, once.
void Station::Impl::NoteUnplug(Turn& turn) {
    if (turn.Unplugged) {
        return;
    }
    IBridge& bridge = setup.Backend.Bridge();
    for (const FoundDevice& found : ListMatchingDevices(bridge, kDeviceDescription)) {
        if (found.SerialText == turn.Device.Serial) {
            return;
        }
    }
    turn.Unplugged = true;
    setup.Events.Warning(turn.Device.Serial, turn.Device.Slot, OperatorText(TextId::DeviceGone));
}

void Station::Impl::StartTurn(const AttachedDevice& device) {
    if (turns.count(device.Serial) != 0) {
        // Two bridges listing one serial number: the link could not tell them apart.
        setup.Events.RunError(OperatorText(TextId::DuplicateSerialSkipped, {device.Serial}));
        return;
    }
    setup.Events.TurnStarted(device);
    auto owned = std::make_unique<Turn>(setup.Backend.Bridge(), clock, device);
    Turn& turn = *owned;
    turns[device.Serial] = std::move(owned);
    turn.Identifier = std::thread([this, &turn] {
        turn.Identity = IdentifyDevice(turn.Link, turn.Device);
        queue.Post([this, &turn] { Identified(turn); });
    });
}

void Station::Impl::Identified(Turn& turn) {
    turn.Identifier.join();
    const DeviceIdentity& id = turn.Identity;
    setup.Events.Identified(id);
    if (id.DeviceGone && !turn.Unplugged) {
        turn.Unplugged = true;
        setup.Events.Warning(turn.Device.Serial, turn.Device.Slot,
                             OperatorText(TextId::DeviceGone));
    }
    if (turn.Stopped) {
        EndTurn(turn, OutcomeOf(turn, DeviceResult::Stopped, OperatorText(TextId::JobStopped)));
        return;
    }
    if (id.Problem) {
        if (id.LoaderStarted && setup.Options.Wait) {
            // Comes back in its boot loader when replugged, and is written then.
            EndTurn(turn, std::nullopt);
        } else {
            FailBeforeJob(turn, Render(*id.Problem));
        }
        return;
    }
    if (setup.Options.Action == StationAction::Identify) {
        EndTurn(turn, OutcomeOf(turn, DeviceResult::Identified, id.Firmware));
        return;
    }
    if (interrupts >= 2) {
        FailBeforeJob(turn, OperatorText(TextId::InterruptedBeforeJob));
        return;
    }
    const WriteCheck check = CheckImageForDevice(id, *setup.Image, setup.Options.CheckVersion);
    if (!check.Passed()) {
        record.RecordRefusal(FactsOf(setup.Options.Source, id, *setup.Image), check.Message);
        setup.Events.Refused({turn.Device.Serial, turn.Device.Slot, RuleOf(check), check.Message});
        EndTurn(turn, OutcomeOf(turn, DeviceResult::Refused, check.Message));
        return;
    }
    StartJob(turn);
}

// The write command's start stage: open the link, create the job, hand it the image, start it.
void Station::Impl::StartJob(Turn& turn) {
    if (!turn.Link.OpenDevice()) {
        // Gone since its identification, most likely: said as an unplug is.
        NoteUnplug(turn);
        FailBeforeJob(turn, OperatorText(turn.Unplugged ? TextId::DeviceGone : TextId::NoDevice));
        return;
    }
    turn.Window = std::make_unique<JobEvents>(turn.Device, setup.Events, [&turn] {
        if (turn.Job == nullptr) {
            return JobPosition{};
        }
        const JobCounters& counters = turn.Job->Counters();
        return JobPosition{counters.DoneBlocks, counters.TotalBlocks, turn.Job->CurrentSector()};
    });
    turn.Mailbox = std::make_unique<JobMailbox>([this, serial = turn.Device.Serial] {
        queue.Post([this, serial] { TakeMailbox(serial); });
    });
    const PreparedJob prepared = PrepareWriteJob({
        {turn.Port, *turn.Window, queue, clock},
        turn.Mailbox.get(),
        *setup.Image,
        turn.Identity,
        record,
        setup.Options.Source,
        [this, &turn](TWriteFirmware& finished) {
            turn.JobSeconds = finished.ElapsedSeconds();
            JobEnded(turn, finished.Outcome(), finished.Counters(), finished.LastStatus());
        },
    });
    turn.Job = prepared.Job;
    turn.HistoryRow = prepared.HistoryRow;
    setup.Events.JobStarted({turn.Device.Serial, turn.Device.Slot, {}});
    turn.JobStart = SteadyTime::now();
    turn.Job->Start();
}

void Station::Impl::TakeMailbox(const std::string& serial) {
    const auto found = turns.find(serial);
    if (found != turns.end() && found->second->Mailbox != nullptr) {
        Deliver(*found->second);
    }
}

// What the job has written since the last take: its lines in order, then how many did not fit,
// then its newest bar when the percent moved.
void Station::Impl::Deliver(Turn& turn) {
    MailboxContents contents = turn.Mailbox->Take();
    for (std::string& line : std::move(contents).LinesToShow()) {
        setup.Events.LogLine({turn.Device.Serial, turn.Device.Slot, std::move(line)});
    }
    if (contents.Progress && contents.Progress->Percent != turn.ShownPercent) {
        const MailboxProgress& bar = *contents.Progress;
        turn.ShownPercent = bar.Percent;
        setup.Events.Progress({turn.Device.Serial, turn.Device.Slot, bar.BlocksDone,
                               bar.BlocksTotal, bar.Percent, bar.Sector});
    }
}

// The job's completion, on the station's thread: the outcome, the link closed, the bench's flash
// kept.
void Station::Impl::JobEnded(Turn& turn, const WriteOutcome& finished, const JobCounters& counters,
                             int32_t status) {
    // Only a whole image counts: protected sectors passed over are a failure that names them.
    const bool ok = finished.Result == WriteResult::Written;
    Deliver(turn);
    WriteOutcome outcome = finished;
    // A job ended on purpose (a stop, the second interrupt) is told by its cause, not by the
    // exchange that failed under it, and the device's log says so too.
    const bool endedOnPurpose = !ok && (turn.Stopped || turn.CutShort);
    if (endedOnPurpose) {
        outcome.Text = OperatorText(turn.Stopped ? TextId::JobStopped : TextId::JobInterrupted);
        setup.Events.LogLine({turn.Device.Serial, turn.Device.Slot, outcome.Text});
    } else if (!ok) {
        NoteUnplug(turn);
        if (turn.Unplugged) {
            outcome.Text = OperatorText(TextId::DeviceGone);
        }
    }
    // The link is closed and a simulated device's flash kept before the row's end is recorded:
    // once recorded, the row may go up to the central database at once, and a program ended
    // right after that must not leave a written row for a flash file that was never saved.
    if (const auto error = ReleaseAfterJob(turn.Link, setup.Backend)) {
        setup.Events.Warning(turn.Device.Serial, turn.Device.Slot, *error);
    }
    // The second interrupt or a stop ended it: its row says interrupted.
    RecordJobEnd(record, turn.HistoryRow, outcome, counters, endedOnPurpose);
    const std::chrono::duration<double> seconds = SteadyTime::now() - turn.JobStart;
    const DeviceResult result =
        ok ? DeviceResult::Written
           : (endedOnPurpose ? DeviceResult::Stopped : DeviceResult::Failed);
    DeviceOutcomeValue value = OutcomeOf(turn, result, outcome.Text);
    value.JobRan = true;
    value.LastStatus = status;
    value.ProtectedSectors = outcome.ProtectedSectors;
    value.Counters = counters;
    value.Seconds = seconds.count();
    value.JobSeconds = turn.JobSeconds;
    turn.Job = nullptr;
    EndTurn(turn, value);
}

// A device that failed before its job: no status and no time.
void Station::Impl::FailBeforeJob(Turn& turn, const std::string& message) {
    EndTurn(turn, OutcomeOf(turn, DeviceResult::Failed, message));
}

DeviceOutcomeValue Station::Impl::OutcomeOf(const Turn& turn, DeviceResult result,
                                            const std::string& message) const {
    DeviceOutcomeValue value;
    value.Serial = turn.Device.Serial;
    value.Slot = turn.Device.Slot;
    value.Result = result;
    value.Message = message;
    return value;
}

// Tells and keeps the outcome (none: the turn does not count) and lets the turn go once the call
// that ended it has returned (a job's completion runs inside the job).
void Station::Impl::EndTurn(Turn& turn, std::optional<DeviceOutcomeValue> outcome) {
    if (outcome) {
        setup.Events.Outcome(*outcome);
        summary.Outcomes.push_back(std::move(*outcome));
    }
    ending.insert(turn.Device.Serial);
    queue.Post([this, serial = turn.Device.Serial] {
        turns.erase(serial);
        ending.erase(serial);
    });
}

// One device's turn ends cleanly: its job is told to stop and its link closed, so that the job
// ends at its next exchange; a turn still identifying ends once identified.
void Station::Impl::StopTurn(const std::string& serial) {
    const auto found = turns.find(serial);
    if (found == turns.end() || Ending(serial) || found->second->Stopped) {
        return;
    }
    Turn& turn = *found->second;
    turn.Stopped = true;
    if (turn.Job != nullptr) {
        turn.Job->Terminate();
        turn.Link.CloseDevice();
    }
}

// The second interrupt: pauses end, every link closes, so that every turn ends at once.
void Station::Impl::StopNow() {
    clock.Interrupt();
    for (auto& [serial, turn] : turns) {
        if (Ending(serial)) {
            continue;
        }
        summary.CutShort = true;
        if (turn->Job != nullptr) {
            turn->CutShort = true;
            turn->Job->Terminate();
        }
        turn->Link.CloseDevice();
    }
}

bool Station::Impl::Finished() const {
    return turns.empty() && (!setup.Options.Wait || interrupts > 0);
}

}  // namespace korvalin
