// The inbox between the station's thread and the window: order kept, a bar's moves coalesced.
#include "station_view/station_inbox.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvalin {
namespace {

// Feeds an inbox known events and checks what Take hands back, first on one thread for order and
// merging, then with a second thread putting while this one takes.
TEST(StationInbox, KeepsTheOrderAndOnlyTheNewestBarOfADevice) {
    StationInbox inbox;
    inbox.Put(AttachedDevice{"A", "s1", ""});
    inbox.Put(JobProgressValue{"A", "s1", 1, 10, 10, 3});
    inbox.Put(JobProgressValue{"A", "s1", 2, 10, 20, 3});
    inbox.Put(JobProgressValue{"B", "s2", 1, 10, 10, 3});
    inbox.Put(JobProgressValue{"A", "s1", 3, 10, 30, 3});  // B's move between keeps A's together
    inbox.Put(JobLogLine{"A", "s1", "line"});
    inbox.Put(JobProgressValue{"A", "s1", 4, 10, 40, 3});
    inbox.Put(DeviceDetached{"A", "s1"});
    const std::vector<StationEvent> events = inbox.Take();
    std::vector<std::string> seen;
    for (const StationEvent& event : events) {
        if (const auto* bar = std::get_if<JobProgressValue>(&event)) {
            seen.push_back(bar->Serial + std::to_string(bar->Percent));
        } else {
            // The number is the event's position in the StationEvent variant, so reordering its
            // alternatives changes the expected strings.
            seen.push_back(EventSlot(event) + ":" + std::to_string(event.index()));
        }
    }
    // A's 10, 20 and 30 leave one entry, A30, in the place of the first and so ahead of B10. The
    // log line ends that merging, so 40 gets its own entry after it.
    EXPECT_EQ(seen, (std::vector<std::string>{"s1:0", "A30", "B10", "s1:6", "A40", "s1:9"}));
    EXPECT_TRUE(inbox.Take().empty());
}

TEST(StationInbox, LosesNothingWhenTheStationsThreadPutsWhileTheWindowTakes) {
    StationInbox inbox;
    constexpr int kLines = 20000;
    std::thread station([&] {
        for (int i = 0; i < kLines; ++i) {
            inbox.Put(JobLogLine{"A", "s1", std::to_string(i)});
        }
    });
    // Runs on across batches, so a line lost, repeated or swapped between two takes shows as a
    // mismatch.
    int expected = 0;
    while (expected < kLines) {
        for (const StationEvent& event : inbox.Take()) {
            ASSERT_EQ(std::get<JobLogLine>(event).Line, std::to_string(expected));
            ++expected;
        }
    }
    station.join();
}

}  // namespace
}  // namespace korvalin
