// One device's turn: identification on a thread of its own, then on the station's thread the
// checks and the job's start, as the window's search and write command do; the job's feed read
// as it comes, its completion reported and its link closed.
#include <utility>

#include "flash/write_checks.h"
#include "station/device_identification.h"
#include "station/station_impl.h"
#include "station/write_steps.h"
#include "text/render.h"

namespace korvalin {

namespace {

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

std::unique_ptr<TraceLog> LinkTrace(TraceLog* shared, const std::string& serial) {
    return shared != nullptr ? std::make_unique<TraceLog>(*shared, serial) : nullptr;
}

}  // namespace

Turn::Turn(IBridge& bridge, IClock& clock, AttachedDevice device, TraceLog* sharedTrace)
    : Device(std::move(device)),
      Trace(LinkTrace(sharedTrace, Device.Serial)),
      Link(bridge, clock, Trace.get()),
      Port(Link) {}

Turn::~Turn() {
    if (Identifier.joinable()) {
        Identifier.join();
    }
}

void Station::Impl::StartTurn(const AttachedDevice& device) {
    if (turns.count(device.Serial) != 0) {
        // Two bridges listing one serial number: the link could not tell them apart.
        Tell(RunMessage{true, OperatorText(TextId::DuplicateSerialSkipped, {device.Serial}), {}});
        return;
    }
    Tell(TurnStartedValue{device});
    auto owned = std::make_unique<Turn>(setup.Backend.Bridge(), clock, device,
                                        setup.Trace != nullptr ? setup.Trace : EnvironmentTrace());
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
    Tell(id);
    if (id.DeviceGone && !turn.Unplugged) {
        turn.Unplugged = true;
        Tell(DeviceWarning{turn.Device.Serial, turn.Device.Slot, OperatorText(TextId::DeviceGone)});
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
    // The image as the station holds it now: one chosen while the device was identified is the
    // one written, and the job keeps it whatever comes after.
    turn.Image = image;
    if (setup.Options.Action == StationAction::Identify || turn.Image == nullptr) {
        EndTurn(turn, OutcomeOf(turn, DeviceResult::Identified, id.Firmware));
        return;
    }
    if (interrupts >= 2) {
        FailBeforeJob(turn, OperatorText(TextId::InterruptedBeforeJob));
        return;
    }
    const WriteCheck check = CheckImageForDevice(id, *turn.Image, setup.Options.CheckVersion);
    if (!check.Passed()) {
        record.RecordRefusal(FactsOf(setup.Options.Source, id, *turn.Image), check.Message);
        Tell(Refusal{turn.Device.Serial, turn.Device.Slot, RuleOf(check), check.Message});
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
    turn.Mailbox = std::make_unique<JobMailbox>([this, serial = turn.Device.Serial] {
        queue.Post([this, serial] { TakeMailbox(serial); });
    });
    const PreparedJob prepared = PrepareWriteJob({
        {turn.Port, *turn.Mailbox, queue, clock},
        *turn.Image,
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
    Tell(JobStartValue{turn.Device.Serial, turn.Device.Slot, {}});
    turn.JobStart = SteadyTime::now();
    turn.Job->Start();
}

void Station::Impl::TakeMailbox(const std::string& serial) {
    const auto found = turns.find(serial);
    if (found != turns.end() && found->second->Mailbox != nullptr) {
        Deliver(*found->second);
    }
}

// What the job has said since the last take, in order: its lines (then how many did not fit),
// its warning, and its bar when the percent moved.
void Station::Impl::Deliver(Turn& turn) {
    const std::string& serial = turn.Device.Serial;
    const std::string& slot = turn.Device.Slot;
    for (MailboxEntry& entry : turn.Mailbox->Take().ToShow()) {
        if (auto* line = std::get_if<MailboxLine>(&entry)) {
            Tell(JobLogLine{serial, slot, std::move(line->Text)});
        } else if (auto* warning = std::get_if<MailboxWarning>(&entry)) {
            Tell(DeviceWarning{serial, slot, std::move(warning->Text)});
        } else if (const auto& bar = std::get<MailboxProgress>(entry);
                   bar.Percent != turn.ShownPercent) {
            turn.ShownPercent = bar.Percent;
            Tell(JobProgressValue{serial, slot, bar.BlocksDone, bar.BlocksTotal, bar.Percent,
                                  bar.Sector});
        }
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
        Tell(JobLogLine{turn.Device.Serial, turn.Device.Slot, outcome.Text});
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
        Tell(DeviceWarning{turn.Device.Serial, turn.Device.Slot, *error});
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
        Tell(*outcome);
        summary.Outcomes.push_back(std::move(*outcome));
    }
    ending.insert(turn.Device.Serial);
    queue.Post([this, serial = turn.Device.Serial] {
        turns.erase(serial);
        ending.erase(serial);
    });
}

}  // namespace korvalin
