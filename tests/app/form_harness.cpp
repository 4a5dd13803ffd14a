// Test helpers for the window.
#include "tests/app/form_harness.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "image/container_builder.h"

namespace korvalin::test {
namespace {

// What a modal loop does first: it runs every event queued so far (a quit queued behind them ends
// the nested loop once they have run).
void RunQueuedEvents() {
    QEventLoop loop;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
}

}  // namespace

bool ScriptedDialogs::RunFileDialog(QFileDialog& dialog, QString* chosenPath) {
    FileDialogs.push_back({dialog.objectName(), dialog.nameFilters()});
    RunQueuedEvents();
    if (WhileFileDialogShown) {
        WhileFileDialogShown();
    }
    if (FileAnswers.empty()) {
        return false;
    }
    std::optional<QString> answer = FileAnswers.front();
    FileAnswers.pop_front();
    if (!answer) {
        return false;
    }
    *chosenPath = *answer;
    return true;
}

void ScriptedDialogs::ShowMessage(QWidget* /*parent*/, QMessageBox::Icon icon, const QString& title,
                                  const QString& text) {
    Messages.push_back({icon, title, text});
    RunQueuedEvents();
    if (WhileMessageShown) {
        WhileMessageShown();
    }
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    path_ = (base /
             ("korvalin-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                .string();
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    path_ += '/';
}

TempDir::~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + File(name));
    }
}

void TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempDir::Exists(const std::string& name) const {
    return std::filesystem::exists(File(name));
}

std::vector<uint8_t> MakeContainer(const std::string& label, std::optional<std::string> date,
                                   const std::vector<uint8_t>& payload) {
    return BuildContainer(label, date, payload).Bytes;
}

bool ScriptedBackend::WatchDeviceChanges(DeviceChangeHandler onChange, std::string* error) {
    if (!WatchError.empty()) {
        *error = WatchError;
        return false;
    }
    Listener = std::move(onChange);
    return true;
}

bool ScriptedBackend::AfterJob(std::string* error) {
    ++AfterJobCalls;
    if (!AfterJobError.empty()) {
        *error = AfterJobError;
        return false;
    }
    return true;
}

void SettleSearch(TMainForm& form) {
    // Only a guard against a search that never ends: on the virtual clock a search takes a
    // fraction of a second, but a machine loaded several times over can stretch it many times.
    constexpr int kSearchGuardMs = 60000;
    const bool ended = QTest::qWaitFor([&form] { return !form.SearchUnderWay(); }, kSearchGuardMs);
    EXPECT_TRUE(ended) << "the device search did not end";
}

void SearchNow(TMainForm& form) {
    form.FindDevice();
    SettleSearch(form);
}

void SearchByTimer(TMainForm& form) {
    form.FindDevTimerTimer();
    SettleSearch(form);
}

FormFixture::~FormFixture() {
    form_.reset();
}

TMainForm& FormFixture::Start(std::vector<std::string> arguments,
                              std::optional<std::vector<uint8_t>> embedded) {
    MainFormDeps deps;
    deps.Tones = &Tones;
    deps.Dialogs = RealDialogs ? nullptr : &Dialogs;
    deps.Arguments = std::move(arguments);
    deps.AppDirectoryOverride = Dir.Path();
    deps.EmbeddedImage = [embedded] { return embedded; };
    if (!ProgramBackend) {
        deps.Backend = OtherBackend != nullptr ? OtherBackend : &Backend;
        deps.Clock = &Clock;
    }
    deps.FindDevIntervalMs = FindDevIntervalMs;
    // The program-wide search and chord state start afresh with each window of the tests.
    FindDeviceBusy = false;
    ServiceChord = {};
    form_ = std::make_unique<TMainForm>(std::move(deps));
    form_->show();
    // The lines the window logs at start (where the job history is kept) are kept apart, so that
    // a test's log holds only what its own actions add.
    StartLog = form_->logMemo->toPlainText().toStdString();
    form_->logMemo->clear();
    return *form_;
}

void FormFixture::Click(const char* buttonName) {
    QPushButton* button = Child<QPushButton>(buttonName);
    if (button == nullptr) {
        throw std::runtime_error(std::string("no button ") + buttonName);
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace korvalin::test
