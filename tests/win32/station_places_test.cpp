// Where the station window looks for its station file on Windows.
#include <gtest/gtest.h>

#include "win32/station/station_places.h"

namespace korvalin::win32 {
namespace {

struct PlaceCase {
    const char* Name;
    StationFilePlace Place;
    std::string AppData;
    std::string Expected;
};

TEST(StationFileOnWindows, NamedFileElseBesideTheProgramElseTheUsersAppData) {
    const std::string app = "C:\\Benches\\Korvalin\\";
    const PlaceCase cases[] = {
        {"named wins",
         {"D:\\st.ini", app, true, "", ""},
         "C:\\Users\\op\\AppData\\Roaming",
         "D:\\st.ini"},
        {"beside the program when there",
         {"", app, true, "", ""},
         "C:\\Users\\op\\AppData\\Roaming",
         app + "korvalin-station.ini"},
        {"else the roaming folder",
         {"", app, false, "", ""},
         "C:\\Users\\op\\AppData\\Roaming",
         "C:\\Users\\op\\AppData\\Roaming\\Korvalin\\korvalin-station.ini"},
        {"a folder given with its separator",
         {"", app, false, "", ""},
         "C:\\Users\\op\\AppData\\Roaming\\",
         "C:\\Users\\op\\AppData\\Roaming\\Korvalin\\korvalin-station.ini"},
        {"no roaming folder: beside the program",
         {"", app, false, "", ""},
         "",
         app + "korvalin-station.ini"},
    };
    for (const PlaceCase& c : cases) {
        EXPECT_EQ(ChooseStationFileOnWindows(c.Place, c.AppData), c.Expected) << c.Name;
    }
}

}  // namespace
}  // namespace korvalin::win32
