// The device search and presence: the search timer, device-change events, the bridge backend of
// the run, and FindDevice with its enumeration, identification and display.
#include <stdexcept>
#include <string>

#include "flash/map_choice_note.h"
#include "form/device_changes.h"
#include "form/main_form_model.h"
#include "form/posted_report.h"
#include "form/search_run.h"
#include "link/trace.h"
#include "station/attached_device.h"
#include "station/device_identification.h"
#include "station/discovery.h"
#include "text/render.h"

namespace korvalin {

namespace {

constexpr uint32_t kAutoWritePauseMs = 1000;  // between the identification and the write command
constexpr uint32_t kAutoWritePauseSliceMs = 100;  // a stop request is seen within this

std::string VersionText(const TFirmwareVersion& version) {
    return version.Number != 0 ? FormatVersion(version) : std::string(kNoValue);
}

}  // namespace

// Clears FindDeviceBusy when the search ends, also when it ends by an exception.
class MainFormModel::BusyScope {
  public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    bool& busy_;
};

void MainFormModel::ChooseBridge() {
    deviceChanges_ =
        std::make_unique<FormDeviceChanges>(host_, [this](int code) { WMDeviceChange(code); });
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

void MainFormModel::ReleaseBridge() {
    deviceChanges_.reset();
    std::string error;
    backend_->WatchDeviceChanges(nullptr, &error);
    // The simulated devices keep what was written to them in their flash files.
    if (!backend_->AfterJob(&error)) {
        host_.ShowMessage(MessageOwner::None, MessageIcon::Critical, error);
    }
}

// Plugs and unplugs reach the window's thread through the relay. Without them only the start-up
// search finds a device.
void MainFormModel::WatchDeviceChanges() {
    std::string error;
    if (!backend_->WatchDeviceChanges(DeviceChangeListener(), &error)) {
        AddLog("device-change events unavailable: " + error);
    }
}

DeviceChangeHandler MainFormModel::DeviceChangeListener() const {
    return deviceChanges_->Listener();
}

// The timer fires once per arming.
void MainFormModel::FindDevTimerTimer() {
    host_.StopSearchTimer();
    FindDevice();
}

void MainFormModel::WMDeviceChange(int code) {
    AddLog("Message " + std::to_string(code) + " rised");
    if (code != kDeviceNodesChanged) {
        return;
    }
    host_.StopSearchTimer();
    if (SearchUnderWay()) {
        // The search under way may have looked before the change: the timer is armed once its
        // result has been shown, so that the change is searched for after it.
        searchAgain_ = true;
        return;
    }
    // Re-armed by every change, so a burst of changes gives one search after the last.
    host_.StartSearchTimer();
}

void MainFormModel::FindDevice() {
    // The last job's outcome stays on the message line until the next job or message.
    if (!messageLasting_) {
        HideMessage();
    }
    if (FindDeviceBusy) {
        AddLog("FindDevice busy");
        return;
    }
    if (link_->IsOpen()) {
        const BusyScope busy(FindDeviceBusy);
        CheckDevicePresence();
    } else {
        StartSearch();
    }
}

// The link is open only while a job uses it: when its device has gone, the job is stopped.
void MainFormModel::CheckDevicePresence() {
    if (DevicePresent(*link_, DeviceDescription)) {
        return;
    }
    AddLog(OperatorText(TextId::DeviceGone));
    if (JobRunning()) {
        TerminateRunningJob();
    }
    link_->CloseDevice();
    state_.DeviceVersion = kNoValue;
    state_.LoaderVersion = kNoValue;
    state_.Serial = kNoValue;
    state_.LoadEnabled = false;
    Repaint();
}

// The search stays busy until its result has been shown on the window's thread.
void MainFormModel::StartSearch() {
    FindDeviceBusy = true;
    state_.LoadEnabled = false;  // the link is the search's until its result is shown
    Repaint();
    search_ = std::make_unique<SearchRun>();
    const uint64_t run = ++searchRuns_;
    const bool autoWrite = AutoWrite;
    SearchRun& self = *search_;
    // The search's thread reports through posted work only, and hands its result over last.
    search_->Thread = std::jthread([this, &self, run, autoWrite](const std::stop_token& stop) {
        PostedReport report(*this, *this);
        SearchResult result;
        result.Device =
            EnumerateDevices(backend_->Bridge(), clock_, report, DeviceDescription, stop);
        if (result.Device.Found && !stop.stop_requested()) {
            report.AddLog(OperatorText(TextId::NewDeviceConnected));
            IBridge& bridge = backend_->Bridge();
            const AttachedDevice device = AttachedAt(bridge, result.Device);
            // Its log lines reach the log as they are said; its message comes with the result.
            result.Identity = IdentifyDevice(
                *link_, device,
                [&report](const OperatorMessage& line) { report.AddLog(Render(line)); }, stop);
            result.WriteDue = autoWrite && result.Identity.Writable();
        }
        if (!result.WriteDue) {
            // The result and the search's end in one step: an identification box comes after
            // both, so that the window the operator reads it over has finished searching.
            Post([this, run, result] {
                const bool box = ShowSearchResult(run, result);
                SearchEnded(run, false);
                if (box) {
                    ShowIdentificationBox(result);
                }
            });
            return;
        }
        // The pause comes once the labels and the log show the device; the search is still under
        // way until the write command has been given.
        Post([this, run, result] { ShowSearchResult(run, result); });
        self.WaitUntilShown(stop);
        for (uint32_t slept = 0; slept < kAutoWritePauseMs && !stop.stop_requested();
             slept += kAutoWritePauseSliceMs) {
            clock_.SleepMs(kAutoWritePauseSliceMs);
        }
        Post([this, run] { SearchEnded(run, true); });
    });
}

// The search's result is shown while the search is still under way (FindDeviceBusy set); the
// "autowrite" pause starts once the labels and the log show the device. An identification that
// ends in a box (never a writable device) settles the state here and leaves the box to
// ShowIdentificationBox, once the search has ended: true then. A stopped search's result is
// dropped.
bool MainFormModel::ShowSearchResult(uint64_t run, const SearchResult& result) {
    if (search_ == nullptr || run != searchRuns_) {
        return false;
    }
    if (!result.Device.Found) {
        ShowNoDevice();
        return false;
    }
    const DeviceIdentity& identity = result.Identity;
    const bool box = identity.Problem.has_value() && identity.ProblemIsMessage;
    Identity = identity;
    LogIdentificationProblem(identity);
    ShowIdentifiedLabels(result.Device.SerialNumber, identity);
    state_.LoadEnabled = Identity.Writable();
    Repaint();
    if (!box) {
        LogIdentified(result.Device.SerialNumber, identity);
    }
    search_->SetShown();
    return box;
}

// The box's loop runs the queued work meanwhile; what follows it uses only the result in hand
// (the log's lines, in the order the identification said them).
void MainFormModel::ShowIdentificationBox(const SearchResult& result) {
    ShowIdentificationMessage(result.Identity);
    LogIdentified(result.Device.SerialNumber, result.Identity);
}

void MainFormModel::SearchEnded(uint64_t run, bool writeDue) {
    if (search_ == nullptr || run != searchRuns_) {
        return;  // a search stopped before its result came
    }
    search_.reset();  // its thread has nothing left to do but end
    {
        const BusyScope busy(FindDeviceBusy);
        // The write command, as if the operator had clicked the button: a disabled button, under
        // a job the operator started meanwhile, does nothing.
        if (writeDue && state_.LoadEnabled) {
            btnLoadClick();
        }
    }
    if (searchAgain_) {
        searchAgain_ = false;
        host_.StartSearchTimer();
    }
}

// Why the link would not open (access denied, the port taken by another program) is what the
// operator needs to act on: the log says it before the device's lines.
void MainFormModel::LogIdentificationProblem(const DeviceIdentity& identity) {
    if (identity.Problem && !identity.ProblemIsMessage &&
        identity.Problem->Id == TextId::OpenFailed) {
        AddLog(Render(*identity.Problem));
    }
}

// What the identification has to tell beyond its log lines: an error in a box, or the boot loader
// started and the request to reconnect; then the lines said after it.
void MainFormModel::ShowIdentificationMessage(const DeviceIdentity& identity) {
    if (identity.Problem && identity.ProblemIsMessage) {
        ShowResult(Render(*identity.Problem), !identity.LoaderStarted);
        for (const OperatorMessage& line : identity.LogAfterMessage) {
            AddLog(Render(line));  // said after the message: logged once its box is shown
        }
    }
}

void MainFormModel::ShowIdentifiedLabels(int32_t serialNumber, const DeviceIdentity& identity) {
    state_.DeviceVersion = VersionText(identity.DeviceVersion);
    state_.LoaderVersion = VersionText(identity.LoaderVersion);
    state_.Serial = serialNumber != 0 ? std::to_string(serialNumber) : std::string(kNoValue);
}

void MainFormModel::LogIdentified(int32_t serialNumber, const DeviceIdentity& identity) {
    const TFirmwareVersion& deviceVersion = identity.DeviceVersion;
    const TFirmwareVersion& loaderVersion = identity.LoaderVersion;
    AddLog(OperatorText(TextId::SerialNumberLine, {std::to_string(serialNumber)}));
    AddLog(OperatorText(TextId::DeviceVersionLine, {FormatVersion(deviceVersion)}));
    AddLog(OperatorText(TextId::LoaderVersionLine, {FormatVersion(loaderVersion)}));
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
void MainFormModel::StopSearch() {
    if (search_ == nullptr) {
        return;
    }
    search_->Thread.request_stop();
    link_->CloseDevice();
    search_.reset();
    FindDeviceBusy = false;
}

void MainFormModel::ShowNoDevice() {
    state_.LoadEnabled = false;
    state_.DeviceVersion = kNoValue;
    state_.Serial = kNoValue;
    state_.LoaderVersion = kNoValue;
    Repaint();
    AddLog(OperatorText(TextId::DeviceNotFound));
}

}  // namespace korvalin
