// The main window: owner of the tool's long-lived state, its controls and their handlers. The
// members are implemented by concern in main_form*.cpp.
#pragma once

#include <QPoint>
#include <QWidget>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/form_dialogs.h"
#include "app/service_chord.h"
#include "app/tone_player.h"
#include "app/window_job_feed.h"
#include "backend/bridge_backend.h"
#include "flash/post_queue.h"
#include "history/job_record.h"
#include "image/container.h"
#include "image/version.h"
#include "link/clock.h"
#include "link/transport.h"
#include "station/device_constants.h"
#include "station/device_identity.h"
#include "station/discovery.h"
#include "station/operator_report.h"
#include "text/text_id.h"

class QCloseEvent;
class QComboBox;
class QFileDialog;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace korvalin {

// What the window takes from outside. Every part has a default for the real program; tests
// replace them.
struct MainFormDeps {
    ITonePlayer* Tones = nullptr;        // null: a silent wait as long as each tone
    IFormDialogs* Dialogs = nullptr;     // null: the real file dialogs and message boxes
    std::vector<std::string> Arguments;  // the command line without the program's own path
    std::string AppDirectoryOverride;    // empty: the executable's folder
    // The embedded image container; null: the one compiled into the executable, if any.
    std::function<std::optional<std::vector<uint8_t>>()> EmbeddedImage;
    // The bridge backend; null: the program's own, chosen by the "simulate" switch.
    IBridgeBackend* Backend = nullptr;
    IClock* Clock = nullptr;  // null: the real clock
    int FindDevIntervalMs = static_cast<int>(
        kSettleTime.count());  // the device-search timer: the first search and each re-armed one
};

// The window's heights are given as outer heights of a framed window; Qt sizes the client area.
// The difference is the frame of the original layout: outer width 570 over a 554-pixel client
// area, and the compact outer height 195 over a client area that ends at the log button's bottom
// edge (135 + 21 = 156).
inline constexpr int kClientWidth = 554;
inline constexpr int kFrameHeight = 195 - 156;
inline constexpr int kDesignClientHeight = 465;  // the client height the layout is drawn for
inline constexpr int kCompactOuterHeight = 195;
inline constexpr int kLogOuterHeight = 370;
inline constexpr int kLogMinOuterHeight = 220;

class DeviceChangeRelay;
class JobHistory;
class CentralUploader;
class TWriteFirmware;

// Set while a device search runs; a search that finds it set is turned away.
extern bool FindDeviceBusy;
// The service chord's progress, one for the program.
extern ChordState ServiceChord;
// The one flashing job while it exists, else null; main thread only.
extern TWriteFirmware* WriteFirmware;

class TMainForm : public QWidget, public IOperatorReport, public IJobView, public IPostQueue {
    Q_OBJECT

  public:
    explicit TMainForm(MainFormDeps deps = {}, QWidget* parent = nullptr);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Operator messages and the log (IOperatorReport).
    void AddLog(const std::string& text) override;
    void ShowError(const std::string& text) override;
    void ShowResult(const std::string& text, bool isError) override;

    // Window events.
    void FormShow();
    void FormDestroy();
    // Sees every key before the focused control; true swallows the key.
    bool FormKeyDown(QKeyEvent* event);

    // Handlers of the controls and the timer.
    void btnHideLogClick();
    void btnClearLogClick();
    void btnSaveLogClick();
    void btnFwOpenClick();
    void btnLoadClick();
    void FindDevTimerTimer();

    // Device search and presence: a device-tree change (code 7 re-arms the search timer), and the
    // search itself, which runs on the calling (main) thread until it is done.
    void WMDeviceChange(int code);
    // Runs the enumeration and the identification on a thread of their own; their result is shown
    // on this thread once they are done (SearchUnderWay() false again).
    void FindDevice();
    bool SearchUnderWay() const { return search_ != nullptr; }
    // Delivers device-change events raised on any thread to this window's thread; once the window
    // is gone it does nothing.
    DeviceChangeHandler DeviceChangeListener() const;

    // The hidden service exchange; the window caption shows its answer.
    void ServiceTest();

    // The flashing job as the search and the chord see it: whether one exists, and asking it to
    // stop. Until the write command brings a job there is none.
    std::function<bool()> JobRunning = [] { return false; };
    std::function<void()> TerminateRunningJob = [] {};

    // The flashing job's side of the window (main_form_write.cpp): its completion event, the
    // hand-over to this thread, and what it shows (ShowError is the window's own).
    void WriteFirmwareTerminate(TWriteFirmware& job);
    void Post(std::function<void()> call) override;
    bool LogShown() const override;
    void AppendJobLog(const std::string& line) override;
    void SetProgress(int32_t percent) override;
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;

    // Settings file.
    void LoadSettings();
    void RestoreWindowPosition(const std::string& position);
    // The settings file of this run; empty until the window is first shown.
    const std::string& SettingsPath() const { return settingsPath_; }

    // The current image: read a container file, or make a container current.
    bool LoadFirmwareFile(const std::string& path);
    // The same, saying why a file was not taken: the operator's text for it, nothing when taken.
    std::optional<TextId> TakeImageFile(const std::string& path);
    // The path in edFWFile as the system's bytes: the bytes it was shown from (the command line,
    // the settings file, the recent-file list) when its text is still theirs, else the text.
    std::string ImageFilePath() const;
    bool ParseFirmwareImage(std::span<uint8_t> bytes);

    // The window's height as the layout counts it (client height plus the frame).
    int OuterHeight() const;

    // Controls, named as in the layout.
    QLabel* Label1 = nullptr;
    QLabel* lblSerial = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblDevVer = nullptr;
    QComboBox* edFWFile = nullptr;
    QPushButton* btnFwOpen = nullptr;
    QPushButton* btnLoad = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* lblFirmwDate = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblFileVer = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* lblMessage = nullptr;
    QPushButton* btnHideLog = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* lblLoaderVer = nullptr;
    QPlainTextEdit* logMemo = nullptr;
    QPushButton* btnClearLog = nullptr;
    QPushButton* btnSaveLog = nullptr;
    QTimer* FindDevTimer = nullptr;
    // The two file dialogs, made at their first use (a file dialog starts a thread of its own).
    QFileDialog& OpenDialog();
    QFileDialog& SaveDialog();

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
    bool LogVisible = false;
    std::string AppDirectory;  // the executable's folder with a trailing separator

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Under a flashing job the window closes only once the job has ended.
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void SetTabOrder();
    void ConnectHandlers();
    void PlaceAnchoredControls();
    void LoadEmbeddedImage();
    void ReadCommandLineSwitches();
    void ShowImageLabels();
    void ApplyImageSelectorRule();
    void ShowCompact();
    void ShowLogPanel();
    std::vector<std::string> LogLines() const;
    // A message box shown by these returns only once the operator has closed it, and its loop
    // runs the queued events meanwhile: callers show it last, or look again at what they use.
    void Report(const std::string& text, bool isError, bool lasting);
    // An error that stays on the message line until the next job or message starts.
    void ShowLastingError(const std::string& text);
    std::vector<std::string> RecentFiles() const;
    void AppendRecentFiles(const std::vector<std::string>& paths);
    void ShowImagePath(const std::string& path);
    bool AcceptImage(std::vector<uint8_t>&& bytes);
    bool PositionToSave() const;
    int TitleBarHeight() const;
    void ChooseBridge();
    void ReleaseBridge();
    void WatchDeviceChanges();
    void CheckDevicePresence();
    struct SearchResult {
        FoundDevice Device;
        DeviceIdentity Identity;
        bool WriteDue = false;  // "autowrite" and a device that can be written
    };
    struct SearchRun {
        // Set on this thread once the result is shown; the "autowrite" pause waits for it.
        std::mutex ShownLock;
        std::condition_variable_any ShownChanged;
        bool Shown = false;
        std::jthread Thread;  // joined (after a stop request) when the run is destroyed, first
    };
    void StartSearch();
    void Search(SearchRun& self, uint64_t run, bool autoWrite, const std::stop_token& stop);
    static void WaitUntilShown(SearchRun& self, const std::stop_token& stop);
    void AutoWritePause(const std::stop_token& stop);
    void ShowSearchResult(uint64_t run, const SearchResult& result);
    void SearchEnded(uint64_t run, bool writeDue);
    void LogIdentificationProblem(const DeviceIdentity& identity);
    void ShowIdentificationMessage(const DeviceIdentity& identity);
    void ShowIdentifiedLabels(const FoundDevice& device, const DeviceIdentity& identity);
    void LogIdentified(const FoundDevice& device, const DeviceIdentity& identity);
    void StopSearch();
    void ShowNoDevice();
    void SetUpWriteCommand();
    void StopWriteFirmware();
    // The job history of this run, opened when the window is first shown (main_form_write.cpp).
    void OpenHistory();
    void RecordRefusal(const std::string& message);

    struct WriteState;
    struct WriteStateDeleter {
        void operator()(WriteState* state) const;
    };

    MainFormDeps deps_;
    SilentTonePlayer silentTones_;
    ITonePlayer& tones_;
    IFormDialogs& dialogs_;
    IClock& clock_;
    std::unique_ptr<IBridgeBackend> ownBackend_;  // the program's own backend, when it has one
    IBridgeBackend* backend_ = nullptr;           // the backend of this run
    std::unique_ptr<DeviceLink> link_;
    std::unique_ptr<DeviceChangeRelay> deviceChanges_;
    bool formShown_ = false;
    std::string settingsPath_;                 // decided when the window is first shown
    std::vector<std::string> loadedFileKeys_;  // "FILES" keys read into the recent-file list
    std::string shownImagePath_;               // the bytes edFWFile's text was last set from
    bool positionUnreadable_ = false;          // "MainForm" held no two numbers
    QFileDialog* openDialog_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    std::unique_ptr<WriteState, WriteStateDeleter> write_;  // the flashing job's side
    std::unique_ptr<JobHistory> history_;                   // null until the window is first shown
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
    // Sends the history's rows to the central database on its own thread; null when none is
    // configured. Last, so that it stops before the rest of the window goes.
    std::unique_ptr<CentralUploader> central_;
};

// The one main window, set while it exists.
extern TMainForm* MainForm;

}  // namespace korvalin
