// history sync, history init-central and history --central.
#include "cli/history_central_command.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "central/central_config.h"
#include "central/central_query.h"
#include "central/central_schema.h"
#include "central/upload_pass.h"
#include "cli/history_command.h"
#include "cli/history_format.h"
#include "files/program_folder.h"
#include "history/history_location.h"
#include "history/job_history.h"
#include "text/render.h"

namespace korvalin::cli {
namespace {

// Runs the history steps that need the central database, settling on one connection string first
// and refusing early when there is none or its check fails. Sync opens the local history before it
// connects and still reports the backlog when the server cannot be reached. Init and Query share a
// connection made for them by the entry function. A failure that ends a command goes through
// Refuse, which writes one prefixed line to err and passes the exit code back, so out carries
// results only.
ExitCode Refuse(std::ostream& err, const std::string& line, ExitCode code) {
    err << "korvalin-cli: " << line << '\n';
    return code;
}

// What went up, what the server held already, what waits and what is set aside on stdout; each
// row set aside or held otherwise by the server named on err.
void PrintSyncReport(const UploadReport& report, std::ostream& out, std::ostream& err) {
    out << OperatorText(TextId::CentralSyncDone,
                        {std::to_string(report.Uploaded), std::to_string(report.Waiting)})
        << '\n';
    if (report.Uploaded > 0) {
        out << OperatorText(TextId::CentralSyncHeld,
                            {std::to_string(report.New), std::to_string(report.Held),
                             std::to_string(report.Differing.size())})
            << '\n';
    }
    // Can be printed with no rows named below: without a connection, Sync fills in the counts but
    // not the list.
    if (report.SetAsideInFile > 0) {
        out << OperatorText(TextId::CentralSyncSetAside, {std::to_string(report.SetAsideInFile)})
            << '\n';
    }
    for (const SetAsideRow& row : report.SetAside) {
        err << "korvalin-cli: "
            << OperatorText(TextId::CentralRowSetAside, {row.JobId, row.Serial, row.Reason})
            << '\n';
    }
    for (const std::string& jobId : report.Differing) {
        err << "korvalin-cli: " << OperatorText(TextId::CentralHeldDiffers, {jobId}) << '\n';
    }
}

ExitCode Sync(const std::string& connection, std::ostream& out, std::ostream& err) {
    const std::string path = HistoryPathFor(ProgramFolder());
    // With an error code passed in, a failed lookup does not throw; it counts as no history
    // recorded, like a missing file.
    std::error_code missing;
    if (!std::filesystem::is_regular_file(path, missing)) {
        return Refuse(err, OperatorText(TextId::HistoryNotRecordedYet, {path}), ExitCode::Usage);
    }
    HistoryOpen opened = HistoryDb::Open(path, NowStamp());
    if (opened.Db == nullptr) {
        return Refuse(err, OperatorText(TextId::HistoryUnreadable, {opened.Error}),
                      ExitCode::Usage);
    }
    // Connect writes its fault straight into this report, where it survives the offline branch.
    // Once connected, the result of UploadBacklog replaces the whole report.
    UploadReport report;
    const std::unique_ptr<CentralConnection> central =
        CentralConnection::Connect(connection, &report.Fault);
    if (central != nullptr) {
        // An explicit sync gives the rows set aside another try: the server may take them now.
        report = UploadBacklog(*opened.Db, *central, kUploadBatchRows, {}, true);
    } else if (const auto counts = opened.Db->CountUpload(&report.LocalError)) {
        // Offline, with 12 rows waiting and 2 set aside, both counts are still printed before the
        // central fault is.
        report.Waiting = counts->Waiting;
        report.SetAsideInFile = counts->SetAside;
    }
    // Printed before the errors are looked at, so a pass that stopped partway still shows what it
    // did.
    PrintSyncReport(report, out, err);
    // Tested before LocalError: when both are set, the exit code is CentralUnavailable.
    if (report.Fault) {
        return Refuse(err, CentralFaultText(report.Fault, CentralUse::Upload),
                      ExitCode::CentralUnavailable);
    }
    if (!report.LocalError.empty()) {
        return Refuse(err, OperatorText(TextId::HistoryUnreadable, {report.LocalError}),
                      ExitCode::Usage);
    }
    // Rows set aside or held differently do not change the code; they were named on err.
    return ExitCode::Ok;
}

ExitCode Init(CentralConnection& central, std::ostream& out, std::ostream& err) {
    CentralFault fault;
    const std::optional<int> version = InitCentral(central, &fault, [&err](int from, int to) {
        err << OperatorText(TextId::CentralMigrationStep,
                            {std::to_string(from), std::to_string(to)})
            << std::endl;  // said before a step that may take minutes
    });
    if (!version.has_value()) {
        return Refuse(err, CentralFaultText(fault, CentralUse::Read), ExitCode::CentralUnavailable);
    }
    // Migration steps went to err, which leaves this as the only line on out.
    out << OperatorText(TextId::CentralInitDone, {std::to_string(*version)}) << '\n';
    return ExitCode::Ok;
}

ExitCode Query(CentralConnection& central, const CliOptions& options, std::ostream& out,
               std::ostream& err) {
    CentralFault fault;
    const auto rows =
        QueryCentral(central, {HistoryFilterOf(options), options.Station, options.Slot}, &fault);
    // No value means the query failed; an empty list of rows is a success and still goes to the
    // printer.
    if (!rows.has_value()) {
        return Refuse(err, CentralFaultText(fault, CentralUse::Read), ExitCode::CentralUnavailable);
    }
    // Json is tested first, so it wins when Csv is set too.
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
        options.StationCentral ? options.StationCentral : CentralSettingFor(ProgramFolder());
    if (!connection.has_value()) {
        return Refuse(err, OperatorText(TextId::CentralNotConfigured), ExitCode::Usage);
    }
    if (const std::string refusal = CheckCentralConnection(*connection); !refusal.empty()) {
        return Refuse(err, refusal, ExitCode::Usage);
    }
    if (options.HistoryStep == HistoryAction::Sync) {
        return Sync(*connection, out, err);
    }
    // Needed before connecting, because the bounds are handed to Connect: a migration step may
    // take minutes, so init-central gets its own.
    const bool init = options.HistoryStep == HistoryAction::InitCentral;
    CentralFault fault;
    const std::unique_ptr<CentralConnection> central =
        CentralConnection::Connect(*connection, &fault, init ? kMigrationBounds : CentralBounds{});
    if (central == nullptr) {
        return Refuse(err, CentralFaultText(fault, CentralUse::Read), ExitCode::CentralUnavailable);
    }
    // Any step other than sync and init-central ends up as a query.
    return init ? Init(*central, out, err) : Query(*central, options, out, err);
}

}  // namespace korvalin::cli
