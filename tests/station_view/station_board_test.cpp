// The board: tiles in the station file's order, unnamed slots after, and the counters.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "station_view/station_board.h"

namespace korvalin {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

// One device's whole turn in a slot, ending in result.
void Turn(StationBoard& board, const std::string& serial, const std::string& slot,
          DeviceResult result, std::vector<uint16_t> protectedSectors = {},
          milliseconds at = milliseconds(0)) {
    // The events follow a device's own order: attached, turn started, outcome. The outcome goes
    // last and repeats the serial and slot of the attachment, since an outcome counts only for the
    // device that is in the slot. All three carry the same time, so a turn here takes no time and
    // a device is written exactly at the time given.
    board.Apply(AttachedDevice{serial, slot, ""}, at);
    board.Apply(TurnStartedValue{AttachedDevice{serial, slot, ""}}, at);
    DeviceOutcomeValue outcome;
    outcome.Serial = serial;
    outcome.Slot = slot;
    outcome.Result = result;
    // A refusal ends the turn before any job, so it is the one result sent with JobRan false. A
    // case that needs some other result without a job has to build its outcome by hand.
    outcome.JobRan = result != DeviceResult::Refused;
    // The result alone does not settle how a device is counted: Written together with a protected
    // sector counts as failed.
    outcome.ProtectedSectors = std::move(protectedSectors);
    board.Apply(outcome, at);
}

// Keeps the board's own tile order, so one comparison with a list checks the order, the labels and
// the number of tiles together.
std::vector<std::string> Labels(const StationBoard& board) {
    std::vector<std::string> labels;
    for (const TileState& tile : board.Tiles()) {
        labels.push_back(tile.Label);
    }
    return labels;
}

// The named slots have tiles before any device is attached, in the order of the list and not of
// the ports: 1-1.4 stands before 1-1.2. Ports without a name follow in order of arrival, 3-2
// before 1-9, each labelled with the port itself.
TEST(StationBoard, NamedSlotsFirstInTheirOrderThenUnnamedAsTheyAppear) {
    StationBoard board({{"1-1.4", "A1"}, {"1-1.2", "A2"}});
    EXPECT_EQ(Labels(board), (std::vector<std::string>{"A1", "A2"}));
    board.Apply(AttachedDevice{"X", "3-2", ""}, milliseconds(0));
    // This port already has the tile A2, so Y fills the tile at index 1 and adds none, though X
    // came before it.
    board.Apply(AttachedDevice{"Y", "1-1.2", ""}, milliseconds(0));
    board.Apply(AttachedDevice{"Z", "1-9", ""}, milliseconds(0));
    EXPECT_EQ(Labels(board), (std::vector<std::string>{"A1", "A2", "3-2", "1-9"}));
    EXPECT_EQ(board.Tiles()[1].Serial, "Y");
    EXPECT_EQ(board.Tiles()[0].Phase, TilePhase::Empty);
}

// An empty slot must not work as a shared key: Y would then replace X. Each such device gets a
// separate tile labelled with its serial, and its result is counted like that of a device in a
// slot.
TEST(StationBoard, ADeviceOfNoKnownSlotHasATileOfItsOwn) {
    StationBoard board(std::vector<SlotName>{{"1-1.4", "A1"}});
    Turn(board, "X", "", DeviceResult::Written);
    Turn(board, "Y", "", DeviceResult::Failed);
    EXPECT_EQ(Labels(board), (std::vector<std::string>{"A1", "X", "Y"}));
    EXPECT_EQ(board.Tiles()[1].Phase, TilePhase::Written);
    EXPECT_EQ(board.Tiles()[2].Phase, TilePhase::Failed);
    EXPECT_EQ(board.Counters().Written, 1U);
    EXPECT_EQ(board.Counters().Failed, 1U);
}

TEST(StationBoard, CountsDevicesNotRefusalsAndNotTheReplugStep) {
    StationBoard board;
    Turn(board, "A", "s1", DeviceResult::Written);
    Turn(board, "B", "s2", DeviceResult::Written);
    Turn(board, "C", "s3", DeviceResult::Failed);
    Turn(board, "D", "s4", DeviceResult::Written, {2});  // protected sectors: failed
    Turn(board, "E", "s5", DeviceResult::Refused);
    Turn(board, "F", "s6", DeviceResult::Stopped);
    Turn(board, "G", "s7", DeviceResult::Identified);
    // The boot loader started: the device must be replugged; not an end of its turn.
    DeviceIdentity identity;
    // The identity is applied between the attachment and the outcome, because LoaderStarted is
    // what tells the board that the outcome to come is the replug step and not a result.
    identity.Serial = "H";
    identity.Slot = "s8";
    identity.LoaderStarted = true;
    board.Apply(AttachedDevice{"H", "s8", ""}, milliseconds(0));
    board.Apply(identity, milliseconds(0));
    DeviceOutcomeValue replug;
    replug.Serial = "H";
    replug.Slot = "s8";
    board.Apply(replug, milliseconds(0));
    // An outcome of a device no longer in its slot counts nothing.
    board.Apply(AttachedDevice{"J", "s1", ""}, milliseconds(0));
    // The slot matches and the serial does not: s1 now holds J while this outcome names A.
    // Comparing slots alone would credit it to J.
    DeviceOutcomeValue late;
    late.Serial = "A";
    late.Slot = "s1";
    board.Apply(late, milliseconds(0));

    const StationCounters& counters = board.Counters();
    EXPECT_EQ(counters.Written, 2U);
    EXPECT_EQ(counters.Failed, 2U);
    EXPECT_EQ(counters.RefusedTurns, 1U);
    EXPECT_EQ(counters.StoppedTurns, 1U);
    // Two written, two failed and one stopped make five jobs. The refused E, the identified G and
    // the replug step of H add none.
    EXPECT_EQ(Jobs(counters), 5U);
    // 2 written of 2 written + 2 failed is 50 percent; the stopped F is on neither side of the
    // division.
    EXPECT_EQ(Figures(counters, minutes(1)).Yield, 50.0);
    // Failed and stopped devices are not completely written: they are offered again.
    EXPECT_EQ(board.ToWriteAgain(), (std::vector<std::string>{"C", "D", "F"}));
}

// One step in a case's script. The same serial may come again in a later step, which stands for
// another job on the same device.
struct DeviceTurn {
    std::string Serial;
    DeviceResult Result;
};

// Makes an absent value and a number comparable as text, and readable when a test fails. A dash
// can never come from to_string, so "no figure" is not mistaken for 0. The six decimals of
// to_string also hide tiny rounding differences.
std::string Shown(std::optional<double> value) {
    return value.has_value() ? std::to_string(*value) : "—";
}

// Written and Failed follow a device's latest result, while Jobs grows with each job. With A, C
// and D written and B failed, then written, there are 4 written, 0 failed and 5 jobs. The
// first-pass yield keeps B's first failure, 3 of 4 or 75 percent; the final yield is 4 of 4.
TEST(StationCounters, EachDeviceCountedOnceByItsLastResult) {
    struct Case {
        const char* Name;
        std::vector<DeviceTurn> Turns;
        uint32_t Written;
        uint32_t Failed;
        uint32_t Jobs;
        std::optional<double> FirstPass;
        std::optional<double> Yield;
    };
    using R = DeviceResult;
    // A stop is no verdict, so it does not use up the first pass: stopped, then written still
    // gives 100. It does replace an earlier Written, which leaves nothing to divide by and
    // therefore no yield rather than 0.
    const Case cases[] = {
        {"nothing counted yet", {}, 0, 0, 0, std::nullopt, std::nullopt},
        {"only a refusal", {{"A", R::Refused}}, 0, 0, 0, std::nullopt, std::nullopt},
        {"four written after one retry",
         {{"A", R::Written},
          {"B", R::Failed},
          {"C", R::Written},
          {"D", R::Written},
          {"B", R::Written}},
         4,
         0,
         5,
         75.0,
         100.0},
        {"failed twice, counted once", {{"A", R::Failed}, {"A", R::Failed}}, 0, 1, 2, 0.0, 0.0},
        {"written, then failed on a second job",
         {{"A", R::Written}, {"A", R::Failed}},
         0,
         1,
         2,
         100.0,
         0.0},
        {"a stop is in no yield", {{"A", R::Stopped}, {"B", R::Written}}, 1, 0, 2, 100.0, 100.0},
        {"only a stop", {{"A", R::Stopped}}, 0, 0, 1, std::nullopt, std::nullopt},
        {"stopped, then written: its first job is the one that wrote it",
         {{"A", R::Stopped}, {"A", R::Written}},
         1,
         0,
         2,
         100.0,
         100.0},
        {"written, then stopped: no longer counted written",
         {{"A", R::Written}, {"A", R::Stopped}},
         0,
         0,
         2,
         100.0,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StationBoard board;
        for (const DeviceTurn& turn : c.Turns) {
            // The slot is derived from the serial, so a repeated serial returns to its own slot
            // and different devices never displace each other.
            Turn(board, turn.Serial, "slot-" + turn.Serial, turn.Result);
        }
        const StationCounters& counters = board.Counters();
        EXPECT_EQ(counters.Written, c.Written);
        EXPECT_EQ(counters.Failed, c.Failed);
        EXPECT_EQ(Jobs(counters), c.Jobs);
        const CounterFigures figures = Figures(counters, minutes(10));
        EXPECT_EQ(Shown(figures.FirstPassYield), Shown(c.FirstPass));
        EXPECT_EQ(Shown(figures.Yield), Shown(c.Yield));
    }
}

TEST(StationCounters, DevicesPerHourOverTheLastHourAndNotFromAFewSeconds) {
    struct Case {
        const char* Name;
        std::vector<minutes> WrittenAt;  // one device each; the first turn starts at 0
        minutes Now;
        std::optional<double> PerHour;
    };
    // The span runs from the first turn, but is at most one hour. Three devices in 30 minutes give
    // 6 per hour; at minute 120 only those of minutes 70, 80 and 100 count, giving 3. No figure
    // and 0.0 differ: the first means nothing written or too short a span, the second an hour
    // without a written device.
    const Case cases[] = {
        {"nothing written yet", {}, minutes(30), std::nullopt},
        {"one device after seconds: too short a span", {minutes(0)}, minutes(1), std::nullopt},
        {"since the first turn, under an hour",
         {minutes(5), minutes(10), minutes(20)},
         minutes(30),
         6.0},
        {"the last hour only",
         {minutes(10), minutes(70), minutes(80), minutes(100)},
         minutes(120),
         3.0},
        {"none in the last hour", {minutes(10)}, minutes(120), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StationBoard board;
        // This turn starts the clock at 0 and is never ended, so it adds no written device. It has
        // slot s0 to itself; the devices below begin at s1.
        board.Apply(TurnStartedValue{AttachedDevice{"first", "s0", ""}}, minutes(0));
        for (size_t i = 0; i < c.WrittenAt.size(); ++i) {
            const std::string serial = "D" + std::to_string(i);
            Turn(board, serial, "s" + std::to_string(i + 1), DeviceResult::Written, {},
                 c.WrittenAt[i]);
        }
        EXPECT_EQ(Shown(Figures(board.Counters(), c.Now).DevicesPerHour), Shown(c.PerHour));
    }
}

TEST(StationBoard, KeepsTheRunMessagesBoundedAndTheInterrupts) {
    StationBoard board;
    // Three messages more than the board keeps: m0, m1 and m2 are dropped as the oldest, which
    // leaves m3 in front.
    for (size_t i = 0; i < kRunMessages + 3; ++i) {
        board.Apply(RunMessage{false, "m" + std::to_string(i), {}}, milliseconds(0));
    }
    board.Apply(RunInterrupted{2}, milliseconds(0));
    ASSERT_EQ(board.RunMessages().size(), kRunMessages);
    EXPECT_EQ(board.RunMessages().front(), "m3");
    EXPECT_EQ(board.Interrupts(), 2);
    // Messages and interrupts belong to the run as a whole and must not create a tile.
    EXPECT_TRUE(board.Tiles().empty());
}

}  // namespace
}  // namespace korvalin
