// The write command and the flashing job's side of the window: the job's start and completion,
// its hand-over to this thread, its log lines and progress, and closing the window under a job.
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "app/main_form.h"
#include "app/message_line.h"
#include "app/text_codec.h"
#include "app/window_job_feed.h"
#include "central/central_startup.h"
#include "flash/hand_over_queue.h"
#include "flash/packet_port.h"
#include "flash/write_checks.h"
#include "flash/write_firmware.h"
#include "flash/write_outcome.h"
#include "history/history_location.h"
#include "history/job_history.h"
#include "station/write_steps.h"
#include "text/render.h"

namespace korvalin {

TWriteFirmware* WriteFirmware = nullptr;

// The job's link, the hand-overs on their way to this thread, and the job's lines and bar, which
// it publishes without waiting and this thread takes when woken.
struct TMainForm::WriteState {
    WriteState(DeviceLink& link, IJobWindow& window, std::function<void()> wake)
        : Port(link),
          HandOvers(std::move(wake)),
          Feed(window, [this] { HandOvers.Post([this] { Feed.Take(); }); }) {}
    DeviceLinkPort Port;
    HandOverQueue HandOvers;
    WindowJobFeed Feed;
    bool CloseAfterJob = false;  // main thread only: the operator closed the window under a job
};

void TMainForm::WriteStateDeleter::operator()(WriteState* state) const {
    delete state;
}

void TMainForm::SetUpWriteCommand() {
    // A hand-over wakes this thread through its event loop; a wake still queued when the window
    // goes is dropped with it, and none comes once the queue is closed.
    write_.reset(new WriteState(DeviceHandle(), *this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { write_->HandOvers.Drain(); }, Qt::QueuedConnection);
    }));
    JobRunning = [] { return WriteFirmware != nullptr; };
    TerminateRunningJob = [] {
        if (WriteFirmware != nullptr) {
            WriteFirmware->Terminate();
        }
    };
}

// Opened once per run; a history that cannot be used says so in the log and writes go on.
void TMainForm::OpenHistory() {
    const std::string path = HistoryPathFor(AppDirectory);
    AddLog(FillArguments(FromQt(tr("История прошивок: %1")), {path}));
    history_ =
        std::make_unique<JobHistory>(path, [this](const std::string& line) { AddLog(line); });
    record_ = history_.get();
    // The uploader's one line when the server cannot be used reaches the log on this thread.
    central_ = StartCentralUploader(path, AppDirectory, [this](const std::string& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { AddLog(line); }, Qt::QueuedConnection);
    });
}

void TMainForm::RecordRefusal(const std::string& message) {
    record_->RecordRefusal(FactsOf(kSourceWindow, Identity, Image), message);
}

void TMainForm::btnLoadClick() {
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
    btnLoad->setEnabled(false);
    btnFwOpen->setEnabled(false);
    if (WriteFirmware != nullptr) {
        return;  // that job's completion enables the buttons again
    }
    // The outcome of the previous job leaves the message line now.
    messageLasting_ = false;
    lblMessage->setText(QString());
    lblMessage->hide();
    const PreparedJob prepared = PrepareWriteJob({
        {write_->Port, write_->Feed, *this, clock_},
        &write_->Feed.Feed(),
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
// events (a device change, a close), and they find no job and a closed link.
void TMainForm::WriteFirmwareTerminate(TWriteFirmware& job) {
    write_->Feed.Take();  // the job's last lines and its full bar come before its outcome
    btnLoad->setEnabled(true);
    btnFwOpen->setEnabled(true);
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
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// Closing under a job waits for it: the job uses the window and the link until it ends, and it
// ends on its own within seconds (a silent device fails each step after three time-outs).
void TMainForm::closeEvent(QCloseEvent* event) {
    if (WriteFirmware == nullptr) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    write_->CloseAfterJob = true;
    AddLog(OperatorText(TextId::CloseWhileWriting));
    lblMessage->setVisible(true);
    ShowWholeMessage(lblMessage, ToQt(OperatorText(TextId::CloseWhileWriting)));
}

// The window is destroyed under a job (the program is ending without a close): the job's
// hand-overs fail from now on, the link closes under it so that its next exchange fails, and the
// job is waited for here.
void TMainForm::StopWriteFirmware() {
    if (WriteFirmware == nullptr) {
        return;
    }
    // What the job's hand-overs raise from now on: the job ends through its error path without
    // touching the window again.
    const std::string windowGone = FromQt(tr("окно программы закрыто"));
    write_->HandOvers.Close(windowGone);
    record_->InterruptJob(historyRow_, windowGone);
    DeviceHandle().CloseDevice();
    TWriteFirmware* job = WriteFirmware;
    WriteFirmware = nullptr;
    delete job;  // waits for its thread; its completion, if queued, is dropped
}

void TMainForm::Synchronize(const std::function<void()>& call) {
    write_->HandOvers.Synchronize(call);
}

void TMainForm::Post(std::function<void()> call) {
    write_->HandOvers.Post(std::move(call));
}

bool TMainForm::LogShown() const {
    return LogVisible;
}

void TMainForm::AppendJobLog(const std::string& line) {
    logMemo->appendPlainText(ToQt(line));
}

void TMainForm::SetProgress(int32_t percent) {
    // The bar's range is 0 to 100; more than 100 leaves it full.
    ProgressBar->setValue(std::min(percent, ProgressBar->maximum()));
}

void TMainForm::Beep(uint32_t frequencyHz, uint32_t durationMs) {
    tones_.Beep(frequencyHz, durationMs);
}

}  // namespace korvalin
