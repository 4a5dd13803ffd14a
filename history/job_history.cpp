// A front end's history: open once, write at a job's start and end, warn once.
#include "history/job_history.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <exception>

#include "history/job_id.h"
#include "text/render.h"

namespace korvalin {

// KORVALIN_STATION names the station where one machine runs several, else the host name does.
std::string DefaultStationName() {
    const char* station = std::getenv(kStationVariable);
    if (station != nullptr && *station != '\0') {
        return station;
    }
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

std::string NowStamp() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return UtcTimestamp(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

RowContext CurrentRowContext() {
    return {NowStamp(), DefaultStationName(), KORVALIN_VERSION_TEXT, NewJobId(), {}, {}};
}

JobHistory::JobHistory(std::string path, Warning warning)
    : path_(std::move(path)), warning_(std::move(warning)) {
    HistoryOpen opened = HistoryDb::Open(path_, NowStamp());
    db_ = std::move(opened.Db);
    if (db_ == nullptr) {
        Fault(opened.Error);
        return;
    }
    if (!opened.MovedAside.empty()) {
        Warn(OperatorText(TextId::HistoryRestarted, {opened.MovedAside}));
    }
    // The later writer's own connection; without it a busy file's ends are lost, as a fault.
    HistoryOpen later = HistoryDb::Open(path_, NowStamp());
    if (later.Db != nullptr) {
        deferred_ = std::make_unique<DeferredEnds>(std::move(later.Db));
    }
}

// The ends still waiting are written now; nothing is reported, since the front end that would
// show it is being taken down.
JobHistory::~JobHistory() {
    WriteWaitingRows();
}

void JobHistory::WriteWaitingRows() {
    if (deferred_ != nullptr) {
        deferred_->Drain(kHistoryExitWait);
    }
}

void JobHistory::ReportLaterFaults() {
    if (deferred_ != nullptr) {
        for (const std::string& failure : deferred_->TakeFailures()) {
            Fault(failure);
        }
    }
}

// The first try does not wait for another process's write: a job's end must not hold up the
// front end. A busy file leaves the end to the later writer; any other fault is reported. The end
// of a job whose start is still kept goes after that start.
void JobHistory::WriteEnd(PendingWrite end) {
    ReportLaterFaults();
    if (IsStandIn(end.Row) && deferred_ != nullptr) {
        deferred_->Add(std::move(end));
        return;
    }
    db_->SetBusyWait(std::chrono::milliseconds(0));
    std::string error;
    const bool written = end.Start ? db_->Record(*end.Start, *end.End, &error)
                                   : db_->Finish(*end.Row, *end.End, &error);
    db_->SetBusyWait(std::chrono::milliseconds(kHistoryBusyTimeoutMs));
    if (written) {
        return;
    }
    if (db_->LastFailureWasBusy() && deferred_ != nullptr) {
        deferred_->Add(std::move(end));
        return;
    }
    Fault(error);
}

void JobHistory::SetOperatorAndLot(std::string operatorName, std::string lot) {
    operator_ = std::move(operatorName);
    lot_ = std::move(lot);
}

std::string JobHistory::StationName() const {
    return station_.empty() ? DefaultStationName() : station_;
}

void JobHistory::SetStationName(std::string name) {
    station_ = std::move(name);
}

void JobHistory::SetSlotNames(std::map<std::string, std::string> names) {
    slotNames_ = std::move(names);
}

JobStartRow JobHistory::StartRow(const JobFacts& facts, const RowContext& context) const {
    JobStartRow start = BuildStartRow(facts, context);
    const auto named = slotNames_.find(facts.Slot);
    if (!facts.Slot.empty() && named != slotNames_.end()) {
        start.SlotName = named->second;
    }
    return start;
}

RowContext JobHistory::Context() const {
    RowContext context = CurrentRowContext();
    if (!station_.empty()) {
        context.Station = station_;
    }
    context.Operator = operator_;
    context.Lot = lot_;
    return context;
}

void JobHistory::Fault(const std::string& text) {
    Warn(OperatorText(TextId::HistoryOff, {text}));
}

void JobHistory::Warn(const std::string& line) {
    if (!warned_ && warning_) {
        warned_ = true;
        warning_(line);
    }
}

double JobHistory::TakeSeconds(int64_t row) {
    const auto start = jobStarts_.find(row);
    if (start == jobStarts_.end()) {
        return 0;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start->second;
    jobStarts_.erase(start);
    return seconds.count();
}

std::optional<int64_t> JobHistory::StartJob(const JobFacts& facts) {
    const auto started = std::chrono::steady_clock::now();
    if (db_ == nullptr) {
        return std::nullopt;
    }
    ReportLaterFaults();
    JobStartRow start = StartRow(facts, Context());
    db_->SetBusyWait(kHistoryStartWait);
    std::string error;
    std::optional<int64_t> row = db_->Start(start, &error);
    db_->SetBusyWait(std::chrono::milliseconds(kHistoryBusyTimeoutMs));
    if (!row.has_value() && db_->LastFailureWasBusy() && deferred_ != nullptr) {
        // Kept, and inserted by the later writer as soon as the file is free; its end follows.
        row = nextStandIn_--;
        deferred_->Add({row, std::move(start), std::nullopt});
    }
    if (!row.has_value()) {
        Fault(error);
        return row;
    }
    jobStarts_[*row] = started;
    return row;
}

void JobHistory::FinishJob(std::optional<int64_t> row, const WriteOutcome& outcome,
                           const JobCounters& counters) {
    if (db_ == nullptr || !row.has_value()) {
        return;
    }
    WriteEnd({row, std::nullopt, BuildEndRow(outcome, counters, TakeSeconds(*row), NowStamp())});
}

void JobHistory::InterruptJob(std::optional<int64_t> row, const std::string& message,
                              const JobCounters& counters) {
    if (db_ == nullptr || !row.has_value()) {
        return;
    }
    WriteEnd(
        {row, std::nullopt, BuildInterruptedRow(message, TakeSeconds(*row), NowStamp(), counters)});
}

void JobHistory::RecordRefusal(const JobFacts& facts, const std::string& message) {
    if (db_ == nullptr) {
        return;
    }
    const RowContext context = Context();
    WriteEnd({std::nullopt, StartRow(facts, context), BuildRefusalRow(message, context.Now)});
}

}  // namespace korvalin
