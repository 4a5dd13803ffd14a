// Where the station window looks for its station file on Windows.
#include <gtest/gtest.h>

#include "win32/station/station_places.h"

namespace korvalin::win32 {
namespace {

// Runs ChooseStationFileOnWindows over a table of situations, each row giving the inputs and the
// path that must come back. Holds and Writable reach it inside a SettingsPlace, Named and AppData
// as arguments of their own, and an empty string in either means that there is none. Between them
// the rows fix the precedence: named file, program's folder, roaming folder.
struct PlaceCase {
    const char* Name;
    std::string Named;
    bool Holds;     // the program's folder holds a station file
    bool Writable;  // the program's folder takes new files
    std::string AppData;
    std::string Expected;
};

TEST(StationFileOnWindows, NamedFileElseBesideTheProgramElseTheUsersAppData) {
    // Ends in a separator, so the expected paths append the file name directly; roaming has none,
    // and inRoaming adds it.
    const std::string app = "C:\\Benches\\Korvalin\\";
    const std::string roaming = "C:\\Users\\op\\AppData\\Roaming";
    const std::string inRoaming = roaming + "\\Korvalin\\korvalin-station.ini";
    const PlaceCase cases[] = {
        {"named wins", "D:\\st.ini", true, true, roaming, "D:\\st.ini"},
        {"named wins over the roaming folder", "D:\\st.ini", false, false, roaming, "D:\\st.ini"},
        {"beside the program when there", "", true, false, roaming, app + "korvalin-station.ini"},
        {"beside a writable program", "", false, true, roaming, app + "korvalin-station.ini"},
        {"else the roaming folder", "", false, false, roaming, inRoaming},
        {"a folder given with its separator", "", false, false, roaming + "\\", inRoaming},
        {"no roaming folder: beside the program", "", false, false, "",
         app + "korvalin-station.ini"},
    };
    for (const PlaceCase& c : cases) {
        const SettingsPlace place{app, c.Holds, c.Writable, "", "", ""};
        EXPECT_EQ(ChooseStationFileOnWindows(c.Named, place, c.AppData), c.Expected) << c.Name;
    }
}

}  // namespace
}  // namespace korvalin::win32
