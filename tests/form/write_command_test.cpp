// The write command on a simulated bench: the rules before a job, the job's start and completion
// with the operator's message, its log and progress, "autowrite", a device gone under a job,
// and a window whose build records no jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "flash/write_firmware.h"
#include "sim/fault_script.h"
#include "tests/form/window_write.h"

namespace korvalin::test {
namespace {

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

// A build without the history: the window says once that jobs are not recorded, and writes go on.
TEST_F(WindowWrite, WithoutAHistoryTheLogSaysSoOnceAndJobsGoOn) {
    MainFormModel& form = Start(Device());
    const std::string notRecorded =
        "История прошивок не записывается: история прошивок не входит в эту сборку";
    EXPECT_EQ(fixture_.StartLog, std::vector<std::string>{notRecorded});
    Identify(form);
    const auto payload = Payload(3000, 25);
    UseImage(form, "TAVI-2.19", payload);
    for (int job = 0; job < 2; ++job) {
        form.btnLoadClick();
        ASSERT_TRUE(WaitForTheJob());
    }
    EXPECT_EQ(Messages(), std::vector<std::string>(2, "Прошивка завершена успешно"));
    EXPECT_TRUE(DeviceHolds(payload));
    EXPECT_EQ(Joined(form.State().Log).find("История прошивок"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(fixture_.Dir.File("korvalin-history.sqlite")));
}

}  // namespace
}  // namespace korvalin::test
