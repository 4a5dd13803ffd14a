// The uploader's thread: passes, back-off, and its lines to the operator.
#include "central/central_uploader.h"

#include <algorithm>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "central/station_state_row.h"
#include "history/history_db.h"
#include "history/job_history.h"
#include "text/render.h"

namespace korvalin {
namespace {

// Below the jobs' threads, yet not idle-only: on a busy station the backlog still moves.
constexpr int kUploaderNice = 10;

}  // namespace

void YieldToJobs() {
#ifdef __linux__
    // On Linux a priority set for the thread id applies to that thread only.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kUploaderNice);
#endif
}

std::chrono::milliseconds NextBackoff(std::chrono::milliseconds previous,
                                      const UploadTiming& timing) {
    if (previous.count() <= 0) {
        return timing.FirstBackoff;
    }
    return std::min(previous * 2, timing.MaxBackoff);
}

CentralUploader::CentralUploader(Setup setup) : setup_(std::move(setup)) {}

CentralUploader::~CentralUploader() {
    Stop();
}

void CentralUploader::Start() {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Loop(); });
    }
}

void CentralUploader::Wake() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

void CentralUploader::PublishState(StationState state) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (state_.has_value() && *state_ == state) {
            return;
        }
        state_ = std::move(state);
        stateChanged_ = true;
    }
    changed_.notify_all();
}

CentralStatus CentralUploader::Status() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void CentralUploader::NoteStatus(const UploadReport& report) {
    CentralStatus status;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        status = status_;
    }
    if (report.Fault) {
        status.Reach = CentralReach::Unreachable;
    } else if (report.LocalError.empty()) {
        status.Reach = CentralReach::Reachable;
    }
    // A pass that ended early did not count what waits: the file says.
    std::string error;
    if (report.Ok()) {
        status.RowsWaiting = report.Waiting;
    } else if (history_ != nullptr) {
        if (const auto counts = history_->CountUpload(&error)) {
            status.RowsWaiting = counts->Waiting;
        }
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
}

void CentralUploader::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (!thread_.joinable()) {
        return;
    }
    {
        // A statement that waits on the server (a lock held elsewhere) is cancelled at the end of
        // the wait; the thread then says so once and ends.
        std::unique_lock<std::mutex> lock(mutex_);
        const bool ended =
            changed_.wait_for(lock, setup_.Timing.ExitWait, [this] { return finished_; });
        if (!ended) {
            waitedEnough_ = true;
            if (canceller_ != nullptr) {
                canceller_->Cancel(setup_.Timing.ExitWait);
            }
        }
    }
    thread_.join();
}

void CentralUploader::UseConnection(std::unique_ptr<CentralConnection> central) {
    const std::lock_guard<std::mutex> lock(mutex_);
    central_ = std::move(central);
    canceller_ = central_ != nullptr ? central_->Canceller() : nullptr;
    if (waitedEnough_ && canceller_ != nullptr) {
        canceller_->Cancel(setup_.Timing.ExitWait);  // connected after the end's wait: send nothing
    }
}

bool CentralUploader::Pause(std::chrono::milliseconds time, bool wakeable) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, time, [&] { return stopping_ || (wakeable && woken_); });
    woken_ = false;
    return !stopping_;
}

UploadReport CentralUploader::Pass(bool paced) {
    UploadReport report;
    if (history_ == nullptr) {
        HistoryOpen opened = HistoryDb::Open(setup_.HistoryPath, NowStamp());
        if (opened.Db == nullptr) {
            report.LocalError = opened.Error;
            return report;
        }
        history_ = std::move(opened.Db);
    }
    if (central_ == nullptr) {
        UseConnection(
            CentralConnection::Connect(setup_.Connection, &report.Fault, setup_.Timing.Bounds));
        if (central_ == nullptr) {
            return report;
        }
    }
    const BetweenBatches pause = [this](std::chrono::nanoseconds batchCpu) {
        SendStateWhenDue();  // a long backlog does not hold the station's state back
        return Pause(std::chrono::duration_cast<std::chrono::milliseconds>(
                         batchCpu * setup_.Timing.PauseFactor),
                     false);
    };
    report = UploadBacklog(*history_, *central_, setup_.Timing.BatchRows,
                           paced ? pause : BetweenBatches());
    if (report.Fault) {
        UseConnection(nullptr);  // a fresh connection at the next try
    }
    return report;
}

std::chrono::steady_clock::time_point CentralUploader::StateDue() const {
    if (!state_.has_value() || central_ == nullptr) {
        return std::chrono::steady_clock::time_point::max();
    }
    return stateSentAt_ + (stateChanged_ ? setup_.Timing.StateSpacing : setup_.Timing.StateRefresh);
}

void CentralUploader::SendStateWhenDue() {
    StationState state;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (now < StateDue()) {
            return;
        }
        state = *state_;
        stateChanged_ = false;
        stateSentAt_ = now;
    }
    // A state that does not go up is not kept: the next one replaces it.
    CentralFault fault;
    if (!WriteStationState(*central_, state, &fault) &&
        fault.Kind != CentralFaultKind::RowRefused && fault.Kind != CentralFaultKind::Refused) {
        UseConnection(nullptr);  // the server is gone: the next pass connects again
    }
}

bool CentralUploader::IdleWait() {
    const auto end = std::chrono::steady_clock::now() + setup_.Timing.IdlePoll;
    for (;;) {
        SendStateWhenDue();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_until(lock, std::min(end, StateDue()), [&] {
            return stopping_ || woken_ || std::chrono::steady_clock::now() >= StateDue();
        });
        if (stopping_) {
            return false;
        }
        if (woken_ || std::chrono::steady_clock::now() >= end) {
            woken_ = false;
            return true;
        }
    }
}

void CentralUploader::TellRows(const UploadReport& report) {
    if (!setup_.Tell) {
        return;
    }
    for (const SetAsideRow& row : report.SetAside) {
        setup_.Tell(OperatorText(TextId::CentralRowSetAside, {row.JobId, row.Serial, row.Reason}));
    }
    for (const std::string& jobId : report.Differing) {
        setup_.Tell(OperatorText(TextId::CentralHeldDiffers, {jobId}));
    }
}

void CentralUploader::Report(const UploadReport& report) {
    TellRows(report);
    std::string line;
    std::string kind;
    if (report.Fault) {
        line = CentralFaultText(report.Fault, CentralUse::Upload);
        kind = "central " + std::to_string(static_cast<int>(report.Fault.Kind));
    } else if (!report.LocalError.empty()) {
        line = OperatorText(TextId::HistoryOff, {report.LocalError});
        kind = "local";
    }
    if (!line.empty()) {
        // One line for a kind of fault, however many rows and retries it lasts.
        const bool sameKind = failing_ && kind == lastKind_;
        failing_ = true;
        if (!sameKind && setup_.Tell) {
            setup_.Tell(line);
        }
        lastKind_ = kind;
        return;
    }
    if (failing_ && setup_.Tell) {
        setup_.Tell(OperatorText(TextId::CentralBack, {std::to_string(report.Uploaded)}));
    }
    failing_ = false;
    lastKind_.clear();
}

void CentralUploader::Loop() {
    YieldToJobs();
    std::chrono::milliseconds backoff{0};
    for (;;) {
        const UploadReport report = Pass(true);
        Report(report);
        NoteStatus(report);
        if (report.Ok()) {
            backoff = std::chrono::milliseconds(0);
            if (!IdleWait()) {
                break;
            }
        } else {
            backoff = NextBackoff(backoff, setup_.Timing);
            if (!Pause(backoff, false)) {
                Finish();  // the server did not answer last: nothing more is tried at the end
                return;
            }
        }
    }
    Report(Pass(false));  // the last rows of the run, at full speed, while the server answers
    Finish();
}

void CentralUploader::Finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

}  // namespace korvalin
