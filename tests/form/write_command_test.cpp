// The write command on a simulated bench: the rules before a job, the job's start and completion
// with the operator's message, its log and progress, "autowrite", a device gone under a job,
// destroying the window under a job, and the job history.
#include <gtest/gtest.h>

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
#include "sim/fault_script.h"
#include "tests/form/form_fixture.h"
#include "tests/form/held_bridge.h"
#include "tests/history/history_fixture.h"

namespace korvalin::test {
namespace {

constexpr const char* kSerial = "00123";
constexpr uint32_t kFirstWritable = 0xA000;  // LPC1768
// What a held job has sent before it is held: over two of its 4 KB sectors, so its bar has moved.
constexpr uint64_t kHeldAfterBytes = 12 * 1024;

std::vector<std::string> Lines(const MainFormState& state) {
    std::vector<std::string> lines;
    for (const std::string& line : state.Log) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The lines as one text, each ended by a line break.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    return text;
}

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
    MainFormModel& Start(SimDeviceConfig device, std::vector<std::string> arguments = {}) {
        device.Serial = kSerial;
        std::string error;
        EXPECT_TRUE(bench_.Load({device}, &error)) << error;
        fixture_.OtherBackend = &held_;
        MainFormModel& form = fixture_.Start(std::move(arguments));
        fixture_.Host.StopSearchTimer();
        return form;
    }
    void Identify(MainFormModel& /*form*/) { fixture_.SearchByTimer(); }
    // Writes a container with this label and payload and names it in the file box.
    void UseImage(MainFormModel& form, const std::string& label,
                  const std::vector<uint8_t>& payload) {
        const BuildResult container = BuildContainer(label, "09.10.2012 18:02:35", payload);
        ASSERT_EQ(container.Fault, BuildFault::None);
        fixture_.Dir.Write("image.eraw", container.Bytes);
        form.edFWFileChange(fixture_.Dir.File("image.eraw"));
    }
    // Starts a job that writes part of the image and is then held in an exchange with its bar
    // moved: it cannot end on its own until the test lets it go or the link closes under it.
    void StartAHeldJob(MainFormModel& form) {
        held_.Held().HoldAfter(kHeldAfterBytes);
        form.btnLoadClick();
        ASSERT_NE(fixture_.Model().WriteFirmware, nullptr);
        ASSERT_TRUE(
            ProcessUntil([&] { return held_.Held().HoldsAJob() && form.State().Progress > 0; }));
    }
    // Works off the window's posted work until done() holds; false when a generous guard ran out
    // first (a hung job fails the test instead of hanging it).
    bool ProcessUntil(const std::function<bool()>& done) { return fixture_.Host.RunUntil(done); }
    bool WaitForTheJob() {
        return ProcessUntil([this] { return fixture_.Model().WriteFirmware == nullptr; });
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& m : fixture_.Host.Messages) {
            texts.push_back(m.Text);
        }
        return texts;
    }
    // A job that wrote the whole image, as the window shows it with the log shown: the success
    // message, the full bar, the log from the job's first line to its last.
    void ExpectAWrittenJob(const MainFormModel& form, const std::vector<uint8_t>& payload) {
        EXPECT_EQ(Messages(), std::vector<std::string>{"Прошивка завершена успешно"});
        EXPECT_TRUE(DeviceHolds(payload));
        EXPECT_EQ(form.State().Progress, 100);
        const auto lines = Lines(form.State());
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

    FormModelFixture fixture_;
    SimulatedBackend backend_{fixture_.Clock};  // the window watches its plugs and unplugs
    SimBench& bench_ = backend_.Bench();
    HeldBackend held_{backend_};  // the window's bridge: the bench's, which a test may hold
};

TEST_F(WindowWrite, NothingIsLoggedWhileTheLogIsHidden) {
    MainFormModel& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(3000, 2));
    form.btnClearLogClick();
    form.btnLoadClick();
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_TRUE(Lines(form.State()).empty());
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
        fixture_.Host.Messages.clear();
        MainFormModel& form = Start(Device(c.DeviceFirmware, c.Loader));
        Identify(form);
        const auto before = bench_.ReadFlash(kSerial);
        UseImage(form, c.ImageLabel, Payload(c.ImageSize, 3));
        form.btnLoadClick();
        EXPECT_EQ(Messages(), std::vector<std::string>{c.Message});
        EXPECT_EQ(fixture_.Model().WriteFirmware, nullptr);
        EXPECT_FALSE(form.DeviceHandle().IsOpen());
        EXPECT_TRUE(form.State().FwOpenEnabled);
        EXPECT_EQ(bench_.ReadFlash(kSerial), before);
    }
}

TEST_F(WindowWrite, ABadFileIsRefused) {
    MainFormModel& form = Start(Device());
    Identify(form);
    fixture_.Dir.Write("image.eraw", std::string("not a container"));
    form.edFWFileChange(fixture_.Dir.File("image.eraw"));
    form.btnLoadClick();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Не корректный файл прошивки"});
    EXPECT_EQ(fixture_.Model().WriteFirmware, nullptr);
}

TEST_F(WindowWrite, NoDeviceToOpen) {
    MainFormModel& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(3000, 4));
    ASSERT_TRUE(bench_.Unplug(kSerial));
    form.btnLoadClick();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Не найдено поддерживаемых устройств"});
    EXPECT_EQ(fixture_.Model().WriteFirmware, nullptr);
    EXPECT_TRUE(form.State().LoadEnabled);
    EXPECT_TRUE(form.State().FwOpenEnabled);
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
        fixture_.Host.Messages.clear();
        SimDeviceConfig device = Device();
        device.Faults = ParseFaultScript(c.Faults).Script;
        device.Locked = c.Locked;
        device.Protected = c.Protected;
        MainFormModel& form = Start(device);
        Identify(form);
        UseImage(form, "TAVI-2.19", Payload(9000, 5));
        form.btnLoadClick();
        ASSERT_TRUE(WaitForTheJob());
        EXPECT_EQ(Messages(), std::vector<std::string>{c.Message});
        EXPECT_EQ(fixture_.Host.Messages.back().Icon, MessageIcon::Critical);
        EXPECT_FALSE(form.DeviceHandle().IsOpen());
        EXPECT_TRUE(form.State().LoadEnabled);
    }
}

TEST_F(WindowWrite, ASecondCommandUnderAJobOnlyDisablesTheButtons) {
    MainFormModel& form = Start(Device());
    Identify(form);
    const auto payload = Payload(20000, 6);
    UseImage(form, "TAVI-2.19", payload);
    form.btnLoadClick();
    TWriteFirmware* first = fixture_.Model().WriteFirmware;
    ASSERT_NE(first, nullptr);
    form.btnLoadClick();
    EXPECT_EQ(fixture_.Model().WriteFirmware, first);
    EXPECT_FALSE(form.State().LoadEnabled);
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_TRUE(form.State().LoadEnabled);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Прошивка завершена успешно"});
    EXPECT_TRUE(DeviceHolds(payload));
}

TEST_F(WindowWrite, AnFFBlockBeepsAndWarns) {
    MainFormModel& form = Start(Device());
    Identify(form);
    auto payload = Payload(4096, 7);
    std::fill_n(payload.begin() + 1024, 512, uint8_t{0xFF});
    UseImage(form, "TAVI-2.19", payload);
    form.btnLoadClick();
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Block contain only FF", "Прошивка завершена успешно"}));
    ASSERT_FALSE(fixture_.Host.Tones.empty());
    EXPECT_EQ(fixture_.Host.Tones.front(), (Tone{500, 50}));
    EXPECT_TRUE(DeviceHolds(payload));
}

// "autowrite": identified, then 1000 ms (on the window's clock), then the write command by
// itself; with "nomessages" the outcome is the message line.
TEST_F(WindowWrite, AutowriteWritesWithoutTheOperator) {
    const auto payload = Payload(12000, 8);
    const BuildResult container = BuildContainer("TAVI-2.19", std::nullopt, payload);
    fixture_.Dir.Write("auto.eraw", container.Bytes);
    MainFormModel& form =
        Start(Device(), {"autowrite", "nomessages", fixture_.Dir.File("auto.eraw")});
    const uint32_t before = fixture_.Clock.TickMs();
    Identify(form);
    EXPECT_GE(fixture_.Clock.TickMs() - before, 1000u);
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_TRUE(DeviceHolds(payload));
    EXPECT_FALSE(!form.State().MessageShown);
    EXPECT_EQ(form.State().Message, "Прошивка завершена успешно");
    EXPECT_TRUE(fixture_.Host.Messages.empty());
}

// The device goes under the job: the search's presence check stops the job and closes the link;
// the job's next exchange fails and the job says so.
TEST_F(WindowWrite, UnplugUnderAJob) {
    MainFormModel& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(20000, 9));
    ASSERT_NO_FATAL_FAILURE(StartAHeldJob(form));
    form.btnClearLogClick();
    ASSERT_TRUE(bench_.Unplug(kSerial));
    fixture_.SearchByTimer();
    EXPECT_FALSE(form.DeviceHandle().IsOpen());
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_EQ(Messages(), std::vector<std::string>{"Ошибка при прошивке"});
    EXPECT_EQ(Lines(form.State()).front(), "Устройство отключено");
}

// Under "nomessages" the failure of a job ended by an unplug stays on the message line through
// the searches that follow, until the next job starts.
TEST_F(WindowWrite, AJobsOutcomeStaysOnTheMessageLineUntilTheNextJob) {
    MainFormModel& form = Start(Device(), {"nomessages"});
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(20000, 9));
    ASSERT_NO_FATAL_FAILURE(StartAHeldJob(form));
    ASSERT_TRUE(bench_.Unplug(kSerial));
    Identify(form);  // the presence check stops the job
    ASSERT_TRUE(WaitForTheJob());
    held_.Held().Release();
    const std::string failed = "Ошибка при прошивке";
    EXPECT_EQ(form.State().Message, failed);

    Identify(form);  // nothing found
    EXPECT_FALSE(!form.State().MessageShown);
    EXPECT_EQ(form.State().Message, failed);
    ASSERT_TRUE(bench_.Plug(kSerial));
    Identify(form);  // found again
    ASSERT_TRUE(form.State().LoadEnabled);
    EXPECT_FALSE(!form.State().MessageShown);
    EXPECT_EQ(form.State().Message, failed);

    form.btnLoadClick();  // the next job takes the line away
    EXPECT_TRUE(!form.State().MessageShown);
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_EQ(form.State().Message, "Прошивка завершена успешно");
}

// Only the last job's outcome lasts: a message after it (here a refusal) takes its place and goes
// at the next search, as any message does.
TEST_F(WindowWrite, AMessageAfterAJobsOutcomeDoesNotLast) {
    MainFormModel& form = Start(Device(), {"nomessages"});
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(3000, 10));
    form.btnLoadClick();
    ASSERT_TRUE(WaitForTheJob());
    ASSERT_EQ(form.State().Message, "Прошивка завершена успешно");
    Identify(form);
    ASSERT_FALSE(!form.State().MessageShown) << "the outcome stays through a search";

    fixture_.Dir.Write("image.eraw", std::string("not a container"));
    form.btnLoadClick();
    EXPECT_EQ(form.State().Message, "Не корректный файл прошивки");
    Identify(form);
    EXPECT_TRUE(!form.State().MessageShown);
    EXPECT_TRUE(form.State().Message.empty());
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
        fixture_.Host.Messages.clear();
        fixture_.Dir.Write("Korvalin.ini",
                           "[common]\nLastFile=" + fixture_.Dir.File("last.eraw") + "\n");
        MainFormModel& form = Start(Device(), {"autowrite", "nomessages", c.Word});
        const auto before = bench_.ReadFlash(kSerial);
        // Said once the window is shown and its loop runs.
        EXPECT_TRUE(ProcessUntil([&] { return !form.State().Message.empty(); }));
        EXPECT_EQ(form.State().Message, c.Message);
        Identify(form);  // autowrite tries the write command
        EXPECT_EQ(fixture_.Model().WriteFirmware, nullptr);
        EXPECT_FALSE(!form.State().MessageShown);
        EXPECT_EQ(form.State().Message, c.Message);
        EXPECT_EQ(bench_.ReadFlash(kSerial), before);
        EXPECT_TRUE(fixture_.Host.Messages.empty());

        // The operator chooses an image: it is written.
        const auto chosen = Payload(5000, 13);
        const BuildResult image = BuildContainer("TAVI-2.19", std::nullopt, chosen);
        fixture_.Dir.Write("chosen.eraw", image.Bytes);
        fixture_.Host.FileAnswers.push_back(fixture_.Dir.File("chosen.eraw"));
        form.btnFwOpenClick();
        form.btnLoadClick();
        ASSERT_TRUE(WaitForTheJob());
        EXPECT_EQ(form.State().Message, "Прошивка завершена успешно");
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
    MainFormModel& form = Start(Device(), {"nomessages", fixture_.Dir.File("imgae.eraw")});
    Identify(form);
    const auto payload = Payload(5000, 15);
    UseImage(form, "TAVI-2.19", payload);

    form.btnLoadClick();

    ASSERT_NE(fixture_.Model().WriteFirmware, nullptr) << form.State().Message;
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_EQ(form.State().Message, "Прошивка завершена успешно");
    EXPECT_TRUE(DeviceHolds(payload));
}

// The open dialog's loop runs on: a job started meanwhile ("autowrite") keeps its image, and the
// file chosen is not taken under it.
TEST_F(WindowWrite, AFileChosenWhileAJobStartedIsNotTakenUnderIt) {
    MainFormModel& form = Start(Device());
    Identify(form);
    const auto payload = Payload(40000, 16);
    UseImage(form, "TAVI-2.19", payload);
    fixture_.Dir.Write("other.eraw",
                       BuildContainer("TAVI-2.20", std::nullopt, Payload(500, 17)).Bytes);
    fixture_.Host.FileAnswers.push_back(fixture_.Dir.File("other.eraw"));
    fixture_.Host.WhileFileDialogShown = [&form] { form.btnLoadClick(); };

    form.btnFwOpenClick();

    EXPECT_EQ(form.State().ImageVersion, "TAVI-2.19");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Идёт прошивка: образ можно сменить после её окончания"});
    ASSERT_TRUE(WaitForTheJob());
    EXPECT_TRUE(DeviceHolds(payload));
}

// Closing under a job waits for the job: the operator is told, the window closes when it ends.
// The window destroyed under a job (the program ending without a close): the job is stopped and
// waited for; nothing of the window is used after it is gone.
std::vector<HistoryRow> HistoryRows(const FormModelFixture& fixture);

TEST_F(WindowWrite, DestroyingTheWindowUnderAJobStopsIt) {
    MainFormModel& form = Start(Device());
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
std::vector<HistoryRow> HistoryRows(const FormModelFixture& fixture) {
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
    MainFormModel& form = Start(device);
    EXPECT_EQ(fixture_.StartLog,
              std::vector<std::string>{"История прошивок: " +
                                       fixture_.Dir.File("korvalin-history.sqlite")});
    Identify(form);
    const auto payload = Payload(30000, 21);
    UseImage(form, "TAVI-2.19", payload);
    const auto container = BuildContainer("TAVI-2.19", "09.10.2012 18:02:35", payload).Bytes;
    form.btnLoadClick();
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
    EXPECT_EQ(start.PartId, form.Identity.LoaderVersion.PartId);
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
TEST_F(WindowWrite, ARefusalIsAHistoryRow) {
    MainFormModel& form = Start(Device());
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
    MainFormModel& form = Start(Device());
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
        fixture_.Host.Messages.clear();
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
        MainFormModel& form = Start(Device());
        ::unsetenv("KORVALIN_HISTORY");
        Identify(form);
        UseImage(form, "TAVI-2.19", Payload(3000, 24));
        for (int job = 0; job < 2; ++job) {
            form.btnLoadClick();
            ASSERT_TRUE(WaitForTheJob());
        }
        EXPECT_EQ(Messages(), std::vector<std::string>(2, "Прошивка завершена успешно"));
        const std::string log = Joined(fixture_.StartLog) + Joined(form.State().Log);
        EXPECT_EQ(CountOf(log, "История прошивок"), 2u) << log;  // where it is, and the fault
        EXPECT_EQ(CountOf(log, corrupt ? "повреждён" : "не записывается"), 1u) << log;
    }
}

}  // namespace
}  // namespace korvalin::test
