// The one-device window's behaviour without a toolkit: the device search and identification, the
// image choice, the write command and the job's end, messages, the log panel, the settings file
// and the hidden service test. It keeps the window's handler names; a view forwards clicks, keys
// and edits to it and paints MainFormState; what only a toolkit can do it asks of IFormHost.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/bridge_backend.h"
#include "central/job_recording.h"
#include "flash/post_queue.h"
#include "form/form_host.h"
#include "form/main_form_state.h"
#include "form/service_chord.h"
#include "form/window_job_feed.h"
#include "history/job_record.h"
#include "image/container.h"
#include "link/clock.h"
#include "link/transport.h"
#include "station/device_constants.h"
#include "station/device_identity.h"
#include "station/operator_report.h"
#include "text/text_id.h"

namespace korvalin {

class FormDeviceChanges;
class TWriteFirmware;

// Opens the job record of a run: the history file with the central uploader beside it
// (central/job_recording.h's OpenJobRecord in a build with the history).
using JobRecordOpener = std::function<std::unique_ptr<IJobRecord>(const JobRecordSetup&)>;

// What the model takes from outside. Every part has a default for the real program; tests
// replace them.
struct MainFormModelDeps {
    std::vector<std::string> Arguments;  // the command line without the program's own path
    std::string AppDirectory;            // the executable's folder
    // The embedded image container; null: the one bound into the executable, if any.
    std::function<std::optional<std::vector<uint8_t>>()> EmbeddedImage;
    // The bridge backend; null: the program's own, chosen by the "simulate" switch.
    IBridgeBackend* Backend = nullptr;
    IClock* Clock = nullptr;  // null: the real clock
    // Opens the job record when the window is first shown; null: this build records no jobs, and
    // the log says so once.
    JobRecordOpener OpenRecord;
};

// Where the window stands on the desktop.
struct WindowPlace {
    int32_t Top = 0;
    int32_t Left = 0;
};

class MainFormModel final : public IOperatorReport, public IJobView, public IPostQueue {
  public:
    // Reads the embedded image and the command line and chooses the bridge; a bench file that
    // cannot be used throws (the start is refused). The host must outlive the model.
    MainFormModel(IFormHost& host, MainFormModelDeps deps);
    ~MainFormModel() override;
    MainFormModel(const MainFormModel&) = delete;
    MainFormModel& operator=(const MainFormModel&) = delete;

    const MainFormState& State() const { return state_; }

    // Operator messages and the log (IOperatorReport).
    void AddLog(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void ShowResult(const std::string& text, bool isError) override;

    // Window events. FormShow comes with the first show; the saved position to restore, if any,
    // is then in PositionToRestore. FormDestroy writes the settings, the window standing at place.
    void FormShow();
    std::optional<WindowPlace> PositionToRestore() const;
    // Ends the search and the job, lets the bridge go and writes the settings; once only.
    void FormDestroy(WindowPlace place);
    // A key-down seen before the focused control; true swallows the key.
    bool FormKeyDown(const ChordKey& key);
    // The operator asked to close: false while a job runs (the window closes after it).
    bool FormCloseQuery();

    // Handlers of the controls and the timer.
    void btnHideLogClick();
    void btnClearLogClick();
    void btnSaveLogClick();
    void btnFwOpenClick();
    void btnLoadClick();
    void FindDevTimerTimer();
    // The operator edited the path box (typed, or picked a recent file): its text as bytes.
    void edFWFileChange(const std::string& path);
    // The operator edited the log: its lines as they stand now.
    void logMemoChange(std::vector<std::string> lines);

    // Device search and presence: a device-tree change (code 7 re-arms the search timer), and the
    // search itself, whose enumeration and identification run on a thread of their own; the
    // result is shown on the window's thread once they are done (SearchUnderWay() false again).
    void WMDeviceChange(int code);
    void FindDevice();
    bool SearchUnderWay() const { return search_ != nullptr; }
    // Delivers device-change events raised on any thread to the window's thread; once the model
    // is gone it does nothing.
    DeviceChangeHandler DeviceChangeListener() const;

    // The hidden service exchange; the window caption shows its answer.
    void ServiceTest();

    // The flashing job as the search and the chord see it: whether one exists, and asking it to
    // stop. Until the write command is set up there is none.
    std::function<bool()> JobRunning = [] { return false; };
    std::function<void()> TerminateRunningJob = [] {};

    // The flashing job's side (form/main_form_write.cpp): its completion event, the hand-over to
    // the window's thread, and what it shows.
    void WriteFirmwareTerminate(TWriteFirmware& job);
    void Post(std::function<void()> call) override;
    bool LogShown() const override;
    void AppendJobLog(const std::string& line) override;
    void SetProgress(int32_t percent) override;
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;

    // The settings file of this run; empty until the window is first shown.
    const std::string& SettingsPath() const { return settingsPath_; }

    // The current image: read a container file, or make a container current.
    bool LoadFirmwareFile(const std::string& path);
    // The same, saying why a file was not taken: the operator's text for it, nothing when taken.
    std::optional<TextId> TakeImageFile(const std::string& path);
    // The path in the path box as the system's bytes.
    const std::string& ImageFilePath() const { return state_.ImagePath; }

    // The one bridge link; closed (IsOpen() false) except during an exchange or a job.
    DeviceLink& DeviceHandle() { return *link_; }

    // Long-lived state, in this order.
    std::string SavedPosition;      // "top,left" as read from the settings file
    std::string DeviceDescription;  // USB description of a supported device
    // The device last identified: its serial text, slot, the records it answered, and whether it
    // can be written.
    DeviceIdentity Identity;
    bool NoMessages = false;
    bool AutoWrite = false;
    bool ExternFirmware = false;
    bool DontCheckVersion = false;
    bool Simulate = false;  // "simulate": a simulated bench in place of the USB bridge
    int32_t SavedTop = 0;
    int32_t SavedLeft = 0;
    CurrentImage Image;  // ImageVersion, ImageDate and ImageData (its size is ImageDataSize)
    bool HasEmbeddedImage = false;
    std::string AppDirectory;     // the executable's folder with a trailing separator
    bool FindDeviceBusy = false;  // set while a device search runs; a search then is turned away
    ChordState ServiceChord;      // the service chord's progress
    TWriteFirmware* WriteFirmware = nullptr;  // the one flashing job while it exists, else null

  private:
    struct SearchRun;
    struct SearchResult;
    struct WriteState;
    struct WriteStateDeleter {
        void operator()(WriteState* state) const;
    };
    class BusyScope;

    // Shows the state as it is now.
    void Repaint();
    void LoadEmbeddedImage();
    void ReadCommandLineSwitches();
    void ShowImageLabels();
    void ApplyImageSelectorRule();
    void ShowCompact();
    void ShowLogPanel();
    std::vector<std::string> LogLines() const;
    // A message box shown by these returns only once the operator has closed it, and its loop
    // runs the queued work meanwhile: callers show it last, or look again at what they use.
    void Report(const std::string& text, bool isError, bool lasting);
    // An error that stays on the message line until the next job or message starts.
    void ShowLastingError(const std::string& text);
    void HideMessage();
    void ShowMessageLine(const std::string& text);
    void LoadSettings();
    void RestoreWindowPosition(const std::string& position);
    void WriteSettings(WindowPlace place);
    void AppendRecentFiles(const std::vector<std::string>& paths);
    void ShowImagePath(const std::string& path);
    bool AcceptImage(std::vector<uint8_t>&& bytes);
    void ChooseBridge();
    void ReleaseBridge();
    void WatchDeviceChanges();
    void CheckDevicePresence();
    void StartSearch();
    bool ShowSearchResult(uint64_t run, const SearchResult& result);
    void ShowIdentificationBox(const SearchResult& result);
    void SearchEnded(uint64_t run, bool writeDue);
    void LogIdentificationProblem(const DeviceIdentity& identity);
    void ShowIdentificationMessage(const DeviceIdentity& identity);
    void ShowIdentifiedLabels(int32_t serialNumber, const DeviceIdentity& identity);
    void LogIdentified(int32_t serialNumber, const DeviceIdentity& identity);
    void StopSearch();
    void ShowNoDevice();
    void SetUpWriteCommand();
    void StopWriteFirmware();
    // The job record of this run, opened when the window is first shown.
    void OpenRecord();
    void RecordRefusal(const std::string& message);

    IFormHost& host_;
    MainFormModelDeps deps_;
    IClock& clock_;
    MainFormState state_;
    std::unique_ptr<IBridgeBackend> ownBackend_;  // the program's own backend, when it has one
    IBridgeBackend* backend_ = nullptr;           // the backend of this run
    std::unique_ptr<DeviceLink> link_;
    std::unique_ptr<FormDeviceChanges> deviceChanges_;
    bool formShown_ = false;
    bool destroyed_ = false;
    std::string settingsPath_;                 // decided when the window is first shown
    std::vector<std::string> loadedFileKeys_;  // "FILES" keys read into the recent-file list
    bool positionUnreadable_ = false;          // "MainForm" held no two numbers
    std::optional<WindowPlace> restore_;       // the saved position, when it held two numbers
    std::unique_ptr<WriteState, WriteStateDeleter> write_;  // the flashing job's side
    // The history with its uploader; null until the window is first shown, and once it is gone.
    std::unique_ptr<IJobRecord> ownRecord_;
    NullJobRecord noHistory_;
    IJobRecord* record_ = &noHistory_;   // the history once opened, else records nothing
    std::optional<int64_t> historyRow_;  // the running job's row, when it has one
    std::unique_ptr<SearchRun> search_;  // the device search under way, else null
    uint64_t searchRuns_ = 0;            // numbers the searches; a stopped one's result is dropped
    bool searchAgain_ = false;           // a device change came during the search under way
    bool messageLasting_ = false;        // the message line holds the last job's outcome
    // Why the image named on the command line cannot be written; empty when it can, or once the
    // operator has chosen an image.
    std::string commandLineImageFault_;
    std::string commandLineImagePath_;  // the image path the command line named, as given
};

}  // namespace korvalin
