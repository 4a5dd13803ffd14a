// Batches of unreported rows sent to the central table, then marked in the history file; a batch
// the server refuses for a row's content is sent again row by row, and the refused rows set aside.
#include "central/upload_pass.h"

#include <time.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "central/central_rows.h"
#include "central/central_schema.h"

namespace korvalin {
namespace {

void KillHereWhenTesting() {
    const char* hook = std::getenv(kKillAfterCommitVariable);
    if (hook != nullptr && std::strcmp(hook, "1") == 0) {
        std::raise(SIGKILL);
    }
}

// This thread's processor time so far.
std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The columns' names, or their expressions as a query reads them, separated by commas.
std::string ColumnList(std::string_view CentralColumn::*part) {
    std::string list;
    for (const CentralColumn& column : CentralColumns()) {
        list += (list.empty() ? "" : ", ") + std::string(column.*part);
    }
    return list;
}

// What the server did with a batch.
struct BatchResult {
    std::vector<int64_t> Stored;  // row ids now on the server, new or held
    std::vector<RefusedRow> Refused;
    std::vector<SetAsideRow> Named;  // the refused rows as the operator is told
    int64_t New = 0;
    int64_t Held = 0;
    std::vector<std::string> Differing;
};

// One statement for rows; false with fault set when the server refused it.
bool SendRows(CentralConnection& central, const std::vector<HistoryRow>& rows, BatchResult* result,
              CentralFault* fault) {
    PgValues values;
    for (const HistoryRow& row : rows) {
        const PgValues rowValues = UploadValues(row);
        values.insert(values.end(), rowValues.begin(), rowValues.end());
    }
    // One statement: the server has committed every row of it once it answers.
    const PgResult answer = central.Run(UploadStatement(rows.size()), values, fault);
    if (!answer) {
        return false;
    }
    for (const PgValues& stored : CentralConnection::Rows(answer)) {
        const bool isNew = stored.at(1) == "t";
        result->New += isNew ? 1 : 0;
        result->Held += isNew ? 0 : 1;
        if (stored.at(2) == "t") {
            result->Differing.push_back(stored.at(0).value_or(""));
        }
    }
    for (const HistoryRow& row : rows) {
        result->Stored.push_back(row.Id);
    }
    return true;
}

// Each row alone: the ones refused for their content are set aside, the others stored. false
// with fault set when the server failed otherwise.
bool SendEach(CentralConnection& central, const std::vector<HistoryRow>& rows, BatchResult* result,
              CentralFault* fault) {
    for (const HistoryRow& row : rows) {
        CentralFault rowFault;
        if (SendRows(central, {row}, result, &rowFault)) {
            continue;
        }
        if (rowFault.Kind != CentralFaultKind::RowRefused) {
            *fault = rowFault;
            return false;
        }
        result->Refused.push_back({row.Id, rowFault.Detail});
        result->Named.push_back({row.Start.JobId, row.Start.Serial, rowFault.Detail});
    }
    return true;
}

// Sends a batch and records what became of it in the file; false when the pass must end.
bool UploadBatch(HistoryDb& history, CentralConnection& central,
                 const std::vector<HistoryRow>& rows, UploadReport* report) {
    BatchResult result;
    CentralFault fault;
    if (!SendRows(central, rows, &result, &fault)) {
        // A row the server refuses must not hold back the others: each goes alone.
        if (fault.Kind != CentralFaultKind::RowRefused) {
            report->Fault = fault;
            return false;
        }
        if (!SendEach(central, rows, &result, &report->Fault)) {
            return false;
        }
    }
    KillHereWhenTesting();
    if (!history.MarkReported(result.Stored, &report->LocalError) ||
        (!result.Refused.empty() && !history.SetAside(result.Refused, &report->LocalError))) {
        return false;
    }
    report->Uploaded += static_cast<int64_t>(result.Stored.size());
    report->New += result.New;
    report->Held += result.Held;
    report->Differing.insert(report->Differing.end(), result.Differing.begin(),
                             result.Differing.end());
    report->SetAside.insert(report->SetAside.end(), result.Named.begin(), result.Named.end());
    return true;
}

// The pass itself; the counts of what waits are read afterwards.
void SendBacklog(HistoryDb& history, CentralConnection& central, int batchRows,
                 const BetweenBatches& between, bool retrySetAside, UploadReport* report) {
    UnreportedScope scope{0, retrySetAside};
    bool checked = false;
    for (;;) {
        const auto batchStart = ThreadCpuTime();
        std::optional<UnreportedRows> batch =
            history.Unreported(batchRows, &report->LocalError, scope);
        if (!batch.has_value() || batch->Rows.empty()) {
            return;
        }
        // Nothing is sent into tables that are not ours or of another version.
        if (!checked && !CheckCentralSchema(central, &report->Fault)) {
            return;
        }
        checked = true;
        scope.AfterId = batch->Rows.back().Id;
        if (!UploadBatch(history, central, batch->Rows, report)) {
            return;
        }
        const bool moreMayWait = batch->Rows.size() == static_cast<size_t>(batchRows);
        if (moreMayWait && between && !between(ThreadCpuTime() - batchStart)) {
            return;
        }
    }
}

}  // namespace

std::string UploadStatement(size_t count) {
    const auto& columns = CentralColumns();
    std::string values;
    size_t parameter = 1;
    for (size_t row = 0; row < count; ++row) {
        values += row == 0 ? "(" : ", (";
        for (size_t c = 0; c < columns.size(); ++c) {
            values += (c == 0 ? "$" : ", $") + std::to_string(parameter++) +
                      "::" + std::string(columns[c].Type);
        }
        values += ")";
    }
    const std::string names = ColumnList(&CentralColumn::Name);
    // Both sides read back as a query reads them, so that a row stored by an older program (a
    // NULL slot) compares equal to the same row sent now.
    const std::string digest = "md5(ROW(" + ColumnList(&CentralColumn::Select) + ")::text)";
    // The main query sees the table as it was before the INSERT: the rows held already.
    return "WITH incoming (" + names + ") AS (VALUES " + values + "), stored AS (INSERT INTO " +
           kCentralJobsTable + " (" + names +
           ") SELECT * FROM incoming ON CONFLICT (job_id) DO NOTHING RETURNING job_id) "
           "SELECT sent.job_id::text, stored.job_id IS NOT NULL, "
           "stored.job_id IS NULL AND held.digest <> sent.digest "
           "FROM (SELECT job_id, " +
           digest +
           " AS digest FROM incoming) AS sent "
           "LEFT JOIN stored ON stored.job_id = sent.job_id "
           "LEFT JOIN (SELECT job_id, " +
           digest + " AS digest FROM " + kCentralJobsTable +
           ") AS held ON held.job_id = sent.job_id";
}

UploadReport UploadBacklog(HistoryDb& history, CentralConnection& central, int batchRows,
                           const BetweenBatches& between, bool retrySetAside) {
    UploadReport report;
    SendBacklog(history, central, batchRows, between, retrySetAside, &report);
    if (report.LocalError.empty()) {
        if (const auto counts = history.CountUpload(&report.LocalError)) {
            report.Waiting = counts->Waiting;
            report.SetAsideInFile = counts->SetAside;
        }
    }
    return report;
}

}  // namespace korvalin
