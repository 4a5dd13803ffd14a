// The write command through the real window on a simulated bench: the rules before a job, the
// job's start and completion with the operator's message, its log and progress, "autowrite",
// a device gone under a job, closing or destroying the window under a job, and the job history.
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
#include "tests/app/held_bridge.h"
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

TEST_F(WindowWrite, NothingIsLoggedWhileTheLogIsHidden) {
    TMainForm& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(3000, 2));
    form.btnClearLogClick();
    fixture_.Click("btnLoad");
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_TRUE(Lines(form).empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Прошивка завершена успешно"});
}

struct Refusal {
    const char* Name;
    const char* DeviceFirmware;
    const char* Loader;
    const char* ImageLabel;
    size_t ImageSize;
    const char* Message;
};

// Every refusal comes before the link is opened: no job, nothing erased, the buttons as they were.
TEST_F(WindowWrite, RefusalsBeforeAJob) {
    const Refusal cases[] = {
        // The file is read before the version rule judges it: a 9.x image for a 1.04 loader.
        {"version rule on the file", "ZELT-8.50", "ZELT-1.04", "ZELT-9.13", 4000,
         "Прибор не совместим с данной версией прошивки"},
        {"family rule", "KESP-3.00", "KESP-1.07", "DORN-3.03", 4000,
         "Прошивка и прибор не совместимы"},
        {"larger than the device", "TAVI-2.18", "TAVI-1.07", "TAVI-2.19", 483329,
         "Прошивка больше памяти прибора"},
        {"larger than any device", "TAVI-2.18", "TAVI-1.07", "TAVI-2.19", 524289,
         "Прошивка больше памяти прибора"},
        // Valid, and longer than any device's flash with the longest header: not read whole.
        {"a container too large to read", "TAVI-2.18", "TAVI-1.07", "TAVI-2.19", 700003,
         "Прошивка больше памяти прибора"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        fixture_.Dialogs.Messages.clear();
        TMainForm& form = Start(Device(c.DeviceFirmware, c.Loader));
        Identify(form);
        const auto before = bench_.ReadFlash(kSerial);
        UseImage(form, c.ImageLabel, Payload(c.ImageSize, 3));
        form.btnLoadClick();
        EXPECT_EQ(Messages(), std::vector<std::string>{c.Message});
        EXPECT_EQ(fixture_.Form().Model().WriteFirmware, nullptr);
        EXPECT_FALSE(form.Model().DeviceHandle().IsOpen());
        EXPECT_TRUE(form.btnFwOpen->isEnabled());
        EXPECT_EQ(bench_.ReadFlash(kSerial), before);
    }
}

TEST_F(WindowWrite, ABadFileIsRefused) {
    TMainForm& form = Start(Device());
    Identify(form);
    fixture_.Dir.Write("image.eraw", std::string("not a container"));
    form.edFWFile->setEditText(ToQt(fixture_.Dir.File("image.eraw")));
    form.btnLoadClick();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Не корректный файл прошивки"});
    EXPECT_EQ(fixture_.Form().Model().WriteFirmware, nullptr);
}

TEST_F(WindowWrite, NoDeviceToOpen) {
    TMainForm& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(3000, 4));
    ASSERT_TRUE(bench_.Unplug(kSerial));
    form.btnLoadClick();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Не найдено поддерживаемых устройств"});
    EXPECT_EQ(fixture_.Form().Model().WriteFirmware, nullptr);
    EXPECT_TRUE(form.btnLoad->isEnabled());
    EXPECT_TRUE(form.btnFwOpen->isEnabled());
}

TEST_F(WindowWrite, OutcomesOfAFailedJob) {
    const struct {
        const char* Name;
        const char* Faults;
        bool Locked;
        const char* Message;
        std::vector<uint16_t> Protected = {};
    } cases[] = {
        {"status 133", "write#2:status=133", false, "Ошибка 133 при прошивке"},
        {"locked", "", true, "Прибор заблокирован"},
        {"silent device", "erase:noreply", false, "Ошибка при прошивке"},
        {"a protected sector inside the image",
         "",
         false,
         "Образ записан не полностью: защищённые сектора 11 не записаны",
         {11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        fixture_.Dialogs.Messages.clear();
        SimDeviceConfig device = Device();
        device.Faults = ParseFaultScript(c.Faults).Script;
        device.Locked = c.Locked;
        device.Protected = c.Protected;
        TMainForm& form = Start(device);
        Identify(form);
        UseImage(form, "TAVI-2.19", Payload(9000, 5));
        form.btnLoadClick();
        ASSERT_TRUE(WaitForTheJob());
        EXPECT_EQ(Messages(), std::vector<std::string>{c.Message});
        EXPECT_EQ(fixture_.Dialogs.Messages.back().Icon, QMessageBox::Critical);
        EXPECT_FALSE(form.Model().DeviceHandle().IsOpen());
        EXPECT_TRUE(form.btnLoad->isEnabled());
    }
}

TEST_F(WindowWrite, ASecondCommandUnderAJobOnlyDisablesTheButtons) {
    TMainForm& form = Start(Device());
    Identify(form);
    const auto payload = Payload(20000, 6);
    UseImage(form, "TAVI-2.19", payload);
    form.btnLoadClick();
    TWriteFirmware* first = fixture_.Form().Model().WriteFirmware;
    ASSERT_NE(first, nullptr);
    form.btnLoad->setEnabled(true);
    form.btnLoadClick();
    EXPECT_EQ(fixture_.Form().Model().WriteFirmware, first);
    EXPECT_FALSE(form.btnLoad->isEnabled());
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_TRUE(form.btnLoad->isEnabled());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Прошивка завершена успешно"});
    EXPECT_TRUE(DeviceHolds(payload));
}

TEST_F(WindowWrite, AnFFBlockBeepsAndWarns) {
    TMainForm& form = Start(Device());
    Identify(form);
    auto payload = Payload(4096, 7);
    std::fill_n(payload.begin() + 1024, 512, uint8_t{0xFF});
    UseImage(form, "TAVI-2.19", payload);
    form.btnLoadClick();
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Block contain only FF", "Прошивка завершена успешно"}));
    ASSERT_FALSE(fixture_.Tones.Tones.empty());
    EXPECT_EQ(fixture_.Tones.Tones.front(), (Tone{500, 50}));
    EXPECT_TRUE(DeviceHolds(payload));
}

// "autowrite": identified, then 1000 ms (on the window's clock), then the write command by
// itself; with "nomessages" the outcome is the message line.
TEST_F(WindowWrite, AutowriteWritesWithoutTheOperator) {
    const auto payload = Payload(12000, 8);
    const BuildResult container = BuildContainer("TAVI-2.19", std::nullopt, payload);
    fixture_.Dir.Write("auto.eraw", container.Bytes);
    TMainForm& form = Start(Device(), {"autowrite", "nomessages", fixture_.Dir.File("auto.eraw")});
    const uint32_t before = fixture_.Clock.TickMs();
    Identify(form);
    EXPECT_GE(fixture_.Clock.TickMs() - before, 1000u);
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_TRUE(DeviceHolds(payload));
    EXPECT_FALSE(form.lblMessage->isHidden());
    EXPECT_EQ(FromQt(form.lblMessage->text()), "Прошивка завершена успешно");
    EXPECT_TRUE(fixture_.Dialogs.Messages.empty());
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

// The device goes under the job: the search's presence check stops the job and closes the link;
// the job's next exchange fails and the job says so.
TEST_F(WindowWrite, UnplugUnderAJob) {
    TMainForm& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(20000, 9));
    ASSERT_NO_FATAL_FAILURE(StartAHeldJob(form));
    form.btnClearLogClick();
    ASSERT_TRUE(bench_.Unplug(kSerial));
    SearchByTimer(form);
    EXPECT_FALSE(form.Model().DeviceHandle().IsOpen());
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Ошибка при прошивке"});
    EXPECT_EQ(Lines(form).front(), "Устройство отключено");
}

// Under "nomessages" the failure of a job ended by an unplug stays on the message line through
// the searches that follow, until the next job starts.
TEST_F(WindowWrite, AJobsOutcomeStaysOnTheMessageLineUntilTheNextJob) {
    TMainForm& form = Start(Device(), {"nomessages"});
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(20000, 9));
    ASSERT_NO_FATAL_FAILURE(StartAHeldJob(form));
    ASSERT_TRUE(bench_.Unplug(kSerial));
    Identify(form);  // the presence check stops the job
    ASSERT_TRUE(WaitForTheJob());
    held_.Held().Release();
    const std::string failed = "Ошибка при прошивке";
    EXPECT_EQ(FromQt(form.lblMessage->text()), failed);

    Identify(form);  // nothing found
    EXPECT_FALSE(form.lblMessage->isHidden());
    EXPECT_EQ(FromQt(form.lblMessage->text()), failed);
    ASSERT_TRUE(bench_.Plug(kSerial));
    Identify(form);  // found again
    ASSERT_TRUE(form.btnLoad->isEnabled());
    EXPECT_FALSE(form.lblMessage->isHidden());
    EXPECT_EQ(FromQt(form.lblMessage->text()), failed);

    form.btnLoadClick();  // the next job takes the line away
    EXPECT_TRUE(form.lblMessage->isHidden());
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_EQ(FromQt(form.lblMessage->text()), "Прошивка завершена успешно");
}

// Only the last job's outcome lasts: a message after it (here a refusal) takes its place and goes
// at the next search, as any message does.
TEST_F(WindowWrite, AMessageAfterAJobsOutcomeDoesNotLast) {
    TMainForm& form = Start(Device(), {"nomessages"});
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(3000, 10));
    form.btnLoadClick();
    ASSERT_TRUE(WaitForTheJob());
    ASSERT_EQ(FromQt(form.lblMessage->text()), "Прошивка завершена успешно");
    Identify(form);
    ASSERT_FALSE(form.lblMessage->isHidden()) << "the outcome stays through a search";

    fixture_.Dir.Write("image.eraw", std::string("not a container"));
    form.btnLoadClick();
    EXPECT_EQ(FromQt(form.lblMessage->text()), "Не корректный файл прошивки");
    Identify(form);
    EXPECT_TRUE(form.lblMessage->isHidden());
    EXPECT_TRUE(form.lblMessage->text().isEmpty());
}

// An image named on the command line that cannot be written is said at once, and nothing else is
// written in its place (neither the settings' last file nor anything else) until the operator
// chooses an image.
TEST_F(WindowWrite, AnUnusableImageOnTheCommandLineWritesNothing) {
    const BuildResult last = BuildContainer("TAVI-2.19", std::nullopt, Payload(6000, 12));
    fixture_.Dir.Write("last.eraw", last.Bytes);
    fixture_.Dir.Write("bad.ERAW", std::string("not a container"));
    const BuildResult huge = BuildContainer("TAVI-2.19", std::nullopt, Payload(700003, 14));
    ASSERT_EQ(huge.Bytes.size(), 700020U);
    fixture_.Dir.Write("huge.eraw", huge.Bytes);
    const struct {
        const char* Name;
        std::string Word;
        std::string Message;
    } cases[] = {
        {"a misspelt name", fixture_.Dir.File("imgae.eraw"),
         "Файл прошивки не найден: " + fixture_.Dir.File("imgae.eraw")},
        {"an upper-case extension", fixture_.Dir.File("missing.ERAW"),
         "Файл прошивки не найден: " + fixture_.Dir.File("missing.ERAW")},
        {"a file that is no image", fixture_.Dir.File("bad.ERAW"),
         "Не корректный файл прошивки: " + fixture_.Dir.File("bad.ERAW")},
        {"an image too large for any device", fixture_.Dir.File("huge.eraw"),
         "Прошивка больше памяти прибора: " + fixture_.Dir.File("huge.eraw")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        fixture_.Dialogs.Messages.clear();
        fixture_.Dir.Write("Korvalin.ini",
                           "[common]\nLastFile=" + fixture_.Dir.File("last.eraw") + "\n");
        TMainForm& form = Start(Device(), {"autowrite", "nomessages", c.Word});
        const auto before = bench_.ReadFlash(kSerial);
        // Said once the window is shown and its loop runs.
        EXPECT_TRUE(ProcessUntil([&] { return !form.lblMessage->text().isEmpty(); }));
        EXPECT_EQ(FromQt(form.lblMessage->text()), c.Message);
        Identify(form);  // autowrite tries the write command
        EXPECT_EQ(fixture_.Form().Model().WriteFirmware, nullptr);
        EXPECT_FALSE(form.lblMessage->isHidden());
        EXPECT_EQ(FromQt(form.lblMessage->text()), c.Message);
        EXPECT_EQ(bench_.ReadFlash(kSerial), before);
        EXPECT_TRUE(fixture_.Dialogs.Messages.empty());

        // The operator chooses an image: it is written.
        const auto chosen = Payload(5000, 13);
        const BuildResult image = BuildContainer("TAVI-2.19", std::nullopt, chosen);
        fixture_.Dir.Write("chosen.eraw", image.Bytes);
        fixture_.Dialogs.FileAnswers.push_back(ToQt(fixture_.Dir.File("chosen.eraw")));
        form.btnFwOpenClick();
        form.btnLoadClick();
        ASSERT_TRUE(WaitForTheJob());
        EXPECT_EQ(FromQt(form.lblMessage->text()), "Прошивка завершена успешно");
        EXPECT_TRUE(DeviceHolds(chosen));
    }
}

// Without "nomessages" the unusable image is a message box once the window is shown and its loop
// runs, not inside the show.
TEST_F(WindowWrite, AnUnusableImageOnTheCommandLineIsABoxAtStart) {
    const std::string word = fixture_.Dir.File("imgae.eraw");
    Start(Device(), {word});
    EXPECT_TRUE(Messages().empty()) << "a box inside the show event";
    ASSERT_TRUE(ProcessUntil([&] { return !Messages().empty(); }));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Файл прошивки не найден: " + word});
}

// The path box is what the write command reads: another path typed after the command line's
// unusable one is written, and the old one is no longer named.
TEST_F(WindowWrite, APathTypedAfterAnUnusableCommandLineImageIsWritten) {
    TMainForm& form = Start(Device(), {"nomessages", fixture_.Dir.File("imgae.eraw")});
    Identify(form);
    const auto payload = Payload(5000, 15);
    UseImage(form, "TAVI-2.19", payload);

    form.btnLoadClick();

    ASSERT_NE(fixture_.Form().Model().WriteFirmware, nullptr) << FromQt(form.lblMessage->text());
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_EQ(FromQt(form.lblMessage->text()), "Прошивка завершена успешно");
    EXPECT_TRUE(DeviceHolds(payload));
}

// The open dialog's loop runs on: a job started meanwhile ("autowrite") keeps its image, and the
// file chosen is not taken under it.
TEST_F(WindowWrite, AFileChosenWhileAJobStartedIsNotTakenUnderIt) {
    TMainForm& form = Start(Device());
    Identify(form);
    const auto payload = Payload(40000, 16);
    UseImage(form, "TAVI-2.19", payload);
    fixture_.Dir.Write("other.eraw",
                       BuildContainer("TAVI-2.20", std::nullopt, Payload(500, 17)).Bytes);
    fixture_.Dialogs.FileAnswers.push_back(ToQt(fixture_.Dir.File("other.eraw")));
    fixture_.Dialogs.WhileFileDialogShown = [&form] { form.btnLoadClick(); };

    form.btnFwOpenClick();

    EXPECT_EQ(FromQt(form.lblFileVer->text()), "TAVI-2.19");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Идёт прошивка: образ можно сменить после её окончания"});
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_TRUE(DeviceHolds(payload));
}

// Closing under a job waits for the job: the operator is told, the window closes when it ends.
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

// The window destroyed under a job (the program ending without a close): the job is stopped and
// waited for; nothing of the window is used after it is gone.
std::vector<HistoryRow> HistoryRows(const FormFixture& fixture);

TEST_F(WindowWrite, DestroyingTheWindowUnderAJobStopsIt) {
    TMainForm& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(60000, 11));
    ASSERT_NO_FATAL_FAILURE(StartAHeldJob(form));
    fixture_.Finish();
    // Stopped and waited for before the window went: its row ends as the window's end says.
    const std::vector<HistoryRow> rows = HistoryRows(fixture_);
    ASSERT_EQ(rows.size(), 1U);
    ASSERT_TRUE(rows[0].End.has_value());
    EXPECT_NE(rows[0].End->Message.find("окно программы закрыто"), std::string::npos)
        << rows[0].End->Message;
}

// The window's history file, beside it (the test folder is writable, as a portable copy's is).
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

TEST_F(WindowWrite, AJobLeavesOneCompleteHistoryRow) {
    SimDeviceConfig device = Device();
    device.Port = "A3";
    TMainForm& form = Start(device);
    EXPECT_EQ(fixture_.StartLog,
              "История прошивок: " + fixture_.Dir.File("korvalin-history.sqlite"));
    Identify(form);
    const auto payload = Payload(30000, 21);
    UseImage(form, "TAVI-2.19", payload);
    const auto container = BuildContainer("TAVI-2.19", "09.10.2012 18:02:35", payload).Bytes;
    fixture_.Click("btnLoad");
    ASSERT_TRUE(WaitForTheJob());
    ASSERT_TRUE(DeviceHolds(payload));

    const std::vector<HistoryRow> rows = HistoryRows(fixture_);
    ASSERT_EQ(rows.size(), 1u);
    const JobStartRow& start = rows[0].Start;
    EXPECT_EQ(start.Source, "window");
    EXPECT_FALSE(start.Station.empty());
    EXPECT_FALSE(start.ProgramVersion.empty());
    EXPECT_EQ(start.Serial, kSerial);
    EXPECT_EQ(start.Slot, "A3");  // where the chosen device sits
    EXPECT_EQ(start.DeviceFirmware, "TAVI-2.18");
    EXPECT_EQ(start.BootLoader, "TAVI-1.7");
    EXPECT_EQ(start.PartId, form.Model().Identity.LoaderVersion.PartId);
    EXPECT_FALSE(start.SectorMap.empty());
    EXPECT_EQ(start.ImageLabel, "TAVI-2.19");
    EXPECT_EQ(start.ImageDate, "09.10.2012 18:02:35");
    EXPECT_EQ(start.ImageLength, payload.size());
    EXPECT_EQ(start.ImageChecksum, container[4] | (container[5] << 8));
    ScratchFolder scratch;
    EXPECT_EQ(start.PayloadSha256, Sha256sumOf(scratch, payload.data(), payload.size()));
    ASSERT_TRUE(rows[0].End.has_value());
    const JobEndRow& end = *rows[0].End;
    EXPECT_EQ(end.Result, "written");
    EXPECT_EQ(end.Message, "Прошивка завершена успешно");
    EXPECT_EQ(end.LastStatus, 128);  // the boot loader's "done"
    EXPECT_GT(end.BlocksWritten, 0u);
    EXPECT_EQ(end.Retries, 0u);
    EXPECT_GE(end.FinishedAt, start.StartedAt);
    EXPECT_GT(end.Seconds, 0.0);
}

// In English the job's log, its outcome and the history's message are what the operator saw.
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

TEST_F(WindowWrite, ARefusalIsAHistoryRow) {
    TMainForm& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(483329, 22));
    form.btnLoadClick();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Прошивка больше памяти прибора"});
    const std::vector<HistoryRow> rows = HistoryRows(fixture_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Start.ImageLength, 483329u);
    EXPECT_EQ(rows[0].Start.Slot, "");  // a device whose slot the bridge does not know
    ASSERT_TRUE(rows[0].End.has_value());
    EXPECT_EQ(rows[0].End->Result, "refused");
    EXPECT_EQ(rows[0].End->Message, "Прошивка больше памяти прибора");
}

TEST_F(WindowWrite, AJobEndedByTheWindowGoingIsInterrupted) {
    TMainForm& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(60000, 23));
    ASSERT_NO_FATAL_FAILURE(StartAHeldJob(form));
    fixture_.Finish();
    const std::vector<HistoryRow> rows = HistoryRows(fixture_);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].End.has_value());
    EXPECT_EQ(rows[0].End->Result, "interrupted");
}

// A history that cannot be used says so once, at start, and every job is written as before.
TEST_F(WindowWrite, AnUnusableHistorySaysSoOnceAndJobsGoOn) {
    for (const bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "corrupt file" : "read-only folder");
        TearDown();
        fixture_.Dialogs.Messages.clear();
        ScratchFolder scratch;
        std::string path;
        if (corrupt) {
            path = scratch.File("korvalin-history.sqlite");
            fixture_.Dir.Write("corrupt.bin", std::string(4096, 'Z'));
            std::filesystem::copy_file(fixture_.Dir.File("corrupt.bin"), path);
        } else {
            path = ReadOnlyFolder(scratch) + "/korvalin-history-window-test.sqlite";
        }
        ::setenv("KORVALIN_HISTORY", path.c_str(), 1);
        TMainForm& form = Start(Device());
        ::unsetenv("KORVALIN_HISTORY");
        Identify(form);
        UseImage(form, "TAVI-2.19", Payload(3000, 24));
        for (int job = 0; job < 2; ++job) {
            form.btnLoadClick();
            ASSERT_TRUE(WaitForTheJob());
        }
        EXPECT_EQ(Messages(), std::vector<std::string>(2, "Прошивка завершена успешно"));
        const std::string log = fixture_.StartLog + FromQt(form.logMemo->toPlainText());
        EXPECT_EQ(CountOf(log, "История прошивок"), 2u) << log;  // where it is, and the fault
        EXPECT_EQ(CountOf(log, corrupt ? "повреждён" : "не записывается"), 1u) << log;
    }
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
