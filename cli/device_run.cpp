// One turn per device: identification on a thread of its own, then on the run's main thread the
// checks and the job's start, as the window's search and write command do; the job's completion
// reports and closes the link.
#include "cli/device_run.h"

#include <thread>

#include "cli/device_choice.h"
#include "cli/device_identification.h"
#include "cli/job_progress.h"
#include "cli/run_summary.h"
#include "flash/packet_port.h"
#include "flash/write_checks.h"
#include "flash/write_firmware.h"
#include "flash/write_outcome.h"
#include "link/discovery.h"
#include "text/render.h"

namespace korvalin::cli {

namespace {

using SteadyTime = std::chrono::steady_clock;

}  // namespace

// One device from its finding to the end of its job.
struct DeviceRun::Turn {
    Turn(IBridge& bridge, IClock& clock, ListedDevice device)
        : Device(std::move(device)), Link(bridge, clock), Port(Link) {}
    ~Turn() {
        if (Identifier.joinable()) {
            Identifier.join();
        }
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    ListedDevice Device;
    DeviceLink Link;
    DeviceLinkPort Port;
    std::thread Identifier;
    Identification Result;                // written by Identifier, read after it has ended
    std::unique_ptr<JobProgress> Window;  // the job's window, while it runs
    TWriteFirmware* Job = nullptr;        // deletes itself after its completion
    SteadyTime::time_point JobStart;
    std::optional<int64_t> HistoryRow;  // the job's row in the history, when it has one
    bool CutShort = false;              // the second interrupt ended the job
    bool Unplugged = false;             // the device went during the job; the warning was given
};

DeviceRun::DeviceRun(const Setup& setup)
    : setup_(setup),
      record_(setup.Record != nullptr ? *setup.Record : noRecord_),
      clock_(setup.Clock) {}

DeviceRun::~DeviceRun() {
    std::string ignored;
    setup_.Backend.WatchDeviceChanges(nullptr, &ignored);
    queue_.Close("the run has ended");
    turns_.clear();
}

void DeviceRun::Interrupt() {
    queue_.Post([this] {
        ++interrupts_;
        setup_.Output.Interrupted(interrupts_);
        if (interrupts_ >= 2) {
            StopNow();
        }
    });
}

ExitCode DeviceRun::Run() {
    std::string error;
    const bool heard = setup_.Backend.WatchDeviceChanges(
        [this](int code) {
            if (code == kDeviceNodesChanged) {
                queue_.Post([this] { DeviceChanged(); });
            }
        },
        &error);
    if (!heard && setup_.Options.Wait) {
        setup_.Output.Error(OperatorText(TextId::CliPlugNotHeard, {error}));
        RunSummary summary{setup_.Options.Action, {}, 0, ExitCode::NoDevice};
        setup_.Output.Summary(summary);
        return summary.Code;
    }
    ExitCode refusal = ExitCode::Ok;
    for (const ListedDevice& device : ChosenNow(&refusal)) {
        StartTurn(device);
    }
    if (refusal != ExitCode::Ok) {
        RunSummary summary{setup_.Options.Action, {}, 0, refusal};
        setup_.Output.Summary(summary);
        return refusal;
    }

    while (!Finished()) {
        searchArmed_ = false;
        const auto stopWaiting = [this] { return Finished() || searchArmed_; };
        if (!searchDue_) {
            queue_.RunUntil(stopWaiting);
        } else if (!queue_.RunUntil(stopWaiting, *searchDue_ - SteadyTime::now())) {
            searchDue_.reset();
            Search();
        }
    }

    const bool nothingYet = setup_.Options.Wait && outcomes_.empty();
    RunSummary summary{
        setup_.Options.Action, outcomes_, 0,
        nothingYet && !cutShort_ ? ExitCode::Ok : DevicesExitCode(outcomes_, cutShort_)};
    setup_.Output.Summary(summary);
    return summary.Code;
}

// The devices the command takes among those listed now; with --wait, the ones listed so far
// count as plugged from now on.
std::vector<ListedDevice> DeviceRun::ChosenNow(ExitCode* refusal) {
    std::vector<ListedDevice> listed;
    IBridge& bridge = setup_.Backend.Bridge();
    for (const FoundDevice& found : ListMatchingDevices(bridge, kDeviceDescription)) {
        listed.push_back(
            {found.SerialText, bridge.ListLocation(found.Index), bridge.ListSlot(found.Index)});
    }
    attached_.clear();
    for (const ListedDevice& device : listed) {
        attached_.insert(device.Serial);
    }
    DeviceChoice choice = ChooseDevices(listed, setup_.Options);
    *refusal = choice.Code;
    if (choice.Code != ExitCode::Ok) {
        setup_.Output.Error(choice.Message);
    }
    return choice.Devices;
}

void DeviceRun::DeviceChanged() {
    searchArmed_ = true;
    searchDue_ = SteadyTime::now() + setup_.SearchSettle;
}

// As the window's search after a device change: a job whose device has gone is stopped; with
// --wait, each device that was not listed at the previous search gets its turn.
void DeviceRun::Search() {
    CheckPresence();
    if (!setup_.Options.Wait) {
        return;
    }
    const std::set<std::string> before = attached_;
    ExitCode ignored = ExitCode::Ok;
    const std::vector<ListedDevice> chosen = ChosenNow(&ignored);
    if (interrupts_ > 0) {
        return;  // no new device once interrupted
    }
    for (const ListedDevice& device : chosen) {
        if (before.count(device.Serial) == 0 && turns_.count(device.Serial) == 0) {
            StartTurn(device);
        }
    }
}

void DeviceRun::CheckPresence() {
    for (auto& [serial, turn] : turns_) {
        if (turn->Job != nullptr && !turn->Unplugged &&
            !DevicePresent(turn->Link, kDeviceDescription)) {
            turn->Unplugged = true;
            setup_.Output.Warning(serial, OperatorText(TextId::DeviceGone));
            turn->Job->Terminate();
            turn->Link.CloseDevice();
        }
    }
}

// A job usually fails on its unplugged device before the device change has settled into a
// search: the warning the search would give is given here, once.
void DeviceRun::NoteUnplug(Turn& turn) {
    if (turn.Unplugged) {
        return;
    }
    IBridge& bridge = setup_.Backend.Bridge();
    for (const FoundDevice& found : ListMatchingDevices(bridge, kDeviceDescription)) {
        if (found.SerialText == turn.Device.Serial) {
            return;
        }
    }
    turn.Unplugged = true;
    setup_.Output.Warning(turn.Device.Serial, OperatorText(TextId::DeviceGone));
}

void DeviceRun::StartTurn(const ListedDevice& device) {
    if (turns_.count(device.Serial) != 0) {
        // Two bridges listing one serial number: the link could not tell them apart.
        setup_.Output.Error(OperatorText(TextId::CliDuplicateSerial, {device.Serial}));
        return;
    }
    setup_.Output.DeviceFound(device);
    auto owned = std::make_unique<Turn>(setup_.Backend.Bridge(), clock_, device);
    Turn& turn = *owned;
    turns_[device.Serial] = std::move(owned);
    turn.Identifier = std::thread([this, &turn] {
        turn.Result = IdentifyDevice(turn.Link, turn.Device);
        queue_.Post([this, &turn] { Identified(turn); });
    });
}

void DeviceRun::Identified(Turn& turn) {
    turn.Identifier.join();
    const Identification& id = turn.Result;
    setup_.Output.Identified(id.Identity);
    if (!id.Problem.empty()) {
        if (id.Identity.LoaderStarted && setup_.Options.Wait) {
            // Comes back in its boot loader when replugged, and is written then.
            EndTurn(turn, std::nullopt, {});
        } else {
            FailBeforeJob(turn, id.Problem);
        }
        return;
    }
    if (setup_.Options.Action == Command::Identify) {
        EndTurn(turn, DeviceResult::Identified, id.Identity.Firmware);
        return;
    }
    if (interrupts_ >= 2) {
        FailBeforeJob(turn, OperatorText(TextId::CliInterruptedBeforeJob));
        return;
    }
    const CurrentImage& image = *setup_.Image;
    const WriteCheck check = CheckBeforeWrite(
        {id.DeviceVersion, id.LoaderVersion, image.ImageVersion,
         static_cast<uint32_t>(image.ImageData.size()), !setup_.Options.DontCheckVersion});
    if (!check.Passed()) {
        record_.RecordRefusal(FactsOf(turn), check.Message);
        setup_.Output.Refused(turn.Device.Serial, check.Message);
        EndTurn(turn, DeviceResult::Refused, check.Message);
        return;
    }
    StartJob(turn);
}

// The write command's start stage: open the link, create the job, hand it the image, start it.
void DeviceRun::StartJob(Turn& turn) {
    if (!turn.Link.OpenDevice()) {
        FailBeforeJob(turn, OperatorText(TextId::NoDevice));
        return;
    }
    const CurrentImage& image = *setup_.Image;
    turn.Window = std::make_unique<JobProgress>(turn.Device.Serial, setup_.Output, [&turn] {
        return turn.Job != nullptr ? turn.Job->CurrentSector() : -1;
    });
    auto* job =
        new TWriteFirmware({turn.Port, *turn.Window, queue_, clock_}, image.ImageVersion.Family);
    turn.Job = job;
    job->SetFreeOnTerminate(true);
    job->SetOnTerminate([this, &turn](TWriteFirmware& finished) {
        JobEnded(turn, finished.Outcome(), finished.Counters(), finished.LastStatus());
    });
    job->SetFirmware(image.ImageData.data(), static_cast<uint32_t>(image.ImageData.size()),
                     turn.Result.LoaderVersion, turn.Result.DeviceVersion);
    turn.HistoryRow = record_.StartJob(FactsOf(turn));
    turn.JobStart = SteadyTime::now();
    job->Start();
}

JobFacts DeviceRun::FactsOf(const Turn& turn) const {
    return {kSourceCli,   turn.Device.Serial, turn.Result.DeviceVersion, turn.Result.LoaderVersion,
            setup_.Image, turn.Device.Slot};
}

// The job's row gets its end: interrupted when the second signal ended it, else its outcome.
void DeviceRun::RecordEnd(Turn& turn, const WriteOutcome& outcome, const JobCounters& counters) {
    if (turn.CutShort && outcome.Result != WriteResult::Written) {
        record_.InterruptJob(turn.HistoryRow, outcome.Text, counters);
    } else {
        record_.FinishJob(turn.HistoryRow, outcome, counters);
    }
}

// The job's completion, on the main thread: the outcome, the link closed, the bench's flash kept.
void DeviceRun::JobEnded(Turn& turn, const WriteOutcome& finished, const JobCounters& counters,
                         int32_t status) {
    // Only a whole image counts: protected sectors passed over are a failure that names them.
    const bool ok = finished.Result == WriteResult::Written;
    turn.Link.CloseDevice();
    WriteOutcome outcome = finished;
    if (!ok) {
        NoteUnplug(turn);
    }
    if (turn.Unplugged && !ok) {
        outcome.Text = OperatorText(TextId::DeviceGone);  // the cause, not the failed exchange
    }
    RecordEnd(turn, outcome, counters);
    std::string error;
    if (!setup_.Backend.AfterJob(&error)) {
        setup_.Output.Warning(turn.Device.Serial, error);
    }
    const std::chrono::duration<double> seconds = SteadyTime::now() - turn.JobStart;
    setup_.Output.Done({turn.Device.Serial, ok, status, outcome.Text, seconds.count()});
    turn.Job = nullptr;
    EndTurn(turn, ok ? DeviceResult::Written : DeviceResult::Failed, outcome.Text);
}

// A write's device that failed before its job: its done event has no status (0) and no time.
void DeviceRun::FailBeforeJob(Turn& turn, const std::string& message) {
    if (setup_.Options.Action == Command::Write) {
        setup_.Output.Done({turn.Device.Serial, false, 0, message, 0.0});
    }
    EndTurn(turn, DeviceResult::Failed, message);
}

// Records the outcome (none: the turn does not count) and lets the turn go once the call that
// ended it has returned (a job's completion runs inside the job).
void DeviceRun::EndTurn(Turn& turn, std::optional<DeviceResult> result,
                        const std::string& message) {
    if (result) {
        outcomes_.push_back({turn.Device.Serial, *result, message});
    }
    ending_.insert(turn.Device.Serial);
    queue_.Post([this, serial = turn.Device.Serial] {
        turns_.erase(serial);
        ending_.erase(serial);
    });
}

// The second interrupt: pauses end, every link closes, so that every turn ends at once.
void DeviceRun::StopNow() {
    clock_.Interrupt();
    for (auto& [serial, turn] : turns_) {
        if (ending_.count(serial) != 0) {
            continue;
        }
        cutShort_ = true;
        if (turn->Job != nullptr) {
            turn->CutShort = true;
            turn->Job->Terminate();
        }
        turn->Link.CloseDevice();
    }
}

bool DeviceRun::Finished() const {
    return turns_.empty() && (!setup_.Options.Wait || interrupts_ > 0);
}

}  // namespace korvalin::cli
