// One pass of the upload: the history file's finished rows that the central database does not
// hold yet go up in batches, each with INSERT ... ON CONFLICT (job_id) DO NOTHING, and are marked
// reported only after the server has committed them. A row sent twice (a restored backup, a mark
// lost to a crash) is kept once by the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "history/central_connection.h"
#include "history/history_db.h"

namespace korvalin {

// Rows per INSERT: 25 values each, well under the protocol's 65535 bound values per statement.
inline constexpr int kUploadBatchRows = 500;

// Test hook: with this variable set to 1 the process kills itself right after the server's commit
// and before the local mark, the moment a power cut or a kill can hit.
inline constexpr const char* kKillAfterCommitVariable = "KORVALIN_TEST_KILL_AFTER_COMMIT";

struct UploadReport {
    int64_t Uploaded = 0;    // rows marked reported by this pass
    int64_t Waiting = 0;     // finished rows still not reported
    CentralFault Fault;      // why the pass stopped early, when the server did
    std::string LocalError;  // why, when the history file did
    bool Ok() const { return !Fault && LocalError.empty(); }
};

// The INSERT for count rows, the values bound: ON CONFLICT (job_id) DO NOTHING.
std::string UploadStatement(size_t count);

// Called after each batch with the processor time the batch took on this thread (waits for the
// server and the disk not counted); false ends the pass (the uploader stopping). The uploader
// pauses here, so that it takes a bounded share of the processor.
using BetweenBatches = std::function<bool(std::chrono::nanoseconds batchCpu)>;

// Sends what waits until nothing does or a fault ends the pass.
UploadReport UploadBacklog(HistoryDb& history, CentralConnection& central,
                           int batchRows = kUploadBatchRows, const BetweenBatches& between = {});

}  // namespace korvalin
