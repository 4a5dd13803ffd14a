// The tile reducer over sequences of station events: the state, its words and what stays after
// the device left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station_view/tile_state.h"
#include "station_view/tile_words.h"
#include "text/language.h"

namespace korvalin {
namespace {

using std::chrono::milliseconds;

// All the builders below use this one slot, so two devices in a sequence differ only by their
// serial, and that is what must tell a late event of the old device from one of the new.
constexpr const char* kSlot = "1-1.4";

// Small builders for the events of one slot.
StationEvent Plug(const std::string& serial) {
    // The aggregate converts to the StationEvent on return; so do the other builders' values.
    return AttachedDevice{serial, kSlot, "/dev/ttyUSB0"};
}
// A turn needs no new plug: a failed device gets a second Turn while still attached, and the tile
// then goes on with the same serial and no previous outcome.
StationEvent Turn(const std::string& serial) {
    return TurnStartedValue{AttachedDevice{serial, kSlot, ""}};
}
StationEvent Identify(const std::string& serial) {
    DeviceIdentity identity;
    identity.Serial = serial;
    identity.Slot = kSlot;
    identity.Firmware = "2.4.1";
    identity.Loader = "1.7";
    // The tile keeps this text as it is, while the log's sector map line is worded from the loader
    // version and its processor code below.
    identity.SectorMap = "LPC2368";
    ParseVersion(identity.LoaderVersion, "TAVI-1.07");
    // Set after the parse, so nothing the parse stores in the version can replace it; the log test
    // expects this code in the last identification line.
    identity.LoaderVersion.PartId = 0x26013F37;
    return identity;
}
StationEvent IdentifyLoaderStarted(const std::string& serial) {
    DeviceIdentity identity;
    identity.Serial = serial;
    identity.Slot = kSlot;
    identity.Firmware = "2.4.1";
    // This flag with its problem leads to the Reconnect phase, which the failed outcome that
    // follows must not turn into Failed.
    identity.LoaderStarted = true;
    identity.Problem = OperatorMessage{TextId::Reconnect, {}};
    return identity;
}
StationEvent IdentifyFailed(const std::string& serial) {
    DeviceIdentity identity;
    identity.Serial = serial;
    identity.Slot = kSlot;
    // The only source of the reason when the outcome comes with an empty message: the tile's
    // detail is then worded from this problem.
    identity.Problem = OperatorMessage{TextId::NoFirmwareVersion, {}};
    return identity;
}
// The time passed to Apply with this event is where the job's clock starts; the event itself
// carries none.
StationEvent Start(const std::string& serial) {
    return JobStartValue{serial, kSlot, "job-1"};
}
StationEvent Bar(const std::string& serial, int32_t percent) {
    // Only the percentage varies between the cases; the other numbers are fixed and no test here
    // checks them.
    return JobProgressValue{serial, kSlot, 1, 2, percent, 3};
}
// The defaults describe a job that ran and left no sector out. An outcome without a job must pass
// jobRan as false, or the tile would show a bar and a time for it. Sectors listed here outweigh
// the result: Written with {0, 3} gives the Protected phase in red, not a green success.
StationEvent End(const std::string& serial, DeviceResult result, const std::string& message,
                 std::vector<uint16_t> protectedSectors = {}, bool jobRan = true) {
    DeviceOutcomeValue outcome;
    outcome.Serial = serial;
    outcome.Slot = kSlot;
    outcome.Result = result;
    outcome.Message = message;
    outcome.JobRan = jobRan;
    outcome.ProtectedSectors = std::move(protectedSectors);
    return outcome;
}
// Gives the reason only. In the state cases an outcome with the same words and jobRan false
// follows it, as no job was started.
StationEvent Refuse(const std::string& serial) {
    return Refusal{serial, kSlot, RefusalRule::Version, "Прибор не совместим"};
}
// Names the device that left, not just the slot: after A was replaced by B, Unplug("A") must leave
// B on the tile.
StationEvent Unplug(const std::string& serial) {
    return DeviceDetached{serial, kSlot};
}

// Filled by position in the cases, so a change in the order of the fields must be made in all of
// them.
struct Expected {
    TilePhase Phase;
    const char* Serial;
    const char* State;  // Russian
    const char* Detail;
    // The device that was here before, as one line: its serial, its final state and, if there is
    // one, the detail, as in "Предыдущий A: Ошибка — Устройство отключено". It must outlive the
    // unplugging.
    const char* Previous;
    TileColour Colour;
    // Stays true once the job has ended, whether written, failed or stopped, and is false again
    // when the slot is empty.
    bool Job;   // the job's bar and time shown
    // True in the cases only while identifying or writing; a device that is ready but not started
    // has nothing to stop.
    bool Stop;  // the Stop command shown
};

// Folds each sequence into a fresh tile and checks only the final state, so a case that needs an
// intermediate state checked has to end there, as the first five do by growing one event at a
// time.
TEST(TileState, FollowsTheEventsOfItsSlot) {
    struct Case {
        const char* Name;
        std::vector<StationEvent> Events;
        Expected Want;
    };
    const std::vector<Case> cases = {
        {"nothing yet",
         {},
         {TilePhase::Empty, "", "Нет прибора", "", "", TileColour::Neutral, false, false}},
        {"plugged, station not armed",
         {Plug("A")},
         {TilePhase::Attached, "A", "Подключён", "", "", TileColour::Neutral, false, false}},
        {"identifying",
         {Plug("A"), Turn("A")},
         {TilePhase::Identifying, "A", "Опознание", "", "", TileColour::Busy, false, true}},
        {"identified and writable",
         {Plug("A"), Turn("A"), Identify("A")},
         {TilePhase::Ready, "A", "Готов к прошивке", "", "", TileColour::Neutral, false, false}},
        {"writing",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), Bar("A", 42)},
         {TilePhase::Writing, "A", "Прошивка 42 %", "", "", TileColour::Busy, true, true}},
        {"written",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), Bar("A", 99),
          End("A", DeviceResult::Written, "Прошивка завершена успешно")},
         {TilePhase::Written, "A", "Прошит", "", "", TileColour::Green, true, false}},
        {"failed with its reason",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"),
          End("A", DeviceResult::Failed, "Ошибка 7 при прошивке")},
         {TilePhase::Failed, "A", "Ошибка", "Ошибка 7 при прошивке", "", TileColour::Red, true,
          false}},
        {"failed before any job: no bar, no time, no Stop",
         {Plug("A"), Turn("A"), IdentifyFailed("A"), End("A", DeviceResult::Failed, "", {}, false)},
         {TilePhase::Failed, "A", "Ошибка", "прибор не сообщил версию прошивки", "",
          TileColour::Red, false, false}},
        {"protected sectors are never a success",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"),
          End("A", DeviceResult::Written, "", {0, 3})},
         {TilePhase::Protected, "A", "Защищённые сектора не записаны",
          "Не записаны защищённые сектора 0, 3", "", TileColour::Red, true, false}},
        {"refused by a rule",
         {Plug("A"), Turn("A"), Identify("A"), Refuse("A"),
          End("A", DeviceResult::Refused, "Прибор не совместим", {}, false)},
         {TilePhase::Refused, "A", "Отказ", "Прибор не совместим", "", TileColour::Amber, false,
          false}},
        {"boot loader started: reconnect, its failed outcome does not hide it",
         {Plug("A"), Turn("A"), IdentifyLoaderStarted("A"),
          End("A", DeviceResult::Failed, "Переподключите прибор", {}, false)},
         {TilePhase::Reconnect, "A", "Переподключите прибор",
          "Загрузчик запущен: отключите и снова подключите прибор", "", TileColour::Amber, false,
          false}},
        {"stopped by the operator",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"),
          End("A", DeviceResult::Stopped, "Остановлено оператором")},
         {TilePhase::Stopped, "A", "Остановлено", "Прибор прошит не полностью — прошейте его снова",
          "", TileColour::Amber, true, false}},
        {"unplugged mid-job: failed as gone, then empty with the outcome readable",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), Bar("A", 30),
          End("A", DeviceResult::Failed, "Устройство отключено"), Unplug("A")},
         {TilePhase::Empty, "", "Нет прибора", "", "Предыдущий A: Ошибка — Устройство отключено",
          TileColour::Neutral, false, false}},
        {"unplugged mid-job with no outcome: counted lost",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), Unplug("A")},
         {TilePhase::Empty, "", "Нет прибора", "", "Предыдущий A: Ошибка — Устройство отключено",
          TileColour::Neutral, false, false}},
        {"written then unplugged",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), End("A", DeviceResult::Written, "ok"),
          Unplug("A")},
         {TilePhase::Empty, "", "Нет прибора", "", "Предыдущий A: Прошит", TileColour::Neutral,
          false, false}},
        {"a second device in the same slot replaces the first",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), End("A", DeviceResult::Written, "ok"),
          Plug("B"), Turn("B")},
         {TilePhase::Identifying, "B", "Опознание", "", "Предыдущий A: Прошит", TileColour::Busy,
          false, true}},
        {"late events of the replaced device change nothing",
         {Plug("A"), Turn("A"), Plug("B"), Bar("A", 80), End("A", DeviceResult::Failed, "Ошибка"),
          Unplug("A")},
         {TilePhase::Attached, "B", "Подключён", "", "Предыдущий A: Ошибка — Устройство отключено",
          TileColour::Neutral, false, false}},
        {"replugged after the boot loader started: written",
         {Plug("A"), Turn("A"), IdentifyLoaderStarted("A"),
          End("A", DeviceResult::Failed, "Переподключите прибор", {}, false), Unplug("A"),
          Plug("A"), Turn("A"), Identify("A"), Start("A"), End("A", DeviceResult::Written, "ok")},
         {TilePhase::Written, "A", "Прошит", "", "Предыдущий A: Переподключите прибор",
          TileColour::Green, true, false}},
        {"a failed device written again",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), End("A", DeviceResult::Failed, "x"),
          Turn("A"), Identify("A"), Start("A"), Bar("A", 10)},
         {TilePhase::Writing, "A", "Прошивка 10 %", "", "", TileColour::Busy, true, true}},
    };
    // Held to the end of the test, because the expected words are Russian and Describe composes
    // them inside the loop.
    const ScopedOperatorLanguage russian(Language::Russian);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TileState tile;
        // Slot and label belong to the place on the bench, not to the device: they are set once
        // here and must come through plugging, replacing and unplugging unchanged, as the last two
        // checks verify.
        tile.Slot = kSlot;
        tile.Label = "A1";
        for (const StationEvent& event : c.Events) {
            // The old tile is moved in and the result takes its place, so the state is carried
            // from event to event. Time stays at zero, as durations have their own test.
            tile = Apply(std::move(tile), event, milliseconds(0));
        }
        const TileWords words = Describe(tile);
        EXPECT_EQ(tile.Phase, c.Want.Phase);
        // Compares the text, not the pointers, since the tile holds a std::string.
        EXPECT_EQ(tile.Serial, c.Want.Serial);
        EXPECT_EQ(words.State, c.Want.State);
        EXPECT_EQ(words.Detail, c.Want.Detail);
        EXPECT_EQ(words.Previous, c.Want.Previous);
        EXPECT_EQ(words.Colour, c.Want.Colour);
        EXPECT_EQ(words.ShowsJob, c.Want.Job);
        EXPECT_EQ(words.ShowsStop, c.Want.Stop);
        EXPECT_EQ(tile.Label, "A1");
        EXPECT_EQ(tile.Slot, kSlot);
    }
}

TEST(TileState, KeepsWhatIdentifyingLearntAndTheJobsTimes) {
    TileState tile;
    tile = Apply(std::move(tile), Plug("A"), milliseconds(0));
    tile = Apply(std::move(tile), Turn("A"), milliseconds(100));
    tile = Apply(std::move(tile), Identify("A"), milliseconds(200));
    // The job starts at 1000 ms; the turn at 100 and the identification at 200 must not count
    // towards its time.
    tile = Apply(std::move(tile), Start("A"), milliseconds(1000));
    EXPECT_EQ(tile.Firmware, "2.4.1");
    EXPECT_EQ(tile.Loader, "1.7");
    EXPECT_EQ(tile.SectorMap, "LPC2368");
    // Still running, so the time is taken up to now: 3500 - 1000 = 2500 ms.
    EXPECT_DOUBLE_EQ(ElapsedSeconds(tile, milliseconds(3500)), 2.5);
    tile = Apply(std::move(tile), End("A", DeviceResult::Written, "ok"), milliseconds(5000));
    // 5000 - 1000 = 4000 ms; a clock still running would give 8.0 here.
    EXPECT_DOUBLE_EQ(ElapsedSeconds(tile, milliseconds(9000)), 4.0);  // frozen at the end
    // No progress event was applied, so the full bar comes from the Written outcome alone.
    EXPECT_EQ(tile.Percent, 100);
}

// The lines a job logs, numbered from first.
std::vector<StationEvent> JobLines(const std::string& serial, size_t first, size_t count) {
    std::vector<StationEvent> lines;
    for (size_t i = first; i < first + count; ++i) {
        lines.push_back(JobLogLine{serial, kSlot, "line " + std::to_string(i)});
    }
    return lines;
}

// Joins the parts in order, so that hand-written events and generated job lines can form one
// sequence.
std::vector<StationEvent> Concat(std::vector<std::vector<StationEvent>> parts) {
    std::vector<StationEvent> all;
    for (auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Lines are counted per log. Identification adds four, while plugging, the turn and the job's
// start add none. In the last case 4 + kTileLogLines + 7 lines arrive and kTileLogLines are kept,
// so 11 are dropped; numbering from 0 makes the newest "line kTileLogLines + 6".
TEST(TileState, KeepsTheWholeLogOfTheTurnBounded) {
    // Must be set before the events are applied: the log stores finished text, worded as each
    // event arrives.
    const ScopedOperatorLanguage russian(Language::Russian);
    // The first three of the four identification lines; the fourth, about the sector map, is
    // checked as the last line of the case with a new turn.
    const std::vector<std::string> identification = {"Серийный номер A", "Версия прошивки 2.4.1",
                                                     "Версия загрузчика 1.7"};
    struct Case {
        const char* Name;
        std::vector<StationEvent> Events;
        size_t Lines;                    // lines kept
        // A prefix only, and it may be empty; in the overflow case it proves that the head of the
        // log is not what gets dropped.
        std::vector<std::string> First;  // the first lines kept
        std::string Last;                // the last line kept
        size_t Dropped;
    };
    const std::vector<Case> cases = {
        {"a whole job: the identification and every line",
         Concat({{Plug("A"), Turn("A"), Identify("A"), Start("A")},
                 JobLines("A", 0, 1500),
                 {DeviceWarning{"A", kSlot, "warning"}, JobLogLine{"B", kSlot, "other device"}}}),
         4 + 1500 + 1, identification, "warning", 0},
        {"a refusal is in the log",
         {Plug("A"), Turn("A"), Identify("A"), Refuse("A")},
         5,
         identification,
         "Прибор не совместим",
         0},
        {"a new turn starts a new log",
         Concat({{Plug("A"), Turn("A"), Identify("A"), Start("A")},
                 JobLines("A", 0, 10),
                 {End("A", DeviceResult::Failed, "x"), Turn("A"), Identify("A")}}),
         4, identification, "Карта секторов SectorMap30: по коду процессора 0x26013F37", 0},
        {"a new device starts a new log",
         Concat({{Plug("A"), Turn("A"), Identify("A")}, JobLines("A", 0, 10), {Plug("B")}}),
         0,
         {},
         "",
         0},
        {"past the bound the oldest lines after the head go, counted",
         Concat({{Plug("A"), Turn("A"), Identify("A")}, JobLines("A", 0, kTileLogLines + 7)}),
         kTileLogLines, identification, "line " + std::to_string(kTileLogLines + 6), 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TileState tile;
        for (const StationEvent& event : c.Events) {
            tile = Apply(std::move(tile), event, milliseconds(0));
        }
        // Stops the test on a mismatch, since the indexing below would otherwise read past the end
        // of a shorter log.
        ASSERT_EQ(tile.Log.size(), c.Lines);
        EXPECT_EQ(tile.LogDropped, c.Dropped);
        // Counts kept and dropped lines of the current log only: after a new turn it is 4, without
        // the ten job lines logged before.
        EXPECT_EQ(tile.LogAdded, c.Lines + c.Dropped);
        for (size_t i = 0; i < c.First.size(); ++i) {
            EXPECT_EQ(tile.Log[i], c.First[i]);
        }
        // A newly plugged device has an empty log, on which back() would be undefined.
        if (c.Lines != 0) {
            EXPECT_EQ(tile.Log.back(), c.Last);
        }
    }
}

// The head stays, then a line says how many were dropped, then the newest lines.
TEST(TileState, ItsLogAsReadAndSavedSaysWhereLinesWereDropped) {
    const ScopedOperatorLanguage russian(Language::Russian);
    TileState tile;
    // Without an identification the log holds job lines only, so a line's number equals its place
    // before anything is dropped.
    for (const StationEvent& event :
         Concat({{Plug("A"), Turn("A")}, JobLines("A", 0, kTileLogLines + 2)})) {
        tile = Apply(std::move(tile), event, milliseconds(0));
    }
    const std::vector<std::string> lines = TileLogLines(tile);
    // The bound's worth of kept lines plus the one that tells of the gap.
    ASSERT_EQ(lines.size(), kTileLogLines + 1);
    EXPECT_EQ(lines[kTileLogHeadLines - 1], "line " + std::to_string(kTileLogHeadLines - 1));
    EXPECT_EQ(lines[kTileLogHeadLines], "строк журнала пропущено: 2");
    // The two dropped lines are those numbered kTileLogHeadLines and kTileLogHeadLines + 1, so
    // reading goes on with the next number.
    EXPECT_EQ(lines[kTileLogHeadLines + 1], "line " + std::to_string(kTileLogHeadLines + 2));
    // The last line is ended with CR LF too, and text beyond ASCII passes through unchanged.
    EXPECT_EQ(TileLogFileText({"a", "б"}), "a\r\nб\r\n");
}

// A view that showed a log tells a new one by its id: a new turn, a new device, an empty slot.
TEST(TileState, EachNewLogHasANewId) {
    TileState tile;
    std::vector<uint64_t> ids;
    // Turn("A") comes twice on purpose: the same device in the same slot must still get a new log.
    for (const StationEvent& event : {Plug("A"), Turn("A"), Turn("A"), Plug("B"), Unplug("B")}) {
        tile = Apply(std::move(tile), event, milliseconds(0));
        ids.push_back(tile.LogId);
    }
    for (size_t i = 1; i < ids.size(); ++i) {
        // Greater, not merely different, so an id cannot come back later in the sequence and pass
        // for a log already shown.
        EXPECT_GT(ids[i], ids[i - 1]) << i;
    }
}

TEST(TileWords, EnglishWordsComeFromTheTranslations) {
    // Set before the events, as in the Russian tests, so that both languages go through the same
    // code.
    const ScopedOperatorLanguage english(Language::English);
    TileState tile;
    tile = Apply(std::move(tile), Plug("A"), milliseconds(0));
    // Start follows Plug directly: the reducer takes the job without a turn or an identification
    // before it.
    tile = Apply(std::move(tile), Start("A"), milliseconds(0));
    tile = Apply(std::move(tile), Bar("A", 7), milliseconds(0));
    EXPECT_EQ(Describe(tile).State, "Writing 7 %");
    tile = Apply(std::move(tile), End("A", DeviceResult::Written, ""), milliseconds(0));
    EXPECT_EQ(Describe(tile).State, "Written");
}

}  // namespace
}  // namespace korvalin
