// The station file, korvalin-station.ini: the station's name, operator, lot, central history and
// the names and order of its slots.
//
//   [station]
//   name = Bench 3          ; default: KORVALIN_STATION, else the host name
//   operator = Ivanova      ; optional
//   lot = 2026-118          ; optional
//   central = service=korvalin
//   [slots]
//   1-1.4 = A1              ; port path = the tile's name, in the order shown
//
// A ';' that begins a value or follows a space or a tab starts a comment to the end of the line.
//
// Where it is: the file named on the command line (--station-file), else KORVALIN_STATION_FILE
// when set; else beside the program when it is there; else the user's configuration folder
// ($XDG_CONFIG_HOME/korvalin/, else ~/.config/korvalin/). KORVALIN_STATION is the station's name,
// as for every program, never the file's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "station_view/station_board.h"

namespace korvalin {

inline constexpr const char* kStationFileName = "korvalin-station.ini";
inline constexpr const char* kStationFileVariable = "KORVALIN_STATION_FILE";

struct StationConfig {
    std::string Name;
    std::string Operator;
    std::string Lot;
    std::optional<std::string> Central;  // the central history's connection string
    std::vector<SlotName> Slots;         // in the file's order
};

struct StationFileResult {
    std::optional<StationConfig> Config;  // unset when the file is refused
    std::string Error;                    // the operator's message when refused
};

// What the choice of the file depends on, gathered by ProbeStationFilePlace.
struct StationFilePlace {
    std::string Override;      // the file named: --station-file, else KORVALIN_STATION_FILE
    std::string AppDirectory;  // ends in a path separator
    bool AppDirectoryHoldsFile = false;
    std::string XdgConfigHome;
    std::string Home;
};

std::string ChooseStationFilePath(const StationFilePlace& place);
// named is the file the command line names; empty: none.
StationFilePlace ProbeStationFilePlace(const std::string& appDirectory, const std::string& named);

// Checks a central connection string: empty when it can be used, else the reason. A build
// without the central history passes none: the key is then kept and never used.
using CentralStringCheck = std::function<std::string(const std::string& connection)>;

// The file's text read into a configuration; path names the file in messages, defaultName is the
// station's name when the file gives none.
StationFileResult ParseStationFile(const std::string& text, const std::string& path,
                                   const std::string& defaultName,
                                   const CentralStringCheck& checkCentral);

// Reads the file at path (a bounded regular file). A missing file gives the defaults, unless it
// was named explicitly (--station-file, KORVALIN_STATION_FILE): then it is an error.
StationFileResult LoadStationFile(const std::string& path, bool named,
                                  const std::string& defaultName,
                                  const CentralStringCheck& checkCentral);

}  // namespace korvalin
