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

constexpr const char* kSlot = "1-1.4";

// Small builders for the events of one slot.
StationEvent Plug(const std::string& serial) {
    return AttachedDevice{serial, kSlot, "/dev/ttyUSB0"};
}
StationEvent Turn(const std::string& serial) {
    return TurnStartedValue{AttachedDevice{serial, kSlot, ""}};
}
StationEvent Identify(const std::string& serial) {
    DeviceIdentity identity;
    identity.Serial = serial;
    identity.Slot = kSlot;
    identity.Firmware = "2.4.1";
    identity.Loader = "1.7";
    identity.SectorMap = "LPC2368";
    return identity;
}
StationEvent IdentifyLoaderStarted(const std::string& serial) {
    DeviceIdentity identity;
    identity.Serial = serial;
    identity.Slot = kSlot;
    identity.Firmware = "2.4.1";
    identity.LoaderStarted = true;
    identity.Problem = OperatorMessage{TextId::Reconnect, {}};
    return identity;
}
StationEvent Start(const std::string& serial) {
    return JobStartValue{serial, kSlot, "job-1"};
}
StationEvent Bar(const std::string& serial, int32_t percent) {
    return JobProgressValue{serial, kSlot, 1, 2, percent, 3};
}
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
StationEvent Refuse(const std::string& serial) {
    return Refusal{serial, kSlot, RefusalRule::Version, "Прибор не совместим"};
}
StationEvent Unplug(const std::string& serial) {
    return DeviceDetached{serial, kSlot};
}

struct Expected {
    TilePhase Phase;
    const char* Serial;
    const char* State;  // Russian
    const char* Detail;
    const char* Previous;
    TileColour Colour;
};

TEST(TileState, FollowsTheEventsOfItsSlot) {
    struct Case {
        const char* Name;
        std::vector<StationEvent> Events;
        Expected Want;
    };
    const std::vector<Case> cases = {
        {"nothing yet", {}, {TilePhase::Empty, "", "Нет прибора", "", "", TileColour::Neutral}},
        {"plugged, station not armed",
         {Plug("A")},
         {TilePhase::Attached, "A", "Подключён", "", "", TileColour::Neutral}},
        {"identifying",
         {Plug("A"), Turn("A")},
         {TilePhase::Identifying, "A", "Опознание", "", "", TileColour::Busy}},
        {"identified and writable",
         {Plug("A"), Turn("A"), Identify("A")},
         {TilePhase::Ready, "A", "Готов к прошивке", "", "", TileColour::Neutral}},
        {"writing",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), Bar("A", 42)},
         {TilePhase::Writing, "A", "Прошивка 42 %", "", "", TileColour::Busy}},
        {"written",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), Bar("A", 99),
          End("A", DeviceResult::Written, "Прошивка завершена успешно")},
         {TilePhase::Written, "A", "Прошит", "", "", TileColour::Green}},
        {"failed with its reason",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"),
          End("A", DeviceResult::Failed, "Ошибка 7 при прошивке")},
         {TilePhase::Failed, "A", "Ошибка", "Ошибка 7 при прошивке", "", TileColour::Red}},
        {"protected sectors are never a success",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"),
          End("A", DeviceResult::Written, "", {0, 3})},
         {TilePhase::Protected, "A", "Защищённые сектора не записаны",
          "Не записаны защищённые сектора 0, 3", "", TileColour::Red}},
        {"refused by a rule",
         {Plug("A"), Turn("A"), Identify("A"), Refuse("A"),
          End("A", DeviceResult::Refused, "Прибор не совместим", {}, false)},
         {TilePhase::Refused, "A", "Отказ", "Прибор не совместим", "", TileColour::Amber}},
        {"boot loader started: reconnect, its failed outcome does not hide it",
         {Plug("A"), Turn("A"), IdentifyLoaderStarted("A"),
          End("A", DeviceResult::Failed, "Переподключите прибор", {}, false)},
         {TilePhase::Reconnect, "A", "Переподключите прибор",
          "Загрузчик запущен: отключите и снова подключите прибор", "", TileColour::Amber}},
        {"stopped by the operator",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"),
          End("A", DeviceResult::Stopped, "Остановлено оператором")},
         {TilePhase::Stopped, "A", "Остановлено", "Прибор прошит не полностью — прошейте его снова",
          "", TileColour::Amber}},
        {"unplugged mid-job: failed as gone, then empty with the outcome readable",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), Bar("A", 30),
          End("A", DeviceResult::Failed, "Устройство отключено"), Unplug("A")},
         {TilePhase::Empty, "", "Нет прибора", "", "Предыдущий A: Ошибка — Устройство отключено",
          TileColour::Neutral}},
        {"unplugged mid-job with no outcome: counted lost",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), Unplug("A")},
         {TilePhase::Empty, "", "Нет прибора", "", "Предыдущий A: Ошибка — Устройство отключено",
          TileColour::Neutral}},
        {"written then unplugged",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), End("A", DeviceResult::Written, "ok"),
          Unplug("A")},
         {TilePhase::Empty, "", "Нет прибора", "", "Предыдущий A: Прошит", TileColour::Neutral}},
        {"a second device in the same slot replaces the first",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), End("A", DeviceResult::Written, "ok"),
          Plug("B"), Turn("B")},
         {TilePhase::Identifying, "B", "Опознание", "", "Предыдущий A: Прошит", TileColour::Busy}},
        {"late events of the replaced device change nothing",
         {Plug("A"), Turn("A"), Plug("B"), Bar("A", 80), End("A", DeviceResult::Failed, "Ошибка"),
          Unplug("A")},
         {TilePhase::Attached, "B", "Подключён", "", "Предыдущий A: Ошибка — Устройство отключено",
          TileColour::Neutral}},
        {"replugged after the boot loader started: written",
         {Plug("A"), Turn("A"), IdentifyLoaderStarted("A"),
          End("A", DeviceResult::Failed, "Переподключите прибор", {}, false), Unplug("A"),
          Plug("A"), Turn("A"), Identify("A"), Start("A"), End("A", DeviceResult::Written, "ok")},
         {TilePhase::Written, "A", "Прошит", "", "Предыдущий A: Переподключите прибор",
          TileColour::Green}},
        {"a failed device written again",
         {Plug("A"), Turn("A"), Identify("A"), Start("A"), End("A", DeviceResult::Failed, "x"),
          Turn("A"), Identify("A"), Start("A"), Bar("A", 10)},
         {TilePhase::Writing, "A", "Прошивка 10 %", "", "", TileColour::Busy}},
    };
    const ScopedOperatorLanguage russian(Language::Russian);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TileState tile;
        tile.Slot = kSlot;
        tile.Label = "A1";
        for (const StationEvent& event : c.Events) {
            tile = Apply(std::move(tile), event, milliseconds(0));
        }
        const TileWords words = Describe(tile);
        EXPECT_EQ(tile.Phase, c.Want.Phase);
        EXPECT_EQ(tile.Serial, c.Want.Serial);
        EXPECT_EQ(words.State, c.Want.State);
        EXPECT_EQ(words.Detail, c.Want.Detail);
        EXPECT_EQ(words.Previous, c.Want.Previous);
        EXPECT_EQ(words.Colour, c.Want.Colour);
        EXPECT_EQ(tile.Label, "A1");
        EXPECT_EQ(tile.Slot, kSlot);
    }
}

TEST(TileState, KeepsWhatIdentifyingLearntAndTheJobsTimes) {
    TileState tile;
    tile = Apply(std::move(tile), Plug("A"), milliseconds(0));
    tile = Apply(std::move(tile), Turn("A"), milliseconds(100));
    tile = Apply(std::move(tile), Identify("A"), milliseconds(200));
    tile = Apply(std::move(tile), Start("A"), milliseconds(1000));
    EXPECT_EQ(tile.Firmware, "2.4.1");
    EXPECT_EQ(tile.Loader, "1.7");
    EXPECT_EQ(tile.SectorMap, "LPC2368");
    EXPECT_DOUBLE_EQ(ElapsedSeconds(tile, milliseconds(3500)), 2.5);
    tile = Apply(std::move(tile), End("A", DeviceResult::Written, "ok"), milliseconds(5000));
    EXPECT_DOUBLE_EQ(ElapsedSeconds(tile, milliseconds(9000)), 4.0);  // frozen at the end
    EXPECT_EQ(tile.Percent, 100);
}

TEST(TileState, KeepsABoundedLogOfItsDevice) {
    TileState tile;
    tile = Apply(std::move(tile), Plug("A"), milliseconds(0));
    for (size_t i = 0; i < kTileLogLines + 5; ++i) {
        tile = Apply(std::move(tile), JobLogLine{"A", kSlot, "line " + std::to_string(i)},
                     milliseconds(0));
    }
    tile = Apply(std::move(tile), DeviceWarning{"A", kSlot, "warning"}, milliseconds(0));
    tile = Apply(std::move(tile), JobLogLine{"B", kSlot, "other device"}, milliseconds(0));
    ASSERT_EQ(tile.Log.size(), kTileLogLines);
    EXPECT_EQ(tile.Log.front(), "line 6");
    EXPECT_EQ(tile.Log.back(), "warning");
}

TEST(TileWords, EnglishWordsComeFromTheTranslations) {
    const ScopedOperatorLanguage english(Language::English);
    TileState tile;
    tile = Apply(std::move(tile), Plug("A"), milliseconds(0));
    tile = Apply(std::move(tile), Start("A"), milliseconds(0));
    tile = Apply(std::move(tile), Bar("A", 7), milliseconds(0));
    EXPECT_EQ(Describe(tile).State, "Writing 7 %");
    tile = Apply(std::move(tile), End("A", DeviceResult::Written, ""), milliseconds(0));
    EXPECT_EQ(Describe(tile).State, "Written");
}

}  // namespace
}  // namespace korvalin
