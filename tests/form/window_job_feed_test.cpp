// The window's side of a job's mailbox: lines kept only while the log is shown, the newest bar, a
// drop said in the log, and the job's warning after everything published before it.
#include "form/window_job_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/render.h"

namespace korvalin {
namespace {

// Records the window's calls in order, as "log:", "bar:", "beep:" and "error:" entries.
class RecordingWindow final : public IJobView {
  public:
    bool LogShown() const override { return Shown; }
    void AppendJobLog(const std::string& line) override { Calls.push_back("log:" + line); }
    void SetProgress(int32_t percent) override {
        Calls.push_back("bar:" + std::to_string(percent));
    }
    void ShowError(const std::string& text) override { Calls.push_back("error:" + text); }
    void Beep(uint32_t frequencyHz, uint32_t /*durationMs*/) override {
        Calls.push_back("beep:" + std::to_string(frequencyHz));
    }

    bool Shown = true;
    std::vector<std::string> Calls;
};

TEST(WindowJobFeed, TakesTheLinesWhileTheLogIsShownAndTheBarInItsPlace) {
    struct Case {
        const char* Name;
        bool LogShown;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"log shown", true, {"bar:10", "log:(00000) a", "bar:40", "log:(00010) b"}},
        {"log hidden: the lines are not kept, the bar moves", false, {"bar:10", "bar:40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RecordingWindow window;
        window.Shown = c.LogShown;
        int wakes = 0;
        WindowJobFeed feed(window, [&wakes] { ++wakes; });
        feed.Feed().Progress(1, 10, 10, 0);
        feed.Feed().Line("(00000) a");
        feed.Feed().Progress(4, 10, 40, 2);
        feed.Feed().Line("(00010) b");
        EXPECT_TRUE(window.Calls.empty());  // nothing reaches the window until it takes
        EXPECT_EQ(wakes, 1);

        feed.Take();
        EXPECT_EQ(window.Calls, c.Expected);
        feed.Take();
        EXPECT_EQ(window.Calls, c.Expected);  // taken once
    }
}

// Lines taken while the log was hidden do not come back once it is shown.
TEST(WindowJobFeed, LinesFromWhileHiddenDoNotComeBackWhenShown) {
    RecordingWindow window;
    window.Shown = false;
    WindowJobFeed feed(window, [] {});
    feed.Feed().Line("(00000) a");
    feed.Take();
    window.Shown = true;
    feed.Feed().Line("(00010) b");
    feed.Take();
    EXPECT_EQ(window.Calls, (std::vector<std::string>{"log:(00010) b"}));
}

TEST(WindowJobFeed, LinesBeyondTheBoundAreCountedInTheLog) {
    RecordingWindow window;
    WindowJobFeed feed(window, [] {});
    const size_t published = kMailboxLineLimit + 7;
    for (size_t i = 0; i < published; ++i) {
        feed.Feed().Line(std::to_string(i));
    }
    feed.Take();
    ASSERT_EQ(window.Calls.size(), kMailboxLineLimit + 1);
    EXPECT_EQ(window.Calls.front(), "log:0");
    EXPECT_EQ(window.Calls[kMailboxLineLimit - 1], "log:" + std::to_string(kMailboxLineLimit - 1));
    EXPECT_EQ(window.Calls.back(), "log:" + OperatorText(TextId::JobLinesDropped, {"7"}));
}

// The warning, with its tone, comes after what the job published before it and before what came
// after it.
TEST(WindowJobFeed, TheWarningComesInItsPlaceWithItsTone) {
    RecordingWindow window;
    WindowJobFeed feed(window, [] {});
    feed.Feed().Line("(00100) sector 9");
    feed.Feed().Progress(3, 4, 75, 9);
    feed.Feed().Warning("Block contain only FF");
    feed.Feed().Line("(00110) sector 10");
    feed.Take();
    EXPECT_EQ(window.Calls,
              (std::vector<std::string>{"log:(00100) sector 9", "bar:75", "beep:500",
                                        "error:Block contain only FF", "log:(00110) sector 10"}));
}

}  // namespace
}  // namespace korvalin
