// history sync, history init-central and history --central.
#include "cli/history_central_command.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/history_command.h"
#include "cli/history_format.h"
#include "history/central_config.h"
#include "history/central_query.h"
#include "history/central_schema.h"
#include "history/history_location.h"
#include "history/job_history.h"
#include "history/job_recording.h"
#include "history/upload_pass.h"
#include "text/render.h"

namespace korvalin::cli {
namespace {

ExitCode Refuse(std::ostream& err, const std::string& line, ExitCode code) {
    err << "korvalin-cli: " << line << '\n';
    return code;
}

ExitCode Sync(const std::string& connection, std::ostream& out, std::ostream& err) {
    const std::string path = HistoryPathFor(ExecutableFolder());
    std::error_code missing;
    if (!std::filesystem::is_regular_file(path, missing)) {
        return Refuse(err,
                      OperatorText(TextId::CliHistoryUnreadable,
                                   {path + ": no such file (no job has been recorded there)"}),
                      ExitCode::Usage);
    }
    HistoryOpen opened = HistoryDb::Open(path, NowStamp());
    if (opened.Db == nullptr) {
        return Refuse(err, OperatorText(TextId::CliHistoryUnreadable, {opened.Error}),
                      ExitCode::Usage);
    }
    UploadReport report;
    const std::unique_ptr<CentralConnection> central =
        CentralConnection::Connect(connection, &report.Fault);
    if (central != nullptr) {
        report = UploadBacklog(*opened.Db, *central);
    } else if (const auto waiting = opened.Db->Unreported(0, &report.LocalError)) {
        report.Waiting = waiting->Waiting;
    }
    out << OperatorText(TextId::CliSyncDone,
                        {std::to_string(report.Uploaded), std::to_string(report.Waiting)})
        << '\n';
    if (report.Fault) {
        return Refuse(err, CentralFaultText(report.Fault), ExitCode::CentralUnavailable);
    }
    if (!report.LocalError.empty()) {
        return Refuse(err, OperatorText(TextId::CliHistoryUnreadable, {report.LocalError}),
                      ExitCode::Usage);
    }
    return ExitCode::Ok;
}

ExitCode Init(CentralConnection& central, std::ostream& out, std::ostream& err) {
    CentralFault fault;
    const std::optional<int> version = InitCentral(central, &fault);
    if (!version.has_value()) {
        return Refuse(err, CentralFaultText(fault), ExitCode::CentralUnavailable);
    }
    out << OperatorText(TextId::CliInitCentralDone, {std::to_string(*version)}) << '\n';
    return ExitCode::Ok;
}

ExitCode Query(CentralConnection& central, const CliOptions& options, std::ostream& out,
               std::ostream& err) {
    CentralFault fault;
    const auto rows =
        QueryCentral(central, {HistoryFilterOf(options), options.Station, options.Slot}, &fault);
    if (!rows.has_value()) {
        return Refuse(err, CentralFaultText(fault), ExitCode::CentralUnavailable);
    }
    if (options.Json) {
        PrintHistoryJson(out, *rows);
    } else if (options.Csv) {
        PrintHistoryCsv(out, *rows);
    } else {
        PrintHistoryTable(out, *rows);
    }
    return ExitCode::Ok;
}

}  // namespace

ExitCode RunCentralHistoryCommand(const CliOptions& options, std::ostream& out, std::ostream& err) {
    // The station file's central database, else the usual setting.
    const std::optional<std::string> connection =
        options.StationCentral ? options.StationCentral : CentralSettingFor(ExecutableFolder());
    if (!connection.has_value()) {
        return Refuse(err, OperatorText(TextId::CentralNotConfigured), ExitCode::Usage);
    }
    if (const std::string refusal = CheckCentralConnection(*connection); !refusal.empty()) {
        return Refuse(err, refusal, ExitCode::Usage);
    }
    if (options.HistoryStep == HistoryAction::Sync) {
        return Sync(*connection, out, err);
    }
    CentralFault fault;
    const std::unique_ptr<CentralConnection> central =
        CentralConnection::Connect(*connection, &fault);
    if (central == nullptr) {
        return Refuse(err, CentralFaultText(fault), ExitCode::CentralUnavailable);
    }
    return options.HistoryStep == HistoryAction::InitCentral ? Init(*central, out, err)
                                                             : Query(*central, options, out, err);
}

}  // namespace korvalin::cli
