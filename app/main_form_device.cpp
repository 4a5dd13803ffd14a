// The device search and presence: the search timer, device-change events, the bridge backend of
// the run, and FindDevice with its enumeration, identification and display.
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "app/device_change_relay.h"
#include "app/label_text.h"
#include "app/main_form.h"
#include "app/posted_report.h"
#include "app/text_codec.h"
#include "flash/map_choice_note.h"
#include "link/trace.h"
#include "station/device_identification.h"
#include "station/discovery.h"
#include "text/render.h"

namespace korvalin {

bool FindDeviceBusy = false;

namespace {

constexpr uint32_t kAutoWritePauseMs = 1000;  // between the identification and the write command
constexpr uint32_t kAutoWritePauseSliceMs = 100;  // a stop request is seen within this
const QString kNoValue = QStringLiteral("------");

// Clears FindDeviceBusy when the search ends, also when it ends by an exception.
class BusyScope {
  public:
    BusyScope() { FindDeviceBusy = true; }
    ~BusyScope() { FindDeviceBusy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

QString VersionText(const TFirmwareVersion& version) {
    return version.Number != 0 ? ToQt(FormatVersion(version)) : kNoValue;
}

}  // namespace

void TMainForm::ChooseBridge() {
    deviceChanges_ =
        std::make_unique<DeviceChangeRelay>(this, [this](int code) { WMDeviceChange(code); });
    backend_ = deps_.Backend;
    if (backend_ == nullptr) {
        // A malformed bench file refuses the start, with the line it stumbled on.
        std::string error;
        ownBackend_ =
            MakeBackend(Simulate ? BackendKind::SimulatedBench : SystemBridgeKind(), &error);
        if (!ownBackend_) {
            throw std::runtime_error(error);
        }
        backend_ = ownBackend_.get();
    }
    WatchDeviceChanges();
    link_ = std::make_unique<DeviceLink>(backend_->Bridge(), clock_, EnvironmentTrace());
}

void TMainForm::ReleaseBridge() {
    deviceChanges_.reset();
    std::string error;
    backend_->WatchDeviceChanges(nullptr, &error);
    // The simulated devices keep what was written to them in their flash files.
    if (!backend_->AfterJob(&error)) {
        dialogs_.ShowMessage(nullptr, QMessageBox::Critical, QStringLiteral("Korvalin"),
                             ToQt(error));
    }
}

// Plugs and unplugs reach this thread's event loop through the relay. Without them only the
// start-up search finds a device.
void TMainForm::WatchDeviceChanges() {
    std::string error;
    if (!backend_->WatchDeviceChanges(DeviceChangeListener(), &error)) {
        AddLog("device-change events unavailable: " + error);
    }
}

DeviceChangeHandler TMainForm::DeviceChangeListener() const {
    return deviceChanges_->Listener();
}

// The timer fires once per arming.
void TMainForm::FindDevTimerTimer() {
    FindDevTimer->stop();
    FindDevice();
}

void TMainForm::WMDeviceChange(int code) {
    AddLog("Message " + std::to_string(code) + " rised");
    if (code != kDeviceNodesChanged) {
        return;
    }
    FindDevTimer->stop();
    if (SearchUnderWay()) {
        // The search under way may have looked before the change: the timer is armed once its
        // result has been shown, so that the change is searched for after it.
        searchAgain_ = true;
        return;
    }
    // Re-armed by every change, so a burst of changes gives one search after the last.
    FindDevTimer->start();
}

void TMainForm::FindDevice() {
    // The last job's outcome stays on the message line until the next job or message.
    if (!messageLasting_) {
        lblMessage->setText(QString());
        lblMessage->hide();
    }
    if (FindDeviceBusy) {
        AddLog("FindDevice busy");
        return;
    }
    if (link_->IsOpen()) {
        const BusyScope busy;
        CheckDevicePresence();
    } else {
        StartSearch();
    }
}

// The link is open only while a job uses it: when its device has gone, the job is stopped.
void TMainForm::CheckDevicePresence() {
    if (DevicePresent(*link_, DeviceDescription)) {
        return;
    }
    AddLog(OperatorText(TextId::DeviceGone));
    if (JobRunning()) {
        TerminateRunningJob();
    }
    link_->CloseDevice();
    SetLabelText(lblDevVer, kNoValue);
    SetLabelText(lblLoaderVer, kNoValue);
    SetLabelText(lblSerial, kNoValue);
    btnLoad->setEnabled(false);
}

// The enumeration and the identification run on a thread of their own: a silent device keeps them
// busy for half a minute, and the window goes on repainting and answering signals meanwhile. The
// search stays busy until its result has been shown here.
void TMainForm::StartSearch() {
    FindDeviceBusy = true;
    btnLoad->setEnabled(false);  // the link is the search's until its result is shown
    search_ = std::make_unique<SearchRun>();
    const uint64_t run = ++searchRuns_;
    const bool autoWrite = AutoWrite;
    SearchRun& self = *search_;
    search_->Thread = std::jthread([this, &self, run, autoWrite](const std::stop_token& stop) {
        Search(self, run, autoWrite, stop);
    });
}

// The search's thread: it reports through queued calls only, and hands its result over last.
void TMainForm::Search(SearchRun& self, uint64_t run, bool autoWrite, const std::stop_token& stop) {
    PostedReport report(*this, *this);
    SearchResult result;
    result.Device = EnumerateDevices(backend_->Bridge(), clock_, report, DeviceDescription, stop);
    if (result.Device.Found && !stop.stop_requested()) {
        report.AddLog(FromQt(tr("Подключено новое устройство")));
        IBridge& bridge = backend_->Bridge();
        const AttachedDevice device = AttachedAt(bridge, result.Device);
        // Its log lines reach the log as they are said; its message comes with the result.
        result.Identity = IdentifyDevice(
            *link_, device, [&report](const OperatorMessage& line) { report.AddLog(Render(line)); },
            stop);
        result.WriteDue = autoWrite && result.Identity.Writable();
    }
    Post([this, run, result] { ShowSearchResult(run, result); });
    // The pause comes once the labels and the log show the device; the search is still under way
    // until the write command has been given.
    if (result.WriteDue) {
        WaitUntilShown(self, stop);
        AutoWritePause(stop);
    }
    Post([this, run, writeDue = result.WriteDue] { SearchEnded(run, writeDue); });
}

// A stopped search's result is never shown: the stop request ends the wait.
void TMainForm::WaitUntilShown(SearchRun& self, const std::stop_token& stop) {
    std::unique_lock<std::mutex> lock(self.ShownLock);
    self.ShownChanged.wait(lock, stop, [&self] { return self.Shown; });
}

// Between the identification and the write command; a stop request cuts it short.
void TMainForm::AutoWritePause(const std::stop_token& stop) {
    for (uint32_t slept = 0; slept < kAutoWritePauseMs && !stop.stop_requested();
         slept += kAutoWritePauseSliceMs) {
        clock_.SleepMs(kAutoWritePauseSliceMs);
    }
}

// The search's result is shown while the search is still under way (FindDeviceBusy set); the
// "autowrite" pause starts once the labels and the log show the device. An identification that
// ends in a box (never a writable device) settles the window's state first and shows the box
// last: its loop runs the queued events, the search's end among them, and what follows the box
// uses only the result in hand (the log's lines, in the order the identification said them).
void TMainForm::ShowSearchResult(uint64_t run, const SearchResult& result) {
    if (search_ == nullptr || run != searchRuns_) {
        return;  // a search stopped before its result came
    }
    if (!result.Device.Found) {
        ShowNoDevice();
        return;
    }
    const DeviceIdentity& identity = result.Identity;
    const bool box = identity.Problem.has_value() && identity.ProblemIsMessage;
    Identity = identity;
    LogIdentificationProblem(identity);
    ShowIdentifiedLabels(result.Device, identity);
    btnLoad->setEnabled(Identity.Writable());
    if (!box) {
        LogIdentified(result.Device, identity);
    }
    {
        const std::lock_guard<std::mutex> lock(search_->ShownLock);
        search_->Shown = true;
    }
    search_->ShownChanged.notify_all();
    if (box) {
        ShowIdentificationMessage(identity);
        LogIdentified(result.Device, identity);
    }
}

void TMainForm::SearchEnded(uint64_t run, bool writeDue) {
    if (search_ == nullptr || run != searchRuns_) {
        return;  // a search stopped before its result came
    }
    search_.reset();  // its thread has nothing left to do but end
    {
        const BusyScope busy;
        if (writeDue) {
            // The write button's click action, as if the operator had clicked it (a disabled
            // button, under a job the operator started meanwhile, does nothing).
            btnLoad->click();
        }
    }
    if (searchAgain_) {
        searchAgain_ = false;
        FindDevTimer->start();
    }
}

// Why the link would not open (access denied, the port taken by another program) is what the
// operator needs to act on: the log says it before the device's lines.
void TMainForm::LogIdentificationProblem(const DeviceIdentity& identity) {
    if (identity.Problem && !identity.ProblemIsMessage &&
        identity.Problem->Id == TextId::OpenFailed) {
        AddLog(Render(*identity.Problem));
    }
}

// What the identification has to tell beyond its log lines: an error in a box, or the boot loader
// started and the request to reconnect; then the lines said after it.
void TMainForm::ShowIdentificationMessage(const DeviceIdentity& identity) {
    if (identity.Problem && identity.ProblemIsMessage) {
        ShowResult(Render(*identity.Problem), !identity.LoaderStarted);
        for (const OperatorMessage& line : identity.LogAfterMessage) {
            AddLog(Render(line));  // said after the message: logged once its box is shown
        }
    }
}

void TMainForm::ShowIdentifiedLabels(const FoundDevice& device, const DeviceIdentity& identity) {
    SetLabelText(lblDevVer, VersionText(identity.DeviceVersion));
    SetLabelText(lblLoaderVer, VersionText(identity.LoaderVersion));
    SetLabelText(lblSerial,
                 device.SerialNumber != 0 ? QString::number(device.SerialNumber) : kNoValue);
}

void TMainForm::LogIdentified(const FoundDevice& device, const DeviceIdentity& identity) {
    const TFirmwareVersion& deviceVersion = identity.DeviceVersion;
    const TFirmwareVersion& loaderVersion = identity.LoaderVersion;
    AddLog(FromQt(tr("Серийный номер %1").arg(device.SerialNumber)));
    AddLog(FromQt(tr("Версия прошивки %1").arg(ToQt(FormatVersion(deviceVersion)))));
    AddLog(FromQt(tr("Версия загрузчика %1").arg(ToQt(FormatVersion(loaderVersion)))));
    if (loaderVersion.Number != 0 && !identity.ProblemIsMessage) {
        // Which flash layout a job will use, and why: a wrong one writes at the wrong address.
        // None when the identification ended in an error: an unanswered question chooses none.
        const std::string note = ExplainSectorMap(loaderVersion).Text;
        AddLog(note);
        if (TraceLog* trace = EnvironmentTrace()) {
            trace->Note(note);
        }
    }
}

// The window is going: a search under way is told to stop, the link closes under its exchange, and
// its thread is waited for (at most a pause of half a second).
void TMainForm::StopSearch() {
    if (search_ == nullptr) {
        return;
    }
    search_->Thread.request_stop();
    link_->CloseDevice();
    search_.reset();
    FindDeviceBusy = false;
}

void TMainForm::ShowNoDevice() {
    btnLoad->setEnabled(false);
    SetLabelText(lblDevVer, kNoValue);
    SetLabelText(lblSerial, kNoValue);
    SetLabelText(lblLoaderVer, kNoValue);
    AddLog(FromQt(tr("Устройство не найдено")));
}

}  // namespace korvalin
