// korvalin-station's command line: korvalin-station [--simulate] [--arm] [--dontcheckversion]
// [--station-file FILE] [IMAGE.eraw].
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace korvalin {

struct StationCommandLine {
    bool Simulate = false;
    bool Arm = false;  // unattended: the devices found at start are written, then each one plugged
    bool DontCheckVersion = false;
    std::string StationFile;  // --station-file: in place of KORVALIN_STATION_FILE; empty: none
    std::string ImagePath;
};

struct ParsedStationCommandLine {
    std::optional<StationCommandLine> Options;  // unset: end at once with ExitCode
    int ExitCode = 0;                           // 0 after --help, 2 after a usage error
};

// args are the parameters after the program's own path.
ParsedStationCommandLine ParseStationCommandLine(const std::vector<std::string>& args,
                                                 std::ostream& out, std::ostream& err);

}  // namespace korvalin
