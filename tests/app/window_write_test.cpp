// The write command through the real window on a simulated bench: a job as the window paints it
// (its bar, its log, its outcome), a job going on while the window is busy, closing the window
// under a job, the window's texts in English, and the central database's line.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "backend/simulated_backend.h"
#include "flash/write_firmware.h"
#include "history/history_db.h"
#include "image/container_builder.h"
#include "qt_common/text_codec.h"
#include "sim/fault_script.h"
#include "tests/app/form_harness.h"
#include "tests/form/held_bridge.h"
#include "tests/history/history_fixture.h"

namespace korvalin::test {
namespace {

constexpr const char* kSerial = "00123";
constexpr uint32_t kFirstWritable = 0xA000;  // LPC1768
// What a held job has sent before it is held: over two of its 4 KB sectors, so its bar has moved.
constexpr uint64_t kHeldAfterBytes = 12 * 1024;

// Works off the window's events until done() holds; false when a generous guard ran out first
// (a hung job fails the test instead of hanging it).
bool ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 60000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(100);
    }
    return true;
}

std::vector<std::string> Lines(const TMainForm& form) {
    std::vector<std::string> lines;
    const QStringList all = form.logMemo->toPlainText().split(QChar('\n'));
    for (const QString& line : all) {
        if (!line.isEmpty()) {
            lines.push_back(FromQt(line));
        }
    }
    return lines;
}

// Lets the window handle each close event and notes whether it accepted it.
class CloseWatch final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) {
            return false;
        }
        watched->event(event);
        Accepted.push_back(event->isAccepted());
        return true;
    }
    std::vector<bool> Accepted;
};

std::vector<uint8_t> Payload(size_t size, unsigned seed) {
    std::minstd_rand random(seed);
    std::vector<uint8_t> payload(size);
    for (auto& b : payload) {
        b = static_cast<uint8_t>(random() % 255);
    }
    return payload;
}

class WindowWrite : public testing::Test {
  protected:
    void TearDown() override { fixture_.Finish(); }

    // A window on a bench with one device, whose image file is image.eraw in the window's folder;
    // the device is found and identified.
    TMainForm& Start(SimDeviceConfig device, std::vector<std::string> arguments = {}) {
        device.Serial = kSerial;
        std::string error;
        EXPECT_TRUE(bench_.Load({device}, &error)) << error;
        fixture_.OtherBackend = &held_;
        TMainForm& form = fixture_.Start(std::move(arguments));
        // Not painted: painting runs Qt's own worker threads, which the thread checker cannot see
        // into; nothing tested here depends on it.
        form.hide();
        form.FindDevTimer->stop();
        return form;
    }
    void Identify(TMainForm& form) { SearchByTimer(form); }
    // Writes a container with this label and payload and names it in the file box.
    void UseImage(TMainForm& form, const std::string& label, const std::vector<uint8_t>& payload) {
        const BuildResult container = BuildContainer(label, "09.10.2012 18:02:35", payload);
        ASSERT_EQ(container.Fault, BuildFault::None);
        fixture_.Dir.Write("image.eraw", container.Bytes);
        form.edFWFile->setEditText(ToQt(fixture_.Dir.File("image.eraw")));
    }
    // Starts a job that writes part of the image and is then held in an exchange with its bar
    // moved: it cannot end on its own until the test lets it go or the link closes under it.
    void StartAHeldJob(TMainForm& form) {
        held_.Held().HoldAfter(kHeldAfterBytes);
        form.btnLoadClick();
        ASSERT_NE(fixture_.Form().Model().WriteFirmware, nullptr);
        ASSERT_TRUE(ProcessUntil(
            [&] { return held_.Held().HoldsAJob() && form.ProgressBar->value() > 0; }));
    }
    bool WaitForTheJob() {
        return ProcessUntil([this] { return fixture_.Form().Model().WriteFirmware == nullptr; });
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& m : fixture_.Dialogs.Messages) {
            texts.push_back(FromQt(m.Text));
        }
        return texts;
    }
    // A job that wrote the whole image, as the window shows it with the log shown: the success
    // message, the full bar, the log from the job's first line to its last.
    void ExpectAWrittenJob(const TMainForm& form, const std::vector<uint8_t>& payload) {
        EXPECT_EQ(Messages(), std::vector<std::string>{"Прошивка завершена успешно"});
        EXPECT_TRUE(DeviceHolds(payload));
        EXPECT_EQ(form.ProgressBar->value(), 100);
        const auto lines = Lines(form);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "(00000) Начало прошивки.");
        EXPECT_EQ(lines.back().substr(8), "Прошивка завершена.");
    }
    bool DeviceHolds(const std::vector<uint8_t>& payload) {
        const auto flash = bench_.ReadFlash(kSerial);
        return std::equal(payload.begin(), payload.end(), flash.begin() + kFirstWritable);
    }
    static SimDeviceConfig Device(const char* firmware = "TAVI-2.18",
                                  const char* loader = "TAVI-1.07") {
        SimDeviceConfig config;
        config.Firmware = firmware;
        config.Loader = loader;
        config.Latency = SimLatency::Realistic;
        return config;
    }

    FormFixture fixture_;
    SimulatedBackend backend_{fixture_.Clock};  // the window watches its plugs and unplugs
    SimBench& bench_ = backend_.Bench();
    HeldBackend held_{backend_};  // the window's bridge: the bench's, which a test may hold
};

TEST_F(WindowWrite, WritesTheDeviceAndReportsSuccess) {
    TMainForm& form = Start(Device());
    Identify(form);
    ASSERT_TRUE(form.btnLoad->isEnabled());
    const auto payload = Payload(30000, 1);
    UseImage(form, "TAVI-2.19", payload);
    form.btnHideLogClick();  // the job's lines are kept only while the log is shown
    form.btnClearLogClick();

    fixture_.Click("btnLoad");
    EXPECT_FALSE(form.btnLoad->isEnabled());
    EXPECT_FALSE(form.btnFwOpen->isEnabled());
    ASSERT_TRUE(WaitForTheJob());

    ExpectAWrittenJob(form, payload);
    EXPECT_TRUE(form.btnLoad->isEnabled());
    EXPECT_TRUE(form.btnFwOpen->isEnabled());
    EXPECT_FALSE(form.Model().DeviceHandle().IsOpen());
}

// The job publishes its lines and bar without waiting for the window: it goes on while the
// window's thread is busy, and once the window takes them again every line is there, in order.
TEST_F(WindowWrite, AJobGoesOnWhileTheWindowIsBusy) {
    TMainForm& form = Start(Device());
    Identify(form);
    const auto payload = Payload(60000, 5);
    UseImage(form, "TAVI-2.19", payload);
    form.btnHideLogClick();
    form.btnClearLogClick();
    form.btnLoadClick();
    ASSERT_NE(fixture_.Form().Model().WriteFirmware, nullptr);
    const int32_t firstSector = 10;  // 0xA000 on the LPC1768's map
    const int32_t sectorsLater = firstSector + 3;

    // No event of the window is handled meanwhile: a job that waited for it would stay before its
    // first sector until the guard ran out.
    QElapsedTimer guard;
    guard.start();
    while (fixture_.Form().Model().WriteFirmware->CurrentSector() < sectorsLater &&
           guard.elapsed() < 60000) {
        QThread::usleep(1000);
    }
    EXPECT_GE(fixture_.Form().Model().WriteFirmware->CurrentSector(), sectorsLater);
    ASSERT_TRUE(WaitForTheJob());

    ExpectAWrittenJob(form, payload);
    // The time prefixes never go back.
    const auto lines = Lines(form);
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return a.substr(0, 7) < b.substr(0, 7);
    }));
}

TEST_F(WindowWrite, ClosingUnderAJobClosesAfterIt) {
    TMainForm& form = Start(Device());
    CloseWatch closes;
    form.installEventFilter(&closes);
    Identify(form);
    const auto payload = Payload(40000, 10);
    UseImage(form, "TAVI-2.19", payload);
    form.btnLoadClick();
    ASSERT_NE(fixture_.Form().Model().WriteFirmware, nullptr);
    EXPECT_FALSE(form.close());
    EXPECT_EQ(FromQt(form.lblMessage->text()), "Идёт прошивка. Окно закроется после её окончания.");
    ASSERT_TRUE(WaitForTheJob());
    ASSERT_TRUE(ProcessUntil([&] { return closes.Accepted.size() == 2; }));
    EXPECT_EQ(closes.Accepted, (std::vector<bool>{false, true}));
    EXPECT_TRUE(DeviceHolds(payload));
    EXPECT_FALSE(form.Model().DeviceHandle().IsOpen());
    form.removeEventFilter(&closes);
}

std::vector<HistoryRow> HistoryRows(const FormFixture& fixture);

std::vector<HistoryRow> HistoryRows(const FormFixture& fixture) {
    HistoryOpen opened = HistoryDb::Open(fixture.Dir.File("korvalin-history.sqlite"), "t");
    EXPECT_NE(opened.Db, nullptr) << opened.Error;
    if (opened.Db == nullptr) {
        return {};
    }
    std::string error;
    auto rows = opened.Db->Query({}, &error);
    EXPECT_TRUE(rows.has_value()) << error;
    return rows.value_or(std::vector<HistoryRow>{});
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(WindowWrite, InEnglishTheLogTheOutcomeAndTheHistorySpeakEnglish) {
    const WindowLanguageScope english(Language::English);
    TMainForm& form = Start(Device());
    EXPECT_EQ(fixture_.StartLog,
              "Writing history: " + fixture_.Dir.File("korvalin-history.sqlite"));
    form.btnHideLogClick();  // the log is shown, so that the identification's lines are kept
    Identify(form);
    std::vector<std::string> lines = Lines(form);
    for (const char* line : {"New device connected", "Serial number 123",
                             "Firmware version TAVI-2.18", "Boot loader version TAVI-1.7"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    const auto payload = Payload(30000, 23);
    UseImage(form, "TAVI-2.19", payload);
    form.btnClearLogClick();
    fixture_.Click("btnLoad");
    ASSERT_TRUE(WaitForTheJob());
    ASSERT_TRUE(DeviceHolds(payload));

    EXPECT_EQ(Messages(), std::vector<std::string>{"Writing finished successfully"});
    lines = Lines(form);
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines.front(), "(00000) Writing started.");
    EXPECT_EQ(lines.back().substr(8), "Writing ended.");
    EXPECT_NE(std::find_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.ends_with("Erasing sector 10..."); }),
              lines.end());
    const std::vector<HistoryRow> rows = HistoryRows(fixture_);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].End.has_value());
    EXPECT_EQ(rows[0].End->Message, "Writing finished successfully");
}

}  // namespace
}  // namespace korvalin::test

namespace korvalin::test {
namespace {

// A central database that cannot be reached: one log line says so, however many times the
// uploader tries, and every job is written and recorded as before.
TEST_F(WindowWrite, AnUnreachableCentralDatabaseSaysSoOnceAndJobsGoOn) {
    ScratchFolder scratch;
    const std::string nowhere = "host=" + scratch.File("") + " port=1 dbname=none";
    ::setenv("KORVALIN_CENTRAL", nowhere.c_str(), 1);
    TMainForm& form = Start(Device());
    ::unsetenv("KORVALIN_CENTRAL");
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(3000, 25));
    for (int job = 0; job < 2; ++job) {
        form.btnLoadClick();
        ASSERT_TRUE(WaitForTheJob());
    }
    const auto log = [&] { return fixture_.StartLog + FromQt(form.logMemo->toPlainText()); };
    ASSERT_TRUE(ProcessUntil([&] { return CountOf(log(), "Центральная база недоступна") > 0; }));
    EXPECT_EQ(CountOf(log(), "Центральная база недоступна"), 1u) << log();
    EXPECT_EQ(Messages(), std::vector<std::string>(2, "Прошивка завершена успешно"));
    EXPECT_EQ(HistoryRows(fixture_).size(), 2u);
}

}  // namespace
}  // namespace korvalin::test
