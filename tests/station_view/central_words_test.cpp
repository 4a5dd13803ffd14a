// The header's line on the central database, for each state the uploader reports.
#include "station_view/central_words.h"

#include <gtest/gtest.h>

#include "text/language.h"

namespace korvalin {
namespace {

// Gives DescribeCentral each reach state with a number of waiting rows and compares the exact text
// and the flag that calls for a person. A count is worded for Reachable above zero and for
// Unreachable; Unknown with 3 rows waiting shows none. Unreachable alone sets NeedsPerson.
TEST(CentralWords, SayEachStateAndTheRowsThatWait) {
    struct Case {
        CentralStatus Status;
        const char* Text;
        bool NeedsPerson;
    };
    const Case cases[] = {
        {{CentralReach::NotConfigured, 0}, "Центральная база: не настроена", false},
        {{CentralReach::Unknown, 3}, "Центральная база: проверяется", false},
        {{CentralReach::Reachable, 0}, "Центральная база: доступна", false},
        {{CentralReach::Reachable, 12},
         "Центральная база: доступна, записей к отправке: 12",
         false},
        {{CentralReach::Unreachable, 7},
         "Центральная база недоступна: записей ждут на станции: 7",
         true},
    };
    // The expected texts are Russian, so the language must be set before DescribeCentral builds
    // its words.
    const ScopedOperatorLanguage russian(Language::Russian);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const CentralWords words = DescribeCentral(c.Status);
        EXPECT_EQ(words.Text, c.Text);
        EXPECT_EQ(words.NeedsPerson, c.NeedsPerson);
    }
}

}  // namespace
}  // namespace korvalin
