// The history subcommand's dates and results: what is accepted, and the stored form it becomes.
#include "cli/history_query.h"

#include <gtest/gtest.h>

namespace korvalin::cli {
namespace {

// Until is a bound that is itself left out, so a date alone moves to the next midnight to take in
// its whole day, across month and year ends too. A moment stays as given for both ends, and one
// without a fraction gets .000.
TEST(HistoryQuery, DatesBecomeStoredTimeStamps) {
    struct Case {
        const char* Text;
        SpanEnd End;
        const char* Stamp;
    };
    const Case cases[] = {
        {"2026-12-16", SpanEnd::Since, "2026-12-16T00:00:00.000Z"},
        {"2026-12-16", SpanEnd::Until, "2026-12-17T00:00:00.000Z"},  // the day is included
        {"2026-12-31", SpanEnd::Until, "2027-01-01T00:00:00.000Z"},
        {"2028-02-28", SpanEnd::Until, "2028-02-29T00:00:00.000Z"},  // a leap year
        {"2026-02-28", SpanEnd::Until, "2026-03-01T00:00:00.000Z"},
        {"2026-12-16T06:42:32Z", SpanEnd::Since, "2026-12-16T06:42:32.000Z"},
        {"2026-12-16T06:42:32Z", SpanEnd::Until, "2026-12-16T06:42:32.000Z"},  // as given
        {"2026-12-16T06:42:32.123Z", SpanEnd::Since, "2026-12-16T06:42:32.123Z"},
        {"2026-12-16T23:59:59.999Z", SpanEnd::Until, "2026-12-16T23:59:59.999Z"},
    };
    for (const Case& c : cases) {
        // A refusal becomes a text that equals no stamp, so the failure shows it instead of an
        // exception ending the test.
        EXPECT_EQ(HistoryTimeBound(c.Text, c.End).value_or("<refused>"), c.Stamp) << c.Text;
    }
}

TEST(HistoryQuery, OtherTextsAreNotDates) {
    // Some cases come close: 2026 is no leap year, so it has no 29 February; a fraction needs
    // exactly three digits; the zone must be Z, not an offset. "+026-12-16" has the right length,
    // but a sign stands where a digit must.
    for (const char* text : {"",
                             "2026",
                             "2026-12",
                             "2026-1-16",
                             "2026-13-01",
                             "2026-02-29",
                             "2026-12-32",
                             "16.12.2026",
                             "2026/12/16",
                             "2026-12-16T",
                             "2026-12-16T06:42:32",
                             "2026-12-16T24:00:00Z",
                             "2026-12-16T06:60:00Z",
                             "2026-12-16T06:42:60Z",
                             "2026-12-16T06:42:32.12Z",
                             "2026-12-16T06:42:32.1234Z",
                             "2026-12-16 06:42:32Z",
                             "2026-12-16T06:42:32+01:00",
                             "2026-12-16x",
                             "+026-12-16",
                             "２０２６-12-16"}) {
        EXPECT_FALSE(HistoryTimeBound(text, SpanEnd::Since).has_value()) << text;
    }
}

TEST(HistoryQuery, ResultsAreTheStoredOnes) {
    for (const char* result : {"written", "failed", "refused", "interrupted"}) {
        EXPECT_TRUE(IsHistoryResult(result)) << result;
    }
    // The match is exact in case and spaces. "unfinished" is what the table shows for a job
    // without a result, so it is not a result to filter by.
    for (const char* other : {"", "Written", "ok", "unfinished", "written "}) {
        EXPECT_FALSE(IsHistoryResult(other)) << other;
    }
}

}  // namespace
}  // namespace korvalin::cli
