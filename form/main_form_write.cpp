// The write command and the flashing job's side of the window: the job's start and completion,
// its hand-over to the window's thread, its log lines and progress, and closing under a job.
#include <algorithm>
#include <utility>

#include "central/central_startup.h"
#include "flash/hand_over_queue.h"
#include "flash/packet_port.h"
#include "flash/write_checks.h"
#include "flash/write_firmware.h"
#include "flash/write_outcome.h"
#include "form/main_form_model.h"
#include "form/window_job_feed.h"
#include "station/write_steps.h"
#include "text/render.h"

namespace korvalin {

namespace {
constexpr int32_t kFullBar = 100;  // the bar's range is 0 to 100
}  // namespace

// The job's link, the hand-overs on their way to the window's thread, and the job's lines and bar,
// which it publishes without waiting and the window's thread takes when woken.
struct MainFormModel::WriteState {
    WriteState(DeviceLink& link, IJobView& window, std::function<void()> wake)
        : Port(link),
          HandOvers(std::move(wake)),
          Feed(window, [this] { HandOvers.Post([this] { Feed.Take(); }); }) {}
    DeviceLinkPort Port;
    HandOverQueue HandOvers;
    WindowJobFeed Feed;
    bool CloseAfterJob = false;  // the operator closed the window under a job
};

void MainFormModel::WriteStateDeleter::operator()(WriteState* state) const {
    delete state;
}

void MainFormModel::SetUpWriteCommand() {
    // A hand-over wakes the window's thread through the host; a wake still queued when the window
    // goes is dropped with it, and none comes once the queue is closed.
    write_.reset(new WriteState(DeviceHandle(), *this,
                                [this] { host_.Post([this] { write_->HandOvers.Drain(); }); }));
    JobRunning = [this] { return WriteFirmware != nullptr; };
    TerminateRunningJob = [this] {
        if (WriteFirmware != nullptr) {
            WriteFirmware->Terminate();
        }
    };
}

// Opened once per run; a history that cannot be used says so in the log and writes go on. A build
// without the history says once that jobs are not recorded.
void MainFormModel::OpenRecord() {
    if (!deps_.OpenRecord) {
        AddLog(OperatorText(TextId::HistoryOff, {OperatorText(TextId::HistoryNotBuilt)}));
        return;
    }
    JobRecordSetup setup;
    setup.History.ProgramFolder = AppDirectory;
    setup.History.Opening = [this](const std::string& path) {
        AddLog(OperatorText(TextId::HistoryLocation, {path}));
    };
    setup.History.Warning = [this](const std::string& line) { AddLog(line); };
    // The uploader's one line when the server cannot be used reaches the log on this thread.
    setup.UploaderLine = [this](const std::string& line) {
        host_.Post([this, line] { AddLog(line); });
    };
    ownRecord_ = deps_.OpenRecord(setup);
    if (ownRecord_ != nullptr) {
        record_ = ownRecord_.get();
    }
}

void MainFormModel::RecordRefusal(const std::string& message) {
    record_->RecordRefusal(FactsOf(kSourceWindow, Identity, Image), message);
}

void MainFormModel::btnLoadClick() {
    if (!commandLineImageFault_.empty()) {
        if (ImageFilePath() == commandLineImagePath_) {
            ShowLastingError(commandLineImageFault_);
            return;
        }
        commandLineImageFault_.clear();  // the operator has named another image
    }
    // The image to be written is judged: a file source is read again first, so that the version
    // rule sees the file's version and not the one shown before it was read.
    if (!HasEmbeddedImage || ExternFirmware) {
        if (const std::optional<TextId> refusal = TakeImageFile(ImageFilePath())) {
            ShowError(OperatorText(*refusal));
            return;
        }
    }
    const WriteCheck check = CheckImageForDevice(Identity, Image, !DontCheckVersion);
    if (!check.Passed()) {
        RecordRefusal(check.Message);
        ShowError(check.Message);
        return;
    }
    if (!DeviceHandle().OpenDevice()) {
        ShowError(OperatorText(TextId::NoDevice));
        return;
    }
    state_.LoadEnabled = false;
    state_.FwOpenEnabled = false;
    if (WriteFirmware != nullptr) {
        Repaint();
        return;  // that job's completion enables the buttons again
    }
    // The outcome of the previous job leaves the message line now.
    messageLasting_ = false;
    HideMessage();
    const PreparedJob prepared = PrepareWriteJob({
        {write_->Port, write_->Feed.Feed(), *this, clock_},
        Image,
        Identity,
        *record_,
        kSourceWindow,
        [this](TWriteFirmware& finished) { WriteFirmwareTerminate(finished); },
    });
    WriteFirmware = prepared.Job;
    historyRow_ = prepared.HistoryRow;
    WriteFirmware->Start();
}

// The outcome's box comes last, once the job is gone from the window: its loop runs the queued
// work (a device change, a close), and it finds no job and a closed link.
void MainFormModel::WriteFirmwareTerminate(TWriteFirmware& job) {
    write_->Feed.Take();  // the job's last lines and its full bar come before its outcome
    state_.LoadEnabled = true;
    state_.FwOpenEnabled = true;
    Repaint();
    const WriteOutcome outcome = job.Outcome();
    // A simulated device keeps what was written in its flash file at once, before the row's end
    // is recorded and may go up to the central database.
    if (const auto error = ReleaseAfterJob(DeviceHandle(), *backend_)) {
        AddLog(*error);
    }
    RecordJobEnd(*record_, historyRow_, outcome, job.Counters(), /*endedByFrontEnd=*/false);
    WriteFirmware = nullptr;
    Report(outcome.Text, outcome.IsError, /*lasting=*/true);
    if (write_->CloseAfterJob) {
        // After the job is gone: the handler returns first, then the job is destroyed.
        host_.CloseSoon();
    }
}

// Closing under a job waits for it: the job uses the window and the link until it ends, and it
// ends on its own within seconds (a silent device fails each step after three time-outs).
bool MainFormModel::FormCloseQuery() {
    if (WriteFirmware == nullptr) {
        return true;
    }
    write_->CloseAfterJob = true;
    AddLog(OperatorText(TextId::CloseWhileWriting));
    ShowMessageLine(OperatorText(TextId::CloseWhileWriting));
    return false;
}

// The window is destroyed under a job (the program is ending without a close): the job's
// completion is dropped from now on, the link closes under it so that its next exchange fails, and
// the job is waited for here.
void MainFormModel::StopWriteFirmware() {
    if (WriteFirmware == nullptr) {
        return;
    }
    // Why the job's row ends: the window is gone.
    const std::string windowGone = OperatorText(TextId::WindowClosed);
    write_->HandOvers.Close();
    record_->InterruptJob(historyRow_, windowGone);
    DeviceHandle().CloseDevice();
    TWriteFirmware* job = WriteFirmware;
    WriteFirmware = nullptr;
    delete job;  // waits for its thread; its completion, if queued, is dropped
}

void MainFormModel::Post(std::function<void()> call) {
    write_->HandOvers.Post(std::move(call));
}

bool MainFormModel::LogShown() const {
    return state_.LogVisible;
}

void MainFormModel::AppendJobLog(const std::string& line) {
    state_.Log.push_back(line);
    Repaint();
}

void MainFormModel::SetProgress(int32_t percent) {
    // More than 100 leaves the bar full; a position below the range is not taken.
    if (percent < 0) {
        return;
    }
    state_.Progress = std::min(percent, kFullBar);
    Repaint();
}

void MainFormModel::Beep(uint32_t frequencyHz, uint32_t durationMs) {
    host_.Beep(frequencyHz, durationMs);
}

}  // namespace korvalin
