// One pass of the upload: the history file's finished rows that the central database does not
// hold yet go up in batches, each in one statement with ON CONFLICT (job_id) DO NOTHING, and are
// marked reported only after the server has committed them. A row sent twice (a restored backup,
// a mark lost to a crash) is kept once by the server; the pass says which rows were new, which
// the server held already, and whether a held one differs from the station's. A row the server
// refuses for what it holds is set aside in the file with the server's reason, and the rows after
// it go up all the same.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "central/central_connection.h"
#include "history/history_db.h"

namespace korvalin {

// Rows per INSERT: 25 values each, well under the protocol's 65535 bound values per statement.
inline constexpr int kUploadBatchRows = 500;

// Test hook: with this variable set to 1 the process kills itself right after the server's commit
// and before the local mark, the moment a power cut or a kill can hit.
inline constexpr const char* kKillAfterCommitVariable = "KORVALIN_TEST_KILL_AFTER_COMMIT";

// A row set aside: its job, its device and why the server refused it.
struct SetAsideRow {
    std::string JobId;
    std::string Serial;
    std::string Reason;
};

struct UploadReport {
    int64_t Uploaded = 0;                // rows marked reported by this pass
    int64_t New = 0;                     // of them, rows the server did not hold before
    int64_t Held = 0;                    // of them, rows the server held already
    std::vector<std::string> Differing;  // job ids of held rows that differ from the station's
    std::vector<SetAsideRow> SetAside;   // rows this pass set aside
    int64_t Waiting = 0;                 // finished rows still not reported nor set aside
    int64_t SetAsideInFile = 0;          // every row of the file set aside, after this pass
    CentralFault Fault;                  // why the pass stopped early, when the server did
    std::string LocalError;              // why, when the history file did
    bool Ok() const { return !Fault && LocalError.empty(); }
};

// The statement for count rows, the values bound: an INSERT ... ON CONFLICT (job_id) DO NOTHING
// that answers, for each row sent, its job id, whether it was new, and whether the server's row
// reads back otherwise than the one sent (compared by a digest of each).
std::string UploadStatement(size_t count);

// Called after each batch with the processor time the batch took on this thread (waits for the
// server and the disk not counted); false ends the pass (the uploader stopping). The uploader
// pauses here, so that it takes a bounded share of the processor.
using BetweenBatches = std::function<bool(std::chrono::nanoseconds batchCpu)>;

// Sends what waits until nothing does or a fault ends the pass, after checking that the server's
// tables are ours (CheckCentralSchema). With retrySetAside the rows set aside are sent again.
UploadReport UploadBacklog(HistoryDb& history, CentralConnection& central,
                           int batchRows = kUploadBatchRows, const BetweenBatches& between = {},
                           bool retrySetAside = false);

}  // namespace korvalin
