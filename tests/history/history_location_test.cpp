// Where the history file goes: the override, the portable copy, the XDG data folder.
#include "history/history_location.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

// An override beats every other rule; then a program folder that holds settings or can be written
// keeps the history beside the program; then comes an absolute XDG data folder, then .local/share
// under the home folder. With neither folder known, the last resort is the program folder again,
// even when it cannot be written.
TEST(HistoryLocationTest, FollowsTheSettingsFilesPortableRuleThenXdgData) {
    struct Case {
        bool HoldsSettings;
        bool Writable;
        const char* XdgData;
        const char* Home;
        const char* Override;
        const char* Expected;
    };
    const Case cases[] = {
        {true, false, "/x", "/home/u", "", "/opt/k/korvalin-history.sqlite"},
        {false, true, "/x", "/home/u", "", "/opt/k/korvalin-history.sqlite"},
        {false, false, "/x/data", "/home/u", "", "/x/data/korvalin/korvalin-history.sqlite"},
        {false, false, "/x/data/", "/home/u", "", "/x/data/korvalin/korvalin-history.sqlite"},
        {false, false, "relative", "/home/u", "",
         "/home/u/.local/share/korvalin/korvalin-history.sqlite"},
        {false, false, "", "/home/u", "", "/home/u/.local/share/korvalin/korvalin-history.sqlite"},
        {false, false, "", "", "", "/opt/k/korvalin-history.sqlite"},
        {true, true, "/x", "/home/u", "/srv/h.sqlite", "/srv/h.sqlite"},
    };
    for (const Case& c : cases) {
        // Home comes before XdgData here, the reverse of Case, and a swap would still compile.
        // /cfg is in no expected path, so a history placed there would fail.
        SettingsPlace place{"/opt/k/", c.HoldsSettings, c.Writable, "/cfg", c.Home, c.XdgData};
        EXPECT_EQ(ChooseHistoryPath(place, c.Override), c.Expected)
            << c.HoldsSettings << c.Writable << " " << c.XdgData << " " << c.Home;
    }
}

}  // namespace
}  // namespace korvalin
