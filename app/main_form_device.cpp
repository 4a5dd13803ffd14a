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
#include "app/text_codec.h"
#include "link/discovery.h"
#include "link/identification.h"
#include "link/trace.h"

namespace korvalin {

bool FindDeviceBusy = false;

namespace {

constexpr uint32_t kAutoWritePauseMs = 1000;  // between the identification and the write command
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
            MakeBackend(Simulate ? BackendKind::SimulatedBench : BackendKind::LinuxTty, &error);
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
    if (code == kDeviceNodesChanged) {
        // Re-armed by every change, so a burst of changes gives one search after the last.
        FindDevTimer->stop();
        FindDevTimer->start();
    }
}

void TMainForm::FindDevice() {
    lblMessage->setText(QString());
    lblMessage->hide();
    if (FindDeviceBusy) {
        AddLog("FindDevice busy");
        return;
    }
    const BusyScope busy;
    if (link_->IsOpen()) {
        CheckDevicePresence();
    } else {
        EnumerateAndIdentify();
    }
}

// The link is open only while a job uses it: when its device has gone, the job is stopped.
void TMainForm::CheckDevicePresence() {
    if (DevicePresent(*link_, DeviceDescription)) {
        return;
    }
    AddLog("Устройство отключено");
    if (JobRunning()) {
        TerminateRunningJob();
    }
    link_->CloseDevice();
    SetLabelText(lblDevVer, kNoValue);
    SetLabelText(lblLoaderVer, kNoValue);
    SetLabelText(lblSerial, kNoValue);
    btnLoad->setEnabled(false);
}

void TMainForm::EnumerateAndIdentify() {
    const FoundDevice found =
        EnumerateDevices(backend_->Bridge(), clock_, *this, DeviceDescription);
    if (!found.Found) {
        ShowNoDevice();
        return;
    }
    AddLog("Подключено новое устройство");
    link_->SelectDevice(found.SerialText);
    backend_->Bridge().TakeOpenError();  // only this identification's open counts
    QueryDeviceInfo(*link_, *this, DeviceVersion, LoaderVersion);
    LogOpenFailure();

    SetLabelText(lblDevVer, VersionText(DeviceVersion));
    SetLabelText(lblLoaderVer, VersionText(LoaderVersion));
    SetLabelText(lblSerial,
                 found.SerialNumber != 0 ? QString::number(found.SerialNumber) : kNoValue);
    AddLog("Серийный номер " + std::to_string(found.SerialNumber));
    AddLog("Версия прошивки " + FormatVersion(DeviceVersion));
    AddLog("Версия загрузчика " + FormatVersion(LoaderVersion));

    if (DeviceVersion.Number == 0 || found.SerialNumber == 0) {
        btnLoad->setEnabled(false);
        return;
    }
    btnLoad->setEnabled(true);
    if (AutoWrite) {
        // The write button's click action, as if the operator had clicked it.
        clock_.SleepMs(kAutoWritePauseMs);
        btnLoad->click();
    }
}

void TMainForm::ShowNoDevice() {
    btnLoad->setEnabled(false);
    SetLabelText(lblDevVer, kNoValue);
    SetLabelText(lblSerial, kNoValue);
    SetLabelText(lblLoaderVer, kNoValue);
    AddLog("Устройство не найдено");
}

// The identification says nothing when the link cannot be opened; what the system said about it
// (access denied, the port taken by another program) is what the operator needs to act on.
void TMainForm::LogOpenFailure() {
    const std::string reason = backend_->Bridge().TakeOpenError();
    if (!reason.empty()) {
        AddLog("Не удалось открыть устройство: " + reason);
    }
}

}  // namespace korvalin
