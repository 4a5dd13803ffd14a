// The station file and the backend, and how their refusal is told.
#include "station_app/station_start.h"

#include <QMessageBox>
#include <ostream>

#include "central/central_config.h"
#include "history/job_history.h"
#include "qt_common/signal_close.h"
#include "qt_common/text_codec.h"
#include "text/render.h"

namespace korvalin {
namespace {

StationStart Failed(const std::string& message, int exitCode, std::ostream& err, bool withBox) {
    err << "korvalin-station: " << message << '\n' << std::flush;
    // Once a signal asked the end, no box waits for the operator.
    if (withBox && !CloseOnSignal::Received()) {
        QMessageBox::critical(nullptr, ToQt(OperatorText(TextId::StationStartFailed)),
                              ToQt(message));
    }
    StationStart start;
    start.ExitCode = exitCode;
    return start;
}

}  // namespace

StationStart StartStation(const StationCommandLine& options, const std::string& appDirectory,
                          std::ostream& err, bool withBox) {
    const StationFilePlace place = ProbeStationFilePlace(appDirectory, options.StationFile);
    StationFileResult station =
        LoadStationFile(ChooseStationFilePath(place), !place.Override.empty(), DefaultStationName(),
                        CheckCentralConnection);
    if (!station.Config.has_value()) {
        return Failed(station.Error, kStationFileUnusable, err, withBox);
    }
    std::string error;
    StationStart start;
    start.Backend =
        MakeBackend(options.Simulate ? BackendKind::SimulatedBench : SystemBridgeKind(), &error);
    if (start.Backend == nullptr) {
        // The simulated bench fails for its bench file; a system bridge for its own reasons.
        return Failed(error, options.Simulate ? kStationFileUnusable : kStationStartFailed, err,
                      withBox);
    }
    start.Config = std::move(station.Config);
    return start;
}

}  // namespace korvalin
