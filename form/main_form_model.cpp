// The model's start and end: the embedded image, the command-line switches, the bridge, the first
// show and the destroy; and what it shows: messages, the log panel and the service test.
#include "form/main_form_model.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "central/central_uploader.h"
#include "flash/sector_map.h"
#include "form/command_line.h"
#include "form/device_changes.h"
#include "form/log_file.h"
#include "form/search_run.h"
#include "image/compat.h"
#include "image/image_load.h"
#include "station/service_query.h"
#include "text/render.h"

namespace korvalin {
namespace {

// With "nomessages" a message is announced by three rising tones instead of a box.
constexpr uint32_t kMessageTonesHz[] = {500, 1000, 1500};
constexpr uint32_t kMessageToneMs = 50;

// Whether a folder's path ends in a separator: '/' anywhere, '\\' too on Windows.
bool EndsInSeparator(const std::string& folder) {
    return !folder.empty() &&
           (folder.back() == '/' ||
            folder.back() == static_cast<char>(std::filesystem::path::preferred_separator));
}

// A file in the command line's sense: anything at the path but a folder.
bool IsExistingFile(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// Why an image file cannot be made the current image, as the write would find it; nothing when it
// can. The current image stays as it is.
std::optional<TextId> ImageFileFault(const std::string& path) {
    LoadedImageFile file = LoadImageFile(path, kFlashSize);
    if (file.Verdict != ImageFileVerdict::Read) {
        return ImageFileRefusal(file.Verdict);
    }
    CurrentImage scratch;
    if (!ParseFirmwareImage(scratch, file.Bytes)) {
        return TextId::BadImageFile;
    }
    return std::nullopt;
}

}  // namespace

MainFormModel::MainFormModel(IFormHost& host, MainFormModelDeps deps)
    : host_(host),
      deps_(std::move(deps)),
      clock_(deps_.Clock != nullptr ? *deps_.Clock : RealClock()) {
    // The fields hold their initial values from their declarations; then these.
    DeviceDescription = std::string(kDeviceDescription);
    LoadEmbeddedImage();
    ReadCommandLineSwitches();
    ChooseBridge();
    SetUpWriteCommand();
}

MainFormModel::~MainFormModel() {
    if (!destroyed_) {
        // Never shown: nothing was read from the settings file, so nothing is written back.
        FormDestroy({});
    }
}

void MainFormModel::Repaint() {
    host_.Paint(state_);
}

void MainFormModel::ReadCommandLineSwitches() {
    const CommandLineSwitches switches = ReadCommandLine(deps_.Arguments, IsExistingFile);
    NoMessages = switches.NoMessages;
    AutoWrite = switches.AutoWrite;
    ExternFirmware = switches.ExternFirmware || !switches.ImagePath.empty();
    DontCheckVersion = switches.DontCheckVersion;
    Simulate = switches.Simulate;
    if (!switches.ImagePath.empty()) {
        ShowImagePath(switches.ImagePath);
        commandLineImagePath_ = switches.ImagePath;
    }
    if (!switches.MissingImagePath.empty()) {
        // The named file stays the one to write, so that neither the embedded image nor the
        // settings' last file takes its place; the write refuses until the operator chooses one.
        ExternFirmware = true;
        ShowImagePath(switches.MissingImagePath);
        commandLineImagePath_ = switches.MissingImagePath;
        // The path goes in as the system's bytes: a name that is not valid text stays as it is.
        commandLineImageFault_ =
            OperatorText(TextId::ImageFileNotFound, {switches.MissingImagePath});
    } else if (!switches.ImagePath.empty()) {
        if (const std::optional<TextId> fault = ImageFileFault(switches.ImagePath)) {
            commandLineImageFault_ = OperatorText(*fault) + ": " + switches.ImagePath;
        }
    }
}

void MainFormModel::FormShow() {
    if (formShown_) {
        return;
    }
    formShown_ = true;
    AppDirectory = deps_.AppDirectory;
    if (!EndsInSeparator(AppDirectory)) {
        AppDirectory += static_cast<char>(std::filesystem::path::preferred_separator);
    }
    LoadSettings();
    RestoreWindowPosition(SavedPosition);
    ShowCompact();
    ApplyImageSelectorRule();
    OpenRecord();
    Repaint();
    if (!commandLineImageFault_.empty()) {
        // Said once the window is shown and the loop runs: a box opened inside the show event
        // would hold the show up, and a signal that closes it would find a window half shown.
        host_.Post([this] {
            if (!commandLineImageFault_.empty()) {
                ShowLastingError(commandLineImageFault_);
            }
        });
    }
}

void MainFormModel::FormDestroy(WindowPlace place) {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    // A search under way ends first: its thread uses the link and the bridge.
    StopSearch();
    // A job still running is stopped and waited for while everything it uses is intact.
    StopWriteFirmware();
    // Device-change events raised from now on are dropped.
    ReleaseBridge();
    WriteSettings(place);
    // The uploader's last pass, then the history closed.
    record_ = &noHistory_;
    ownRecord_.reset();
}

// Messages and the log.

void MainFormModel::AddLog(const std::string& text) {
    if (text.empty()) {
        return;
    }
    state_.Log.push_back(text);
    Repaint();
}

void MainFormModel::ShowError(const std::string& text) {
    Report(text, true, false);
}

void MainFormModel::ShowResult(const std::string& text, bool isError) {
    Report(text, isError, false);
}

// Stays through the searches that follow, until the next job or message.
void MainFormModel::ShowLastingError(const std::string& text) {
    Report(text, true, true);
}

// A new message takes the place of a job's outcome, and lasts only if it is one itself. The box
// comes last: its loop runs queued work, and it sees the message's state already settled.
void MainFormModel::Report(const std::string& text, bool isError, bool lasting) {
    messageLasting_ = lasting;
    if (!NoMessages) {
        Repaint();
        host_.ShowMessage(MessageOwner::Window,
                          isError ? MessageIcon::Critical : MessageIcon::Information, text);
        return;
    }
    for (const uint32_t hz : kMessageTonesHz) {
        host_.Beep(hz, kMessageToneMs);
    }
    state_.Colour = isError ? MessageColour::Error : MessageColour::Success;
    ShowMessageLine(text);
}

void MainFormModel::ShowMessageLine(const std::string& text) {
    state_.MessageShown = true;
    state_.Message = text;
    Repaint();
}

void MainFormModel::HideMessage() {
    state_.MessageShown = false;
    state_.Message.clear();
    Repaint();
}

// The log panel: compact (the log hidden) or open.
void MainFormModel::btnHideLogClick() {
    if (state_.LogVisible) {
        ShowCompact();
    } else {
        ShowLogPanel();
    }
    Repaint();
}

void MainFormModel::ShowCompact() {
    state_.LogVisible = false;
}

void MainFormModel::ShowLogPanel() {
    state_.LogVisible = true;
}

void MainFormModel::btnClearLogClick() {
    state_.Log.clear();
    ++state_.LogClears;
    Repaint();
}

void MainFormModel::logMemoChange(std::vector<std::string> lines) {
    state_.Log = std::move(lines);
}

// The log's paragraphs, joined by '\n', counted as the log's lines.
std::vector<std::string> MainFormModel::LogLines() const {
    std::string text;
    for (size_t i = 0; i < state_.Log.size(); ++i) {
        if (i != 0) {
            text += '\n';
        }
        text += state_.Log[i];
    }
    return SplitLogLines(text);
}

void MainFormModel::btnSaveLogClick() {
    if (LogLines().empty()) {
        return;
    }
    const std::optional<std::string> path = host_.RunFileDialog(FileDialogKind::SaveLog);
    if (!path) {
        return;
    }
    // Taken once the dialog is closed: its loop ran on, and the log may have grown (or been
    // cleared) meanwhile. A file that cannot be created is passed over without a message.
    WriteLogFile(*path, LogLines());
}

// The hidden service test.

bool MainFormModel::FormKeyDown(const ChordKey& key) {
    const ChordAction action = ChordKeyDown(ServiceChord, clock_.TickMs(), key, JobRunning());
    if (action.BeepHz != 0) {
        host_.Beep(action.BeepHz, kChordBeepMs);
    }
    if (action.RefusedForJob) {
        AddLog(OperatorText(TextId::ServiceTestDuringJob));
    }
    if (action.RunTest) {
        ServiceTest();
    }
    return action.Swallow;
}

void MainFormModel::ServiceTest() {
    if (search_ != nullptr) {
        return;  // the link is the device search's until it ends
    }
    if (const std::optional<std::string> caption = korvalin::ServiceTest(*link_)) {
        state_.Caption = *caption;
        Repaint();
    }
}

}  // namespace korvalin
