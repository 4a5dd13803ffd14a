// The device search as the window shows it: the enumeration's log lines and labels, and the
// identification's outcomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/form/form_fixture.h"

namespace korvalin::test {
namespace {

// Drives the device search from the listing to the identification through a real MainFormModel on
// a scripted host and bridge, and compares the log, labels, write button and message boxes with
// what is expected. Two tables cover the outcomes of the listing and of the matched device's
// replies; the other tests cover order, repeated searches and leftovers. A test scripts the bridge
// first, then starts the model, runs a search to its end and only then reads the state. Table rows
// get a fixture of their own, so nothing carries over between them.
struct EnumerationCase {
    const char* name;
    std::vector<FakeDevice> devices;
    std::vector<std::string> log;
    Display shown;
    const char* openCall = nullptr;  // the bridge call that opened the matched device
    BridgeStatus countStatus = BridgeStatus::Ok;
    // Keyed by the device's index in the list: {0, IoError} makes the first device's description
    // unreadable.
    std::map<uint32_t, BridgeStatus> descriptionStatus = {};
};

// The repeat counts come from retries: a listed device whose description cannot be read or does
// not match is tried 20 times before the search moves on. With the match listed second that gives
// 20 lines for index 0 and one for index 1, hence 21. Serial "00123" is shown as 123, while
// "A0123" is logged as 0, shown as no value, and leaves the write button disabled although the
// loader answered.
TEST(DeviceSearch, TheEnumerationLogsAndShowsWhatItFound) {
    const EnumerationCase cases[] = {
        {"no device", {}, {"FT_ListDevices = 0", kNotFound}, kNothingShown},
        {"the list fails",
         {{"Velmorant", "00123"}},
         {"FT_ListDevices failed", kNotFound},
         kNothingShown,
         nullptr,
         BridgeStatus::IoError},
        {"a description that cannot be read",
         {{"Velmorant", "00123"}},
         Join({Repeat({"FT_ListDevices(0) failed with 4"}, 20), {kNotFound}}),
         kNothingShown,
         nullptr,
         BridgeStatus::Ok,
         {{0, BridgeStatus::IoError}}},
        {"another description",
         {{"Other device", "00123"}},
         Join({Repeat({kFoundDev}, 20), {kNotFound}}),
         kNothingShown},
        {"the description followed by more text",
         {{"Velmorant 2", "00123"}},
         Join({Repeat({kFoundDev}, 20), {kNotFound}}),
         kNothingShown},
        {"a matching device",
         {{"Velmorant", "00123"}},
         Join({{kFoundDev, kNewDevice}, Identified("123", "TAVI-2.18", "BOOT-1.15lx")}),
         {"123", "TAVI-2.18", "BOOT-1.15lx", true},
         "open 0"},
        {"a serial number beginning with a letter",
         {{"Velmorant", "A0123"}},
         Join({{kFoundDev, kNewDevice}, Identified("0", "TAVI-2.18", "BOOT-1.15lx")}),
         {kNoValue, "TAVI-2.18", "BOOT-1.15lx", false},
         "open 0"},
        {"the matching device listed second",
         {{"Other device", "00001"}, {"Velmorant", "00456"}},
         Join({Repeat({kFoundDev}, 21),
               {kNewDevice},
               Identified("456", "TAVI-2.18", "BOOT-1.15lx")}),
         {"456", "TAVI-2.18", "BOOT-1.15lx", true},
         "open 1"},
    };
    for (const EnumerationCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormModelFixture fixture;
        fixture.Bridge.Devices = c.devices;
        fixture.Bridge.CountStatus = c.countStatus;
        fixture.Bridge.DescriptionStatus = c.descriptionStatus;
        AnswerAs(fixture.Bridge, {});
        MainFormModel& form = fixture.Start();

        // Calls the timer's handler directly, so no real time passes, and waits until the search
        // has ended; reading the log earlier could see only part of it.
        fixture.SearchByTimer();

        EXPECT_EQ(form.State().Log, c.log);
        EXPECT_EQ(Shown(form.State()), c.shown);
        EXPECT_FALSE(form.DeviceHandle().IsOpen());
        // Start leaves the timer armed, so finding it unarmed here shows that the tick and its
        // search left no further search pending.
        EXPECT_FALSE(fixture.Host.TimerArmed) << "the timer fires once per arming";
        const std::vector<std::string> calls = fixture.Bridge.Calls();
        // The first open tells which list index was matched: "open 1" when the device stands
        // second.
        const auto opened = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.starts_with("open");
        });
        // A row with a null openCall expects no open at all, because both sides then become the
        // empty string.
        EXPECT_EQ(opened == calls.end() ? std::string() : *opened,
                  c.openCall != nullptr ? c.openCall : "");
        EXPECT_TRUE(fixture.Host.Messages.empty());
    }
}

// The first search must have filled the labels, or the second could not prove that it resets them;
// hence the ASSERT before the list is emptied.
TEST(DeviceSearch, ADeviceThatIsGoneAtTheNextSearchIsNoLongerShown) {
    FormModelFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    MainFormModel& form = fixture.StartQuiet();
    fixture.SearchNow();
    ASSERT_EQ(Shown(form.State()), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));

    fixture.Bridge.Devices.clear();
    // Empties the log so that the comparison below sees the second search's lines alone.
    form.btnClearLogClick();
    fixture.SearchNow();

    EXPECT_EQ(form.State().Log, (std::vector<std::string>{"FT_ListDevices = 0", kNotFound}));
    EXPECT_EQ(Shown(form.State()), kNothingShown);
    // The records keep the last identification's values.
    EXPECT_EQ(FormatVersion(form.Identity.DeviceVersion), "TAVI-2.18");
}

// The parts of a message box that the tables check. The defaulted comparison lets whole lists be
// compared, so a missing, extra or reordered box fails the test.
struct Box {
    MessageIcon icon;
    std::string text;
    bool operator==(const Box&) const = default;
};

// One reply script and what the window makes of it. The fields with defaults describe a link that
// opens and accepts writes, so a row names them only when it departs from that or expects a part
// code.
struct IdentificationCase {
    const char* name;
    DeviceAnswers answers;
    std::vector<std::string> log;  // between the new device's line and the serial number's
    std::vector<Box> boxes;
    Display shown;
    // The part code expected in the model's record. 0 stands for none received, and it also makes
    // the test expect the map line that names the loader's suffix.
    uint32_t partId = 0;
    BridgeStatus openStatus = BridgeStatus::Ok;
    BridgeStatus writeStatus = BridgeStatus::Ok;
    // Handed to the bridge as its open error. It matters only when openStatus fails: a non-empty
    // reason gives one log line, an empty one gives none.
    std::string backendReason = "cannot open /dev/ttyUSB0: Permission denied";
    bool mapNamed = true;  // the log names the map a job would use (the loader answered)
};

// Expected twice in a row that uses it: as a log line and as the text of the critical box.
const std::string kLoaderSilent =
    "Загрузчик не ответил: прибор не опознан, карта секторов не выбрана. Отключите прибор и "
    "подключите заново.";

// A row's log holds only what the identification itself adds; the lines before and after it are
// the same in form for all rows and are put together in the loop. Failures still end with the
// serial number and version lines.
TEST(DeviceSearch, TheIdentificationsOutcomesAsTheWindowShowsThem) {
    // The two lines logged when the firmware-version question goes unanswered; what follows them
    // depends on the reply to the boot-loader start command.
    const std::vector<std::string> silent = {"Прибор не ответил на запрос версии прошивки.",
                                             "Отправляем команду запуска загрузчика."};
    const DeviceAnswers firmwareRunning = Answers([](DeviceAnswers& a) { a.Firmware.reset(); });
    const IdentificationCase cases[] = {
        {"the boot loader answers all three",
         {},
         {},
         {},
         {"123", "TAVI-2.18", "BOOT-1.15lx", true},
         0x26013F37},
        {"the link cannot be opened, the system says why",
         {},
         {"Не удалось открыть устройство: cannot open /dev/ttyUSB0: Permission denied"},
         {},
         {"123", kNoValue, kNoValue, false},
         0,
         BridgeStatus::DeviceNotOpened},
        {"the link cannot be opened, nothing said",
         {},
         {},
         {},
         {"123", kNoValue, kNoValue, false},
         0,
         BridgeStatus::DeviceNotOpened,
         BridgeStatus::Ok,
         ""},
        {"the request cannot be sent",
         {},
         {},
         {},
         {"123", kNoValue, kNoValue, false},
         0,
         BridgeStatus::Ok,
         BridgeStatus::IoError},
        {"device and firmware silent",
         firmwareRunning,
         Repeat(Join({silent, {"Прибор не отвечает."}}), 20),
         {},
         {"123", kNoValue, kNoValue, false}},
        {"the firmware answers STARTED",
         Answers([](DeviceAnswers& a) {
             // Without a version reply the identification goes on to the start command, so Start
             // decides the outcome.
             a.Firmware.reset();
             a.Start = TextBytes("STARTED\r\n");
         }),
         Join({silent, {"Загрузчик запущен. Перегрузите прибор."}}),
         {{MessageIcon::Information, "Отключите прибор и подключите заново."}},
         {"123", kNoValue, kNoValue, false}},
        {"the firmware answers START ERROR",
         Answers([](DeviceAnswers& a) {
             a.Firmware.reset();
             // A refused start is both quoted in the log and reported in a critical box.
             a.Start = TextBytes("START ERROR");
         }),
         Join({silent, {"Неизвестный ответ прибора: START ERROR"}}),
         {{MessageIcon::Critical, "Ошибка запуска загрузчика"}},
         {"123", kNoValue, kNoValue, false}},
        {"the firmware answers something else",
         Answers([](DeviceAnswers& a) {
             a.Firmware.reset();
             // An unknown text is quoted in the log like the refusal, but raises no box.
             a.Start = TextBytes("HELLO");
         }),
         Join({silent, {"Неизвестный ответ прибора: HELLO"}}),
         {},
         {"123", kNoValue, kNoValue, false}},
        {"the firmware-version reply breaks the rule",
         Answers([](DeviceAnswers& a) { a.Firmware = Reply(stProtected, TextBytes("TAVI-2.18")); }),
         {},
         {},
         {"123", kNoValue, kNoValue, false}},
        // Only an answer chooses a map: a loader question never answered leaves the device shown
        // but not identified, and it cannot be written.
        {"the loader-version exchange fails",
         Answers([](DeviceAnswers& a) { a.Loader.reset(); }),
         {kLoaderSilent},
         {{MessageIcon::Critical, kLoaderSilent}},
         {"123", "TAVI-2.18", kNoValue, false}},
        {"the part-number exchange fails",
         Answers([](DeviceAnswers& a) { a.PartId.reset(); }),
         {kLoaderSilent},
         {{MessageIcon::Critical, kLoaderSilent}},
         {"123", "TAVI-2.18", "BOOT-1.15lx", false},
         0,
         BridgeStatus::Ok,
         BridgeStatus::Ok,
         "",
         false},
        // A boot loader that does not know the part-code question has no code: its suffix chooses.
        {"the boot loader does not know the part-number question",
         Answers([](DeviceAnswers& a) { a.PartId = Reply(stUnknownCommand); }),
         {},
         {},
         {"123", "TAVI-2.18", "BOOT-1.15lx", true}},
    };
    for (const IdentificationCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormModelFixture fixture;
        fixture.Bridge.Devices = {{"Velmorant", "00123"}};
        fixture.Bridge.OpenStatus = c.openStatus;
        fixture.Bridge.WriteStatus = c.writeStatus;
        fixture.Bridge.OpenError = c.backendReason;
        AnswerAs(fixture.Bridge, c.answers);
        MainFormModel& form = fixture.StartQuiet();

        fixture.SearchNow();

        // A label without a version shows kNoValue, whereas the log prints an empty version
        // formatted as text, so the expected label has to be translated for the log.
        const auto shownVersion = [](const std::string& text) {
            return text == kNoValue ? kEmptyVersion : text;
        };
        // A loader that gave no part code has its map chosen by its suffix, and the log says so.
        const std::string map =
            c.partId != 0
                ? kMapByPart
                : "Карта секторов SectorMap28: по суффиксу загрузчика \"lx\", код процессора не "
                  "получен";
        // Identified leaves out the map line when the loader's version is the empty one. A request
        // that could not be sent thus expects three lines, an answered loader four.
        std::vector<std::string> identified =
            Identified("123", shownVersion(c.shown.DevVer), shownVersion(c.shown.LoaderVer), map);
        // Needed only where the loader gave its version but no map was chosen. For a loader
        // without a version there is no map line, and the pop would remove the loader's version
        // line instead.
        if (!c.mapNamed) {
            identified.pop_back();
        }
        EXPECT_EQ(form.State().Log, Join({{kFoundDev, kNewDevice}, c.log, identified}));
        std::vector<Box> boxes;
        for (const ScriptedHost::Message& message : fixture.Host.Messages) {
            boxes.push_back({message.Icon, message.Text});
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(Shown(form.State()), c.shown);
        EXPECT_EQ(form.Identity.LoaderVersion.PartId, c.partId);
        // The link is closed again whatever the outcome, failed opens and unanswered questions
        // included.
        EXPECT_FALSE(form.DeviceHandle().IsOpen());
    }
}

// The operator reads the identification's box while the search's last queued steps run, as they
// do in a real box's loop; closing it leaves a window that shows the device and searches again.
TEST(DeviceSearch, TheSearchEndsWhileItsBoxIsOpenAndTheWindowGoesOn) {
    const struct {
        const char* name;
        const char* reply;
        const char* box;
    } cases[] = {
        {"the boot loader started", "STARTED\r\n", "Отключите прибор и подключите заново."},
        {"the boot loader did not start", "START ERROR", "Ошибка запуска загрузчика"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormModelFixture fixture;
        fixture.Bridge.Devices = {{"Velmorant", "00123"}};
        AnswerAs(fixture.Bridge, Answers([&c](DeviceAnswers& a) {
                     a.Firmware.reset();
                     a.Start = TextBytes(c.reply);
                 }));
        MainFormModel& form = fixture.StartQuiet();
        // Stays false if the box is never shown or the search does not end while it is open.
        bool endedUnderTheBox = false;
        // Runs the host's queue from inside the box, as a nested event loop would, until the
        // search is over. The model must therefore bear having its search finished before the box
        // call returns.
        fixture.Host.WhileMessageShown = [&fixture, &form, &endedUnderTheBox] {
            endedUnderTheBox = fixture.Host.RunUntil([&form] { return !form.SearchUnderWay(); });
        };

        fixture.SearchNow();

        ASSERT_EQ(fixture.Host.Messages.size(), 1U);
        EXPECT_EQ(fixture.Host.Messages.front().Text, c.box);
        EXPECT_TRUE(endedUnderTheBox);
        EXPECT_EQ(Shown(form.State()), (Display{"123", kNoValue, kNoValue, false}));

        // Replugged in its boot loader: the next search finds it writable.
        fixture.Host.WhileMessageShown = nullptr;
        // The default answers stand for the boot loader. The same model searches again, which
        // shows that the nested finish left it able to start a new search.
        AnswerAs(fixture.Bridge, {});
        fixture.SearchNow();
        EXPECT_EQ(Shown(form.State()), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
    }
}

// The boot-loader start refused: the box comes first, then the log line that quotes the firmware,
// in the order the identification says them.
TEST(DeviceSearch, TheStartErrorsBoxComesBeforeTheLineQuotingTheFirmware) {
    FormModelFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, Answers([](DeviceAnswers& a) {
                 a.Firmware.reset();
                 a.Start = TextBytes("START ERROR");
             }));
    MainFormModel& form = fixture.StartQuiet();
    std::vector<std::string> logWhileShown;
    // Copies the log at the moment the box is up; reading it after the search could not tell which
    // came first.
    fixture.Host.WhileMessageShown = [&] { logWhileShown = form.State().Log; };

    fixture.SearchNow();

    ASSERT_EQ(fixture.Host.Messages.size(), 1u);
    EXPECT_EQ(fixture.Host.Messages[0].Text, "Ошибка запуска загрузчика");
    const std::string quoted = "Неизвестный ответ прибора: START ERROR";
    EXPECT_EQ(std::count(logWhileShown.begin(), logWhileShown.end(), quoted), 0);
    // Stops the test on an empty copy, since back() on an empty vector is undefined.
    ASSERT_FALSE(logWhileShown.empty());
    EXPECT_EQ(logWhileShown.back(), "Отправляем команду запуска загрузчика.");
    const std::vector<std::string> log = form.State().Log;
    // Found once afterwards and not at all in the copy, so the line was added after the box
    // appeared.
    EXPECT_EQ(std::count(log.begin(), log.end(), quoted), 1);
}

// Only what the identification's own open met is logged, not an earlier failure.
TEST(DeviceSearch, AnOpenThatFailedBeforeTheIdentificationIsNotLoggedWithIt) {
    FormModelFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    fixture.Bridge.OpenStatus = BridgeStatus::DeviceNotOpened;
    fixture.Bridge.OpenError = "cannot open /dev/ttyUSB0: Permission denied";
    AnswerAs(fixture.Bridge, {});
    MainFormModel& form = fixture.StartQuiet();
    // Leaves a failed open behind on the very handle that the identification will use.
    ASSERT_FALSE(form.DeviceHandle().OpenDevice());  // say, a write command's open
    // Only the status is restored. The bridge's OpenError text stays set, so a search that logged
    // it regardless of its own open would add a line and fail the comparison below.
    fixture.Bridge.OpenStatus = BridgeStatus::Ok;

    form.FindDevice();
    fixture.SettleSearch();

    EXPECT_EQ(form.State().Log,
              Join({{kFoundDev, kNewDevice}, Identified("123", "TAVI-2.18", "BOOT-1.15lx")}));
}

}  // namespace
}  // namespace korvalin::test
