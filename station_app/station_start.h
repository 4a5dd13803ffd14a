// korvalin-station's start before its window: the station file and the bridge backend. What
// cannot be used is said on stderr and, when a display is there, in a message box, since an
// operator who started the program from the desktop sees no stderr; the exit code says which.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "backend/bridge_backend.h"
#include "station_view/station_command_line.h"
#include "station_view/station_file.h"

namespace korvalin {

inline constexpr int kStationStartFailed = 1;
// A station file or bench file that cannot be used.
inline constexpr int kStationFileUnusable = 2;

struct StationStart {
    std::optional<StationConfig> Config;
    std::unique_ptr<IBridgeBackend> Backend;
    int ExitCode = 0;  // not 0: the program ends with it, the reason already said
};

// Reads the station file the options and the program's folder name, then makes the backend.
// err gets what failed; with withBox a message box says it too and is answered first.
StationStart StartStation(const StationCommandLine& options, const std::string& appDirectory,
                          std::ostream& err, bool withBox);

}  // namespace korvalin
