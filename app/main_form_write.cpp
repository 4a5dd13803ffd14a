// The write command and the flashing job's side of the window: the job's start and completion,
// its hand-over to this thread, its log lines and progress, and closing the window under a job.
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "app/main_form.h"
#include "app/text_codec.h"
#include "flash/packet_port.h"
#include "flash/write_firmware.h"
#include "flash/write_outcome.h"
#include "image/compat.h"
#include "sim/sim_bench.h"

namespace korvalin {

TWriteFirmware* WriteFirmware = nullptr;

namespace {

// What a job's hand-over raises in the job once the window is being destroyed: the job ends
// through its error path without touching the window again.
class WindowGone final : public std::runtime_error {
  public:
    WindowGone() : std::runtime_error("окно программы закрыто") {}
};

// A call handed to the main thread and the job waiting for it.
struct HandOver {
    explicit HandOver(std::function<void()> call) : Call(std::move(call)) {}
    std::function<void()> Call;
    bool Finished = false;
    std::exception_ptr Error;
};

}  // namespace

// The job's link and the hand-overs on their way to this thread. The queue and every flag the
// two threads share are guarded by Mutex; the main thread is woken through an event counter that
// its event loop watches, so no object of the job's thread travels through Qt's own queue.
struct TMainForm::WriteState {
    explicit WriteState(DeviceLink& link) : Port(link) {}
    DeviceLinkPort Port;
    std::mutex Mutex;
    std::condition_variable Finished;
    std::deque<std::shared_ptr<HandOver>> Queue;
    bool Closing = false;        // set once, on the main thread, when the window is destroyed
    bool CloseAfterJob = false;  // main thread only: the operator closed the window under a job
    int WakeFd = -1;
    QSocketNotifier* Wake = nullptr;
};

void TMainForm::WriteStateDeleter::operator()(WriteState* state) const {
    if (state->WakeFd >= 0) {
        ::close(state->WakeFd);
    }
    delete state;
}

void TMainForm::SetUpWriteCommand() {
    write_.reset(new WriteState(DeviceHandle()));
    write_->WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (write_->WakeFd < 0) {
        throw std::runtime_error("eventfd: " + std::string(std::strerror(errno)));
    }
    write_->Wake = new QSocketNotifier(write_->WakeFd, QSocketNotifier::Read, this);
    connect(write_->Wake, &QSocketNotifier::activated, this, [this] { RunHandOvers(); });
    JobRunning = [] { return WriteFirmware != nullptr; };
    TerminateRunningJob = [] {
        if (WriteFirmware != nullptr) {
            WriteFirmware->Terminate();
        }
    };
}

void TMainForm::btnLoadClick() {
    if (!commandLineImageFault_.empty()) {
        ShowLastingError(commandLineImageFault_);
        return;
    }
    // The image to be written is judged: a file source is read again first, so that the version
    // rule sees the file's version and not the one shown before it was read.
    if (!HasEmbeddedImage || ExternFirmware) {
        if (!LoadFirmwareFile(FromQt(edFWFile->currentText()))) {
            ShowError(std::string(kMsgBadImageFile));
            return;
        }
    }
    if (!DontCheckVersion && !VersionRulePasses(DeviceVersion, LoaderVersion, Image.ImageVersion)) {
        ShowError(std::string(kMsgVersionIncompatible));
        return;
    }
    if (!FamilyRulePasses(DeviceVersion, Image.ImageVersion)) {
        ShowError(std::string(kMsgFamilyIncompatible));
        return;
    }
    // An image the device cannot hold is refused before anything is erased (image files are at
    // most 2^31 - 1 bytes long, so the size fits).
    const auto imageSize = static_cast<uint32_t>(Image.ImageData.size());
    const std::string tooLarge = CheckImageSize(imageSize, LoaderVersion);
    if (!tooLarge.empty()) {
        ShowError(tooLarge);
        return;
    }
    if (!DeviceHandle().OpenDevice()) {
        ShowError(kMsgNoDevice);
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
    auto* job = new TWriteFirmware({write_->Port, *this, *this, clock_}, Image.ImageVersion.Family);
    WriteFirmware = job;
    job->SetFreeOnTerminate(true);
    job->SetOnTerminate([this](TWriteFirmware& finished) { WriteFirmwareTerminate(finished); });
    job->SetFirmware(Image.ImageData.data(), imageSize, LoaderVersion, DeviceVersion);
    job->Start();
}

void TMainForm::WriteFirmwareTerminate(TWriteFirmware& job) {
    btnLoad->setEnabled(true);
    btnFwOpen->setEnabled(true);
    const WriteOutcome outcome = job.Outcome();
    ShowResult(outcome.Text, outcome.IsError);
    messageLasting_ = true;
    DeviceHandle().CloseDevice();
    // A simulated device keeps what was written in its flash file at once.
    if (simBench_ != nullptr) {
        std::string error;
        if (!simBench_->SaveFlash(&error)) {
            AddLog(error);
        }
    }
    WriteFirmware = nullptr;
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
    AddLog(kMsgCloseWhileWriting);
    lblMessage->setVisible(true);
    lblMessage->setText(ToQt(kMsgCloseWhileWriting));
}

// The window is destroyed under a job (the program is ending without a close): the job's
// hand-overs fail from now on, the link closes under it, and the job is waited for here.
void TMainForm::StopWriteFirmware() {
    if (WriteFirmware == nullptr) {
        return;
    }
    {
        const std::lock_guard lock(write_->Mutex);
        write_->Closing = true;
    }
    write_->Finished.notify_all();
    DeviceHandle().CloseDevice();
    TWriteFirmware* job = WriteFirmware;
    WriteFirmware = nullptr;
    delete job;  // waits for its thread; its completion, if queued, is dropped
}

void TMainForm::Synchronize(const std::function<void()>& call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    auto handOver = std::make_shared<HandOver>(call);
    WriteState& state = *write_;
    std::unique_lock lock(state.Mutex);
    if (state.Closing) {
        throw WindowGone();
    }
    state.Queue.push_back(handOver);
    WakeMainThread();
    state.Finished.wait(lock, [&] { return handOver->Finished || state.Closing; });
    if (!handOver->Finished) {
        throw WindowGone();
    }
    if (handOver->Error) {
        std::rethrow_exception(handOver->Error);
    }
}

void TMainForm::Post(std::function<void()> call) {
    const std::lock_guard lock(write_->Mutex);
    if (!write_->Closing) {
        write_->Queue.push_back(std::make_shared<HandOver>(std::move(call)));
        WakeMainThread();
    }
}

// Any thread, with the state's lock held.
void TMainForm::WakeMainThread() {
    const uint64_t one = 1;
    if (::write(write_->WakeFd, &one, sizeof one) < 0) {
        // The counter is far from full; a failed write leaves the wake of an earlier hand-over.
    }
}

// Main thread: runs the queued hand-overs in their order.
void TMainForm::RunHandOvers() {
    uint64_t count = 0;
    if (::read(write_->WakeFd, &count, sizeof count) < 0) {
        // Nothing counted: a wake already taken with an earlier batch.
    }
    for (;;) {
        std::shared_ptr<HandOver> next;
        {
            const std::lock_guard lock(write_->Mutex);
            if (write_->Closing || write_->Queue.empty()) {
                return;
            }
            next = std::move(write_->Queue.front());
            write_->Queue.pop_front();
        }
        std::exception_ptr error;
        try {
            next->Call();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(write_->Mutex);
        next->Error = error;
        next->Finished = true;
        write_->Finished.notify_all();
    }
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

ITonePlayer& TMainForm::Tones() {
    return tones_;
}

}  // namespace korvalin
