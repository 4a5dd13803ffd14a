// Batches of unreported rows sent to the central table, then marked in the history file.
#include "history/upload_pass.h"

#include <time.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "history/central_rows.h"
#include "history/central_schema.h"

namespace korvalin {
namespace {

// Moves finished rows from the local history to the central table: UploadBacklog reads a batch,
// sends it and marks it reported, until nothing waits, a step fails or the callback says stop. The
// mark comes after the server's answer, so a stop in between repeats rows rather than losing them.
// The kill hook sits in exactly that gap; SIGKILL cannot be caught, so no cleanup runs.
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

}  // namespace

std::string UploadStatement(size_t count) {
    const auto& columns = CentralColumns();
    std::string sql = std::string("INSERT INTO ") + kCentralJobsTable + " (";
    for (size_t c = 0; c < columns.size(); ++c) {
        sql += (c == 0 ? "" : ", ") + std::string(columns[c].Name);
    }
    sql += ") VALUES ";
    // Numbering runs on across rows to match the flat list of values: two rows of three columns
    // use $1 to $3 and $4 to $6.
    size_t parameter = 1;
    for (size_t row = 0; row < count; ++row) {
        sql += row == 0 ? "(" : ", (";
        for (size_t c = 0; c < columns.size(); ++c) {
            sql += (c == 0 ? "$" : ", $") + std::to_string(parameter++) +
                   "::" + std::string(columns[c].Type);
        }
        sql += ")";
    }
    return sql + " ON CONFLICT (job_id) DO NOTHING";
}

UploadReport UploadBacklog(HistoryDb& history, CentralConnection& central, int batchRows,
                           const BetweenBatches& between) {
    UploadReport report;
    for (;;) {
        const auto batchStart = ThreadCpuTime();
        std::optional<UnreportedRows> batch = history.Unreported(batchRows, &report.LocalError);
        if (!batch.has_value()) {
            return report;
        }
        report.Waiting = batch->Waiting;
        if (batch->Rows.empty()) {
            return report;
        }
        PgValues values;
        std::vector<int64_t> ids;
        for (const HistoryRow& row : batch->Rows) {
            const PgValues rowValues = UploadValues(row);
            values.insert(values.end(), rowValues.begin(), rowValues.end());
            ids.push_back(row.Id);
        }
        // One statement: the server has committed every row of it once it answers.
        if (!central.Run(UploadStatement(batch->Rows.size()), values, &report.Fault)) {
            return report;
        }
        KillHereWhenTesting();
        // Marked rows drop out of the next read, which moves the loop on. If marking fails, the
        // server already has the rows and a later pass sends them again.
        if (!history.MarkReported(ids, &report.LocalError)) {
            return report;
        }
        report.Uploaded += static_cast<int64_t>(ids.size());
        report.Waiting -= static_cast<int64_t>(ids.size());
        // With 1200 rows waiting and batches of 500, the callback runs at 700 and 200 left, but
        // not after the last batch.
        if (report.Waiting > 0 && between && !between(ThreadCpuTime() - batchStart)) {
            return report;
        }
    }
}

}  // namespace korvalin
