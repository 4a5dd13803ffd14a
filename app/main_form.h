// The main window: the Qt view of MainFormModel. It builds the controls and their layout, paints
// the model's state, forwards clicks, keys and edits, and does for the model what only a toolkit
// can (message boxes, file dialogs, tones, the search timer, work on the window's thread).
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form_dialogs.h"
#include "form/form_host.h"
#include "form/main_form_model.h"
#include "form/main_form_state.h"
#include "qt_common/tone_player.h"
#include "station/device_constants.h"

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

class TMainForm : public QWidget, private IFormHost {
    Q_OBJECT

  public:
    explicit TMainForm(MainFormDeps deps = {}, QWidget* parent = nullptr);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // The window's behaviour and state.
    MainFormModel& Model() { return *model_; }
    const MainFormModel& Model() const { return *model_; }

    // Handlers of the controls and the timer, passed to the model.
    void btnHideLogClick() { model_->btnHideLogClick(); }
    void btnClearLogClick() { model_->btnClearLogClick(); }
    void btnSaveLogClick() { model_->btnSaveLogClick(); }
    void btnFwOpenClick() { model_->btnFwOpenClick(); }
    void btnLoadClick() { model_->btnLoadClick(); }
    void FindDevTimerTimer() { model_->FindDevTimerTimer(); }
    // Sees every key before the focused control; true swallows the key.
    bool FormKeyDown(QKeyEvent* event);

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

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Under a flashing job the window closes only once the job has ended.
    void closeEvent(QCloseEvent* event) override;

  private:
    // IFormHost.
    void Paint(const MainFormState& state) override;
    void ShowMessage(MessageOwner owner, MessageIcon icon, const std::string& text) override;
    std::optional<std::string> RunFileDialog(FileDialogKind kind) override;
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override;
    void StartSearchTimer() override;
    void StopSearchTimer() override;
    void Post(std::function<void()> call) override;
    void CloseSoon() override;

    void BuildControls();
    void SetTabOrder();
    void ConnectHandlers();
    void PlaceAnchoredControls();
    void PaintLogPanel(bool logVisible);
    void PaintLog(const MainFormState& state);
    void PaintPathBox(const MainFormState& state);
    void PaintMessageLine(const MainFormState& state);
    void RestoreWindowPosition();
    int TitleBarHeight() const;
    // What the operator typed or picked in the path box, as the system's bytes.
    std::string PathBoxText() const;

    MainFormDeps deps_;
    SilentTonePlayer silentTones_;
    ITonePlayer& tones_;
    IFormDialogs& dialogs_;
    bool formShown_ = false;
    QFileDialog* openDialog_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    // What is painted, so that a repaint changes only what changed and the controls' own edits
    // are not undone.
    std::optional<MainFormState> painted_;
    size_t logLinesShown_ = 0;
    std::optional<bool>
        panelPainted_;       // whether the log panel is painted open; none before the show
    bool painting_ = false;  // the controls' change signals come from a paint, not the operator
    std::unique_ptr<MainFormModel> model_;  // last member: it goes first
};

// The one main window, set while it exists.
extern TMainForm* MainForm;

}  // namespace korvalin
