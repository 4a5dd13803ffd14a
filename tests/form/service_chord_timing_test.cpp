// The service chord's timing, on the 32-bit tick counter.
#include "form/service_chord.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/link/case_name.h"

namespace korvalin::test {
namespace {

// Ctrl and Alt default to held and Shift to released, so a case spells out the modifiers only
// where they matter.
struct Press {
    uint32_t afterMs;  // since the previous press
    char key;
    bool ctrl = true;
    bool alt = true;
    bool shift = false;
};

// The script of one chord and what it must produce. The two job fields stand last with defaults,
// so that cases without a job can leave them out; the rest are given by position, and a new field
// in the middle would shift them.
struct ChordCase {
    const char* name;
    uint32_t startTick;
    std::vector<Press> presses;
    std::vector<uint32_t> beeps;  // pitches, in order
    std::vector<bool> swallowed;  // per press
    int runs;
    bool jobExists = false;
    int refused = 0;
};
// GoogleTest finds this by its name and prints the case's name in a failure, instead of the bytes
// of the struct.
void PrintTo(const ChordCase& c, std::ostream* out) {
    *out << c.name;
}

class ServiceChord : public testing::TestWithParam<ChordCase> {};

// Feeds one script to ChordKeyDown, with a single state carried from press to press and a tick
// that the test computes itself, so no real time passes.
TEST_P(ServiceChord, BeepsSwallowsAndRunsAsTimed) {
    const ChordCase& c = GetParam();
    ChordState state;
    uint32_t now = c.startTick;
    std::vector<uint32_t> beeps;
    std::vector<bool> swallowed;
    int runs = 0;
    int refused = 0;
    for (const Press& press : c.presses) {
        // Unsigned addition wraps as the tick counter does. From 0xFFFFFF00, which is 256 below
        // the wrap, 1000 ms more gives 744, and 744 minus the start is again 1000 in 32 bits. A
        // comparison of absolute ticks would fail there.
        now += press.afterMs;
        const ChordAction action =
            ChordKeyDown(state, now, {press.key, press.ctrl, press.alt, press.shift}, c.jobExists);
        // A pitch of 0 means no beep, so the list can be shorter than the presses: a chord
        // cancelled at its third key has three presses and two beeps.
        if (action.BeepHz != 0) {
            beeps.push_back(action.BeepHz);
        }
        // Recorded for each press, also when it is false, so that the position in the list tells
        // which press went wrong.
        swallowed.push_back(action.Swallow);
        // Counted rather than kept as a flag, so that a chord that runs the test twice fails its
        // case.
        runs += action.RunTest ? 1 : 0;
        refused += action.RefusedForJob ? 1 : 0;
    }
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_EQ(swallowed, c.swallowed);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(refused, c.refused);
}

// Far enough below the wrap for the longest script, 6500 ms in all, so that only the case with its
// own start tick crosses it.
constexpr uint32_t kStart = 100000;
const std::vector<bool> kAllThree{true, true, true};

// The cases pin both limits from each side: the second key counts at 1999 ms and cancels at 2000,
// the third cancels at 2000 and runs at 2001. Gaps run from the previous chord key, whatever is
// pressed between: with X and A in the script, Y comes 100 + 900 = 1000 ms after P, and Q 1000 +
// 1500 = 2500 ms after Y. Swallowing depends on the key and on Ctrl and Alt, not on progress, so a
// lone Q is swallowed in silence. After a cancel a later Q does not help; only P starts again.
INSTANTIATE_TEST_SUITE_P(
    Timings, ServiceChord,
    testing::Values(ChordCase{"one_second_then_two_and_a_half_runs_the_test",
                              kStart,
                              {{0, 'P'}, {1000, 'Y'}, {2500, 'Q'}},
                              {500, 800, 1000},
                              kAllThree,
                              1},
                    ChordCase{"one_second_then_one_second_cancels",
                              kStart,
                              {{0, 'P'}, {1000, 'Y'}, {1000, 'Q'}},
                              {500, 800},
                              kAllThree,
                              0},
                    ChordCase{"second_key_after_2_1_s_cancels",
                              kStart,
                              {{0, 'P'}, {2100, 'Y'}, {2500, 'Q'}},
                              {500},
                              kAllThree,
                              0},
                    ChordCase{"second_key_at_exactly_2000_ms_cancels",
                              kStart,
                              {{0, 'P'}, {2000, 'Y'}, {2500, 'Q'}},
                              {500},
                              kAllThree,
                              0},
                    ChordCase{"second_key_at_1999_ms_counts",
                              kStart,
                              {{0, 'P'}, {1999, 'Y'}, {2500, 'Q'}},
                              {500, 800, 1000},
                              kAllThree,
                              1},
                    ChordCase{"third_key_at_exactly_2000_ms_cancels",
                              kStart,
                              {{0, 'P'}, {1000, 'Y'}, {2000, 'Q'}},
                              {500, 800},
                              kAllThree,
                              0},
                    ChordCase{"third_key_at_2001_ms_runs_the_test",
                              kStart,
                              {{0, 'P'}, {1000, 'Y'}, {2001, 'Q'}},
                              {500, 800, 1000},
                              kAllThree,
                              1},
                    ChordCase{"tick_counter_wraps_between_the_keys",
                              0xFFFFFF00u,
                              {{0, 'P'}, {1000, 'Y'}, {2500, 'Q'}},
                              {500, 800, 1000},
                              kAllThree,
                              1},
                    ChordCase{
                        "shift_held_counts",
                        kStart,
                        {{0, 'P', true, true, true}, {1000, 'Y', true, true, true}, {2500, 'Q'}},
                        {500, 800, 1000},
                        kAllThree,
                        1},
                    ChordCase{"without_alt_nothing_is_swallowed_or_armed",
                              kStart,
                              {{0, 'P', true, false}, {1000, 'Y'}, {2500, 'Q'}},
                              {},
                              {false, true, true},
                              0},
                    ChordCase{"without_ctrl_nothing_is_swallowed",
                              kStart,
                              {{0, 'P'}, {1000, 'Y', false, true}, {2500, 'Q'}},
                              {500},
                              {true, false, true},
                              0},
                    ChordCase{"other_keys_leave_the_chord_alone",
                              kStart,
                              {{0, 'P'}, {100, 'X'}, {900, 'Y'}, {1000, 'A'}, {1500, 'Q'}},
                              {500, 800, 1000},
                              {true, false, true, false, true},
                              1},
                    ChordCase{"first_key_again_restarts_the_chord",
                              kStart,
                              {{0, 'P'}, {3000, 'P'}, {1000, 'Y'}, {2500, 'Q'}},
                              {500, 500, 800, 1000},
                              {true, true, true, true},
                              1},
                    ChordCase{"third_key_alone_is_swallowed", kStart, {{0, 'Q'}}, {}, {true}, 0},
                    ChordCase{"cancelled_chord_needs_a_new_first_key",
                              kStart,
                              {{0, 'P'}, {1000, 'Y'}, {1000, 'Q'}, {2500, 'Q'}},
                              {500, 800},
                              {true, true, true, true},
                              0},
                    ChordCase{"job_running_refuses_the_test",
                              kStart,
                              {{0, 'P'}, {1000, 'Y'}, {2500, 'Q'}},
                              {500, 800},
                              kAllThree,
                              0,
                              true,
                              1}),
    CaseName());

}  // namespace
}  // namespace korvalin::test
