// The board: tiles in the station file's order, unnamed slots after, and the counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station_view/station_board.h"

namespace korvalin {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

// One device's whole turn in a slot, ending in result.
void Turn(StationBoard& board, const std::string& serial, const std::string& slot,
          DeviceResult result, std::vector<uint16_t> protectedSectors = {}) {
    board.Apply(AttachedDevice{serial, slot, ""}, milliseconds(0));
    board.Apply(TurnStartedValue{AttachedDevice{serial, slot, ""}}, milliseconds(0));
    DeviceOutcomeValue outcome;
    outcome.Serial = serial;
    outcome.Slot = slot;
    outcome.Result = result;
    outcome.JobRan = result != DeviceResult::Refused;
    outcome.ProtectedSectors = std::move(protectedSectors);
    board.Apply(outcome, milliseconds(0));
}

std::vector<std::string> Labels(const StationBoard& board) {
    std::vector<std::string> labels;
    for (const TileState& tile : board.Tiles()) {
        labels.push_back(tile.Label);
    }
    return labels;
}

TEST(StationBoard, NamedSlotsFirstInTheirOrderThenUnnamedAsTheyAppear) {
    StationBoard board({{"1-1.4", "A1"}, {"1-1.2", "A2"}});
    EXPECT_EQ(Labels(board), (std::vector<std::string>{"A1", "A2"}));
    board.Apply(AttachedDevice{"X", "3-2", ""}, milliseconds(0));
    board.Apply(AttachedDevice{"Y", "1-1.2", ""}, milliseconds(0));
    board.Apply(AttachedDevice{"Z", "1-9", ""}, milliseconds(0));
    EXPECT_EQ(Labels(board), (std::vector<std::string>{"A1", "A2", "3-2", "1-9"}));
    EXPECT_EQ(board.Tiles()[1].Serial, "Y");
    EXPECT_EQ(board.Tiles()[0].Phase, TilePhase::Empty);
}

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

TEST(StationBoard, CountsJobsNotRefusalsAndNotTheReplugStep) {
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
    DeviceOutcomeValue late;
    late.Serial = "A";
    late.Slot = "s1";
    board.Apply(late, milliseconds(0));

    const StationCounters& counters = board.Counters();
    EXPECT_EQ(counters.Written, 2U);
    EXPECT_EQ(counters.Failed, 2U);
    EXPECT_EQ(counters.Refused, 1U);
    EXPECT_EQ(counters.Stopped, 1U);
    EXPECT_DOUBLE_EQ(YieldPercent(counters), 50.0);
    EXPECT_EQ(board.FailedPresent(), (std::vector<std::string>{"C", "D"}));
}

TEST(StationCounters, YieldAndDevicesPerHour) {
    struct Case {
        uint32_t Written;
        uint32_t Failed;
        milliseconds Since;
        double Yield;
        double PerHour;
    };
    const Case cases[] = {
        {0, 0, minutes(10), 0.0, 0.0},
        {4, 1, minutes(30), 80.0, 8.0},
        {3, 0, minutes(60), 100.0, 3.0},
        {0, 2, minutes(60), 0.0, 0.0},
        {5, 0, milliseconds(500), 100.0, 0.0},  // under a second: no rate yet
        {1, 0, std::chrono::seconds(36), 100.0, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Written) + "/" + std::to_string(c.Failed));
        const StationCounters counters{c.Written, c.Failed, 7, 3};
        EXPECT_DOUBLE_EQ(YieldPercent(counters), c.Yield);
        EXPECT_NEAR(DevicesPerHour(counters, c.Since), c.PerHour, 1e-9);
    }
}

TEST(StationBoard, KeepsTheRunMessagesBoundedAndTheInterrupts) {
    StationBoard board;
    for (size_t i = 0; i < kRunMessages + 3; ++i) {
        board.Apply(RunMessage{false, "m" + std::to_string(i)}, milliseconds(0));
    }
    board.Apply(RunInterrupted{2}, milliseconds(0));
    ASSERT_EQ(board.RunMessages().size(), kRunMessages);
    EXPECT_EQ(board.RunMessages().front(), "m3");
    EXPECT_EQ(board.Interrupts(), 2);
    EXPECT_TRUE(board.Tiles().empty());
}

}  // namespace
}  // namespace korvalin
