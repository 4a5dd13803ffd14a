// The device search as the window shows it: the enumeration's log lines and labels, the
// identification's failures, the presence check, device-change events, the busy guard and
// "autowrite".
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/app/boot_loader_replies.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

// Puts the window in front of a scripted bridge and compares what a search leaves in the log, the
// labels, btnLoad and the message boxes. A test first sets the bridge's devices, statuses and
// answers, then starts the window, triggers a search and lets it settle before it looks. The
// search enumerates devices, opens the one whose description matches, asks for the firmware
// version, loader version and part code, and closes the link again. FindDeviceBusy is shared by
// all searches and is not part of a fixture, so a test that sets it must clear it before it ends.
const std::string kNotFound = "Устройство не найдено";
const std::string kFoundDev = "found dev Velmorant";
const std::string kNewDevice = "Подключено новое устройство";
const char* const kNoValue = "------";

// Builds the log of a search that tries again: 20 rounds of one line give 20 entries, 20 rounds of
// three lines give 60. Zero rounds give an empty list.
std::vector<std::string> Repeat(const std::vector<std::string>& lines, int times) {
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i) {
        all.insert(all.end(), lines.begin(), lines.end());
    }
    return all;
}

// Sets groups of expected lines one behind the other in the order given. An empty group adds
// nothing, so a case without extra lines can pass {}.
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// What the log prints for a version that was not read. The labels show kNoValue for the same
// state, so expectations for the log and for the labels must not be mixed.
const std::string kEmptyVersion = FormatVersion(TFirmwareVersion{});
// The map line of a loader that reported the LPC1768's part code.
const std::string kMapByPart = "Карта секторов SectorMap30: по коду процессора 0x26013F37";

// The lines after an identification: three, and the map's when the loader answered.
std::vector<std::string> Identified(const std::string& serial, const std::string& firmware,
                                    const std::string& loader,
                                    const std::string& map = kMapByPart) {
    std::vector<std::string> lines = {"Серийный номер " + serial, "Версия прошивки " + firmware,
                                      "Версия загрузчика " + loader};
    // Without a loader version no map line is logged, so map is ignored here and a caller may pass
    // either text.
    if (loader != kEmptyVersion) {
        lines.push_back(map);
    }
    return lines;
}

// The defaulted comparison covers all four members, so one EXPECT_EQ checks labels and button
// together. The button needs its own member: with the serial number "A0123" both versions are
// shown and it is still disabled.
struct Display {
    std::string Serial;
    std::string DevVer;
    std::string LoaderVer;
    bool LoadEnabled;
    bool operator==(const Display&) const = default;
};

// GoogleTest finds this overload through the namespace of Display and uses it in failure messages,
// so it has to stay in the same namespace as the struct. Without it a mismatch would be printed as
// raw bytes.
void PrintTo(const Display& d, std::ostream* out) {
    *out << d.Serial << " / " << d.DevVer << " / " << d.LoaderVer
         << (d.LoadEnabled ? " / enabled" : " / disabled");
}

Display Shown(const TMainForm& form) {
    return {FromQt(form.lblSerial->text()), FromQt(form.lblDevVer->text()),
            FromQt(form.lblLoaderVer->text()), form.btnLoad->isEnabled()};
}

// The labels and button both before a first result and after a search that found no device.
const Display kNothingShown{kNoValue, kNoValue, kNoValue, false};

// A started window whose start-up search has not run yet.
TMainForm& StartQuiet(FormFixture& fixture, std::vector<std::string> arguments = {}) {
    TMainForm& form = fixture.Start(std::move(arguments));
    // Start leaves the timer armed. Stopping it keeps the start-up search from mixing its lines
    // with those of the search a test triggers, and lets a later isActive() show that something
    // armed the timer again.
    form.FindDevTimer->stop();
    return form;
}

// One scripted list of devices and what the search must make of it. The members from openCall on
// have defaults, so a row gives them only where it needs them. A null openCall means that no
// device may be opened; descriptionStatus is keyed by the device's index in the list.
struct EnumerationCase {
    const char* name;
    std::vector<FakeDevice> devices;
    std::vector<std::string> log;
    Display shown;
    const char* openCall = nullptr;  // the bridge call that opened the matched device
    BridgeStatus countStatus = BridgeStatus::Ok;
    std::map<uint32_t, BridgeStatus> descriptionStatus = {};
};

TEST(DeviceSearch, TheEnumerationLogsAndShowsWhatItFound) {
    // A device whose description cannot be read or does not match is tried 20 times before the
    // search moves on. With the match in second place, index 0 gives 20 lines and index 1 one
    // more, hence the 21. The line carries the description searched for, not the one read, so
    // "Other device" is logged as "found dev Velmorant" too. Here the description must match in
    // full: "Velmorant 2" is refused.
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
        FormFixture fixture;
        fixture.Bridge.Devices = c.devices;
        fixture.Bridge.CountStatus = c.countStatus;
        fixture.Bridge.DescriptionStatus = c.descriptionStatus;
        AnswerAs(fixture.Bridge, {});
        // Start and not StartQuiet: the start-up timer stays armed for SearchByTimer, and the
        // check below shows that it does not arm itself again.
        TMainForm& form = fixture.Start();

        SearchByTimer(form);

        EXPECT_EQ(LogLines(form), c.log);
        // The serial number is shown as a number: "00123" becomes 123. "A0123" gives 0, which the
        // log prints as it is but the label shows as kNoValue.
        EXPECT_EQ(Shown(form), c.shown);
        EXPECT_FALSE(form.DeviceHandle().IsOpen());
        EXPECT_FALSE(form.FindDevTimer->isActive()) << "the timer fires once per arming";
        const std::vector<std::string> calls = fixture.Bridge.Calls();
        // The first opening call names the index that was chosen, "open 1" when the match is
        // listed second. If there was none, the empty string stands for it and equals the text
        // used for a null openCall.
        const auto opened = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.starts_with("open");
        });
        EXPECT_EQ(opened == calls.end() ? std::string() : *opened,
                  c.openCall != nullptr ? c.openCall : "");
        EXPECT_TRUE(fixture.Dialogs.Messages.empty());
    }
}

TEST(DeviceSearch, ADeviceThatIsGoneAtTheNextSearchIsNoLongerShown) {
    FormFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    TMainForm& form = StartQuiet(fixture);
    SearchNow(form);
    ASSERT_EQ(Shown(form), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));

    fixture.Bridge.Devices.clear();
    // Empties the log so that the comparison below sees the second search's lines only.
    form.btnClearLogClick();
    SearchNow(form);

    EXPECT_EQ(LogLines(form), (std::vector<std::string>{"FT_ListDevices = 0", kNotFound}));
    EXPECT_EQ(Shown(form), kNothingShown);
    // The records keep the last identification's values.
    EXPECT_EQ(FormatVersion(form.DeviceVersion), "TAVI-2.18");
}

// What is compared of a message box. The title is the same for each box and is checked apart from
// it.
struct Box {
    QMessageBox::Icon icon;
    std::string text;
    bool operator==(const Box&) const = default;
};

// The device's answers and bridge statuses for one identification, with the outcome expected. A
// partId of 0 means that no part code was read; it also selects which map line the log must hold.
// backendReason is set on the bridge in each row, but only a failed open may bring it into the
// log.
struct IdentificationCase {
    const char* name;
    DeviceAnswers answers;
    std::vector<std::string> log;  // between the new device's line and the serial number's
    std::vector<Box> boxes;
    Display shown;
    uint32_t partId = 0;
    BridgeStatus openStatus = BridgeStatus::Ok;
    BridgeStatus writeStatus = BridgeStatus::Ok;
    std::string backendReason = "cannot open /dev/ttyUSB0: Permission denied";
};

// Lets a row state only how it differs from the default answers: a.Loader.reset(), for example,
// leaves the loader-version request unanswered and the rest as it was.
DeviceAnswers Answers(std::function<void(DeviceAnswers&)> change) {
    DeviceAnswers answers;
    change(answers);
    return answers;
}

TEST(DeviceSearch, TheIdentificationsOutcomesAsTheWindowShowsThem) {
    const std::vector<std::string> silent = {"Прибор не ответил на запрос версии прошивки.",
                                             "Отправляем команду запуска загрузчика."};
    // Only the firmware version is taken away. The default answers hold no reply to the start
    // command either, so this device is silent throughout.
    const DeviceAnswers firmwareRunning = Answers([](DeviceAnswers& a) { a.Firmware.reset(); });
    // Silence and a bad reply take different ways. With no reply to the version request the start
    // command is sent, and if that is not answered either, the three lines come 20 times, 60 in
    // all; any text in return ends the rounds after the first. A reply that breaks the rule, or a
    // request that cannot be sent, brings no start command. A missing loader version or part code
    // leaves btnLoad enabled, since the serial number and the firmware version are enough for it.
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
             a.Firmware.reset();
             a.Start = TextBytes("STARTED\r\n");
         }),
         Join({silent, {"Загрузчик запущен. Перегрузите прибор."}}),
         {{QMessageBox::Information, "Отключите прибор и подключите заново."}},
         {"123", kNoValue, kNoValue, false}},
        {"the firmware answers START ERROR",
         Answers([](DeviceAnswers& a) {
             a.Firmware.reset();
             a.Start = TextBytes("START ERROR");
         }),
         Join({silent, {"Неизвестный ответ прибора: START ERROR"}}),
         {{QMessageBox::Critical, "Ошибка запуска загрузчика"}},
         {"123", kNoValue, kNoValue, false}},
        {"the firmware answers something else",
         Answers([](DeviceAnswers& a) {
             a.Firmware.reset();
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
        {"the loader-version exchange fails",
         Answers([](DeviceAnswers& a) { a.Loader.reset(); }),
         {},
         {},
         {"123", "TAVI-2.18", kNoValue, true}},
        {"the part-number exchange fails",
         Answers([](DeviceAnswers& a) { a.PartId.reset(); }),
         {},
         {},
         {"123", "TAVI-2.18", "BOOT-1.15lx", true}},
    };
    for (const IdentificationCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fixture;
        fixture.Bridge.Devices = {{"Velmorant", "00123"}};
        fixture.Bridge.OpenStatus = c.openStatus;
        fixture.Bridge.WriteStatus = c.writeStatus;
        fixture.Bridge.OpenError = c.backendReason;
        AnswerAs(fixture.Bridge, c.answers);
        TMainForm& form = StartQuiet(fixture);

        SearchNow(form);

        // Turns a label's text into the log's: "------" on a label is logged as kEmptyVersion,
        // while a version that was read looks the same in both.
        const auto shownVersion = [](const std::string& text) {
            return text == kNoValue ? kEmptyVersion : text;
        };
        // A loader that gave no part code has its map chosen by its suffix, and the log says so.
        const std::string map =
            c.partId != 0
                ? kMapByPart
                : "Карта секторов SectorMap28: по суффиксу загрузчика \"lx\", код процессора не "
                  "получен";
        // The identification's closing lines come in each row, even when the link could not be
        // opened: the serial number is known from the enumeration, and versions not read are
        // logged as empty.
        EXPECT_EQ(LogLines(form), Join({{kFoundDev, kNewDevice},
                                        c.log,
                                        Identified("123", shownVersion(c.shown.DevVer),
                                                   shownVersion(c.shown.LoaderVer), map)}));
        std::vector<Box> boxes;
        for (const ScriptedDialogs::Message& message : fixture.Dialogs.Messages) {
            EXPECT_EQ(message.Title, QStringLiteral("Korvalin"));
            boxes.push_back({message.Icon, FromQt(message.Text)});
        }
        // Compares number, order, icons and texts at once; a row with an empty list thus also
        // proves that no box was shown.
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(Shown(form), c.shown);
        EXPECT_EQ(form.LoaderVersion.PartId, c.partId);
        EXPECT_FALSE(form.DeviceHandle().IsOpen());
    }
}

TEST(DeviceSearch, EverySearchClearsAndHidesTheMessageLine) {
    FormFixture fixture;
    TMainForm& form = StartQuiet(fixture, {"nomessages"});
    // Both ways through a search must clear the line, also the one that ends at once because the
    // flag is set. Under "nomessages" ShowError writes to lblMessage, which gives each round
    // something to clear.
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "turned away" : "searching");
        form.ShowError("Ошибка запуска загрузчика");
        ASSERT_TRUE(form.lblMessage->isVisible());
        FindDeviceBusy = busy;
        SearchNow(form);
        EXPECT_FALSE(form.lblMessage->isVisible());
        EXPECT_TRUE(form.lblMessage->text().isEmpty());
    }
    // The second round left the flag set and no search under way will clear it; a later search
    // would be turned away.
    FindDeviceBusy = false;
}

TEST(DeviceSearch, ASearchWhileOneRunsIsTurnedAway) {
    FormFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    TMainForm& form = StartQuiet(fixture);
    // Set by hand to look like a search under way, without having to hold one up.
    FindDeviceBusy = true;

    SearchNow(form);

    EXPECT_EQ(LogLines(form), std::vector<std::string>{"FindDevice busy"});
    EXPECT_TRUE(fixture.Bridge.Calls().empty());
    EXPECT_EQ(Shown(form), kNothingShown);
    EXPECT_TRUE(FindDeviceBusy) << "the flag belongs to the search under way";
    // Nobody else clears it here, as the search that was turned away must leave it alone.
    FindDeviceBusy = false;
}

TEST(DeviceSearch, ASearchFromTheLoopOfAMessageBoxIsTurnedAway) {
    FormFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, Answers([](DeviceAnswers& a) {
                 a.Firmware.reset();
                 a.Start = TextBytes("STARTED");
             }));
    TMainForm& form = StartQuiet(fixture);
    // Plays the timer running out inside the box's own event loop, while the outer search still
    // waits for the box to close.
    fixture.Dialogs.WhileMessageShown = [&form] { form.FindDevTimerTimer(); };

    SearchNow(form);

    const std::vector<std::string> log = LogLines(form);
    // The lines before it are the found device, the new device, the silence and the start command,
    // at 0 to 3. So 4 is the loader's start, logged before the box opens, and 5 comes from the
    // inner search. The last line shows that the outer search then went on to its end.
    ASSERT_GE(log.size(), 6U);
    EXPECT_EQ(log[4], "Загрузчик запущен. Перегрузите прибор.");
    EXPECT_EQ(log[5], "FindDevice busy");
    EXPECT_EQ(log.back(), "Версия загрузчика " + kEmptyVersion);
    EXPECT_FALSE(FindDeviceBusy);
}

// What the second search meets while the link is open. jobRunning varies by itself because the
// link is closed for a lost device with or without a job, while the job is ended only if there is
// one.
struct PresenceCase {
    const char* name;
    std::string descriptionNow;
    BridgeStatus infoStatus;
    bool jobRunning;
    bool present;
};

TEST(DeviceSearch, WhileTheLinkIsOpenTheSearchChecksThatTheDeviceIsThere) {
    const PresenceCase cases[] = {
        {"the device answers", "Velmorant", BridgeStatus::Ok, true, true},
        {"its description only begins with ours", "Velmorant 2", BridgeStatus::Ok, true, true},
        {"the device is gone", "Velmorant", BridgeStatus::DeviceNotFound, false, false},
        {"the device is gone under a job", "Velmorant", BridgeStatus::DeviceNotFound, true, false},
        {"another description", "Other device", BridgeStatus::Ok, true, false},
    };
    for (const PresenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture fixture;
        fixture.Bridge.Devices = {{"Velmorant", "00123"}};
        AnswerAs(fixture.Bridge, {});
        TMainForm& form = StartQuiet(fixture);
        SearchNow(form);
        int terminated = 0;
        // The window learns of a job only through these hooks, so a test needs no real job; the
        // counter would also show a second, unwanted termination.
        form.JobRunning = [&c] { return c.jobRunning; };
        form.TerminateRunningJob = [&terminated] { ++terminated; };
        ASSERT_TRUE(form.DeviceHandle().OpenDevice());  // as a job holds it
        form.btnClearLogClick();
        fixture.Bridge.Devices[0].Description = c.descriptionNow;
        // Set after the first search, which must identify the device undisturbed so that there are
        // values on the labels to keep or to clear.
        fixture.Bridge.InfoStatus = c.infoStatus;

        SearchNow(form);

        if (c.present) {
            // No enumeration lines either: with the link open a device that is present leaves no
            // trace in the log.
            EXPECT_TRUE(LogLines(form).empty());
            EXPECT_TRUE(form.DeviceHandle().IsOpen());
            EXPECT_EQ(Shown(form), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
        } else {
            EXPECT_EQ(LogLines(form), std::vector<std::string>{"Устройство отключено"});
            EXPECT_FALSE(form.DeviceHandle().IsOpen());
            EXPECT_EQ(Shown(form), kNothingShown);
        }
        EXPECT_EQ(terminated, !c.present && c.jobRunning ? 1 : 0);
        EXPECT_FALSE(form.FindDevTimer->isActive()) << "the next search waits for a change";
    }
}

TEST(DeviceSearch, OnlyDeviceNodeChangesStartASearch) {
    FormFixture fixture;
    TMainForm& form = StartQuiet(fixture);

    // A change other than 7 comes first, while the timer is stopped, so that its failure to arm
    // the timer can be seen.
    form.WMDeviceChange(1);
    EXPECT_EQ(LogLines(form), std::vector<std::string>{"Message 1 rised"});
    EXPECT_FALSE(form.FindDevTimer->isActive());

    form.WMDeviceChange(7);
    EXPECT_EQ(LogLines(form), (std::vector<std::string>{"Message 1 rised", "Message 7 rised"}));
    EXPECT_TRUE(form.FindDevTimer->isActive());
    EXPECT_EQ(form.FindDevTimer->interval(), 500);
    EXPECT_TRUE(fixture.Bridge.Calls().empty()) << "the search waits for the timer";
}

TEST(DeviceSearch, TheBackendsDeviceChangesReachTheWindowOrItSaysWhyNot) {
    {
        SCOPED_TRACE("the backend hears plugs");
        FormFixture fixture;
        TMainForm& form = StartQuiet(fixture);
        ASSERT_TRUE(fixture.Backend.Listener);
        // Called as the backend would call it. The event is only queued for the window, so neither
        // log nor timer changes until the events are processed.
        fixture.Backend.Listener(kDeviceNodesChanged);
        EXPECT_TRUE(LogLines(form).empty()) << "delivered through the window's event loop";
        QCoreApplication::processEvents();
        EXPECT_EQ(LogLines(form), std::vector<std::string>{"Message 7 rised"});
        EXPECT_TRUE(form.FindDevTimer->isActive());
    }
    {
        SCOPED_TRACE("the backend cannot hear plugs");
        FormFixture fixture;
        // Has to be set before the window starts, because the attempt to watch for changes is made
        // during the start and its failure goes to StartLog.
        fixture.Backend.WatchError = "cannot create a udev monitor (udev): Permission denied";
        StartQuiet(fixture);
        // Said at start, before the line naming the history file.
        EXPECT_EQ(fixture.StartLog,
                  "device-change events unavailable: cannot create a udev monitor (udev): "
                  "Permission denied\nИстория прошивок: " +
                      fixture.Dir.File("korvalin-history.sqlite"));
    }
}

// Only what the identification's own open met is logged, not an earlier failure.
TEST(DeviceSearch, AnOpenThatFailedBeforeTheIdentificationIsNotLoggedWithIt) {
    FormFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    fixture.Bridge.OpenStatus = BridgeStatus::DeviceNotOpened;
    fixture.Bridge.OpenError = "cannot open /dev/ttyUSB0: Permission denied";
    AnswerAs(fixture.Bridge, {});
    TMainForm& form = StartQuiet(fixture);
    // Leaves a failure and its reason behind in the bridge before the search begins.
    ASSERT_FALSE(form.DeviceHandle().OpenDevice());  // say, a write command's open
    // Opening works again, but OpenError keeps its text. A search that logged that text without a
    // failure of its own would add a line to the log.
    fixture.Bridge.OpenStatus = BridgeStatus::Ok;

    form.FindDevice();
    SettleSearch(form);

    EXPECT_EQ(LogLines(form),
              Join({{kFoundDev, kNewDevice}, Identified("123", "TAVI-2.18", "BOOT-1.15lx")}));
}

TEST(DeviceSearch, ABurstOfChangesGivesOneSearchAfterTheLast) {
    FormFixture fixture;
    fixture.FindDevIntervalMs = 60'000;  // long, so that each re-arming shows as time regained
    TMainForm& form = StartQuiet(fixture);
    form.FindDevTimer->setTimerType(Qt::PreciseTimer);  // a coarse one may round its remaining time
    form.WMDeviceChange(7);
    for (int change = 0; change < 2; ++change) {
        // Lets some time run off, so that the remaining time falls below 60000 ms and a re-armed
        // timer can be told from one left running.
        QTest::qWait(20);
        const int before = form.FindDevTimer->remainingTime();
        form.WMDeviceChange(7);
        EXPECT_GT(form.FindDevTimer->remainingTime(), before) << "each change re-arms the timer";
    }
    // Three changes have come by now and none has touched the bridge; the search belongs to the
    // timer alone.
    EXPECT_TRUE(fixture.Bridge.Calls().empty());

    form.FindDevTimer->setInterval(1);  // restarts it: let it fire now
    ASSERT_TRUE(QTest::qWaitFor([&form] { return !form.FindDevTimer->isActive(); }, 5000));
    QCoreApplication::processEvents();
    SettleSearch(form);

    const std::vector<std::string> log = LogLines(form);
    // Three lines for three changes, but one enumeration: re-arming replaced the earlier waits
    // instead of adding searches.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Message 7 rised"), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "FT_ListDevices = 0"), 1);
    EXPECT_EQ(log.back(), kNotFound);
}

// The switches and the serial number for one run, and whether btnLoad must be clicked by the
// program.
struct AutoWriteCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string serial;
    bool writes;
};

TEST(DeviceSearch, AutoWriteClicksTheWriteButtonASecondAfterTheIdentification) {
    // Each call has its own window and clock, so runs cannot add to one another. It returns only
    // what was paused during the search, not what the start may have paused, and hands the clicks
    // back through the pointer.
    const auto pausedBySearch = [](const AutoWriteCase& c, int* clicks) {
        FormFixture fixture;
        fixture.Bridge.Devices = {{"Velmorant", c.serial}};
        AnswerAs(fixture.Bridge, {});
        TMainForm& form = StartQuiet(fixture, c.arguments);
        QSignalSpy clicked(form.btnLoad, &QPushButton::clicked);
        const uint64_t before = fixture.Clock.PausedMs();
        SearchNow(form);
        *clicks = static_cast<int>(clicked.count());
        return fixture.Clock.PausedMs() - before;
    };
    int clicks = 0;
    // Whatever the identification itself pauses is in this value too. The switch must add exactly
    // 1000 ms to it when it writes, and nothing when it does not.
    const uint64_t baseline = pausedBySearch({"no switch", {}, "00123", false}, &clicks);
    ASSERT_EQ(clicks, 0);
    // "X1" begins with a letter and so gives no usable serial number; btnLoad stays disabled and
    // the switch must not even wait.
    const AutoWriteCase cases[] = {
        {"autowrite", {"autowrite"}, "00123", true},
        {"autowrite, no serial number", {"autowrite"}, "X1", false},
    };
    for (const AutoWriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t paused = pausedBySearch(c, &clicks);
        EXPECT_EQ(clicks, c.writes ? 1 : 0);
        EXPECT_EQ(paused, baseline + (c.writes ? 1000U : 0U));
    }
}

// The search runs beside the window's loop: while the device has not answered, the window goes on
// handling its events; the answer is shown once it comes.
TEST(DeviceSearchThreads, TheWindowGoesOnWhileTheDeviceIsSlowToAnswer) {
    FormFixture fixture;
    fixture.Bridge.Devices = {{"Velmorant", "00123"}};
    AnswerAs(fixture.Bridge, {});
    // The original responder is copied first, since the replacement still needs it for the real
    // answer and would otherwise call itself.
    const auto answer = fixture.Bridge.Responder;
    std::atomic<bool> released{false};
    fixture.Bridge.Responder = [&](const Bytes& request) {
        // A guard, not a measure: a window that waits for the search is let go after it.
        for (int waited = 0; !released && waited < 5000; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return answer(request);
    };
    TMainForm& form = StartQuiet(fixture);

    form.FindDevice();
    bool loopRan = false;
    // A timer of 0 ms fires as soon as the loop handles events. It would also fire after a search
    // that had blocked FindDevice, so it is SearchUnderWay() that shows the device is still being
    // waited for.
    QTimer::singleShot(0, &form, [&] { loopRan = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(loopRan) << "the window's loop waited for the device";
    EXPECT_TRUE(form.SearchUnderWay());
    EXPECT_TRUE(FindDeviceBusy) << "a second search is turned away meanwhile";
    EXPECT_EQ(Shown(form), kNothingShown);

    // Lets the held requests through. The search must be settled before the test ends, because the
    // responder refers to the locals above.
    released = true;
    SettleSearch(form);
    EXPECT_EQ(Shown(form), (Display{"123", "TAVI-2.18", "BOOT-1.15lx", true}));
    EXPECT_FALSE(FindDeviceBusy);
}

}  // namespace
}  // namespace korvalin::test
