// A front end's history: open once, write at a job's start and end, warn once.
#include "history/job_history.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <exception>

#include "history/job_id.h"
#include "text/render.h"

namespace korvalin {
namespace {

// KORVALIN_STATION names the station where one machine runs several, else the host name does.
std::string StationName() {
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

}  // namespace

std::string NowStamp() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return UtcTimestamp(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

RowContext CurrentRowContext() {
    return {NowStamp(), StationName(), KORVALIN_VERSION_TEXT, NewJobId(), {}, {}};
}

JobHistory::JobHistory(std::string path, Warning warning)
    : path_(std::move(path)), warning_(std::move(warning)) {
    HistoryOpen opened = HistoryDb::Open(path_, NowStamp());
    db_ = std::move(opened.Db);
    if (db_ == nullptr) {
        Fault(opened.Error);
    } else if (!opened.MovedAside.empty()) {
        Warn(OperatorText(TextId::HistoryRestarted, {opened.MovedAside}));
    }
}

void JobHistory::SetOperatorAndLot(std::string operatorName, std::string lot) {
    operator_ = std::move(operatorName);
    lot_ = std::move(lot);
}

RowContext JobHistory::Context() const {
    RowContext context = CurrentRowContext();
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
    std::string error;
    const std::optional<int64_t> row = db_->Start(BuildStartRow(facts, Context()), &error);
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
    std::string error;
    if (!db_->Finish(*row, BuildEndRow(outcome, counters, TakeSeconds(*row), NowStamp()), &error)) {
        Fault(error);
    }
}

void JobHistory::InterruptJob(std::optional<int64_t> row, const std::string& message,
                              const JobCounters& counters) {
    if (db_ == nullptr || !row.has_value()) {
        return;
    }
    std::string error;
    if (!db_->Finish(*row, BuildInterruptedRow(message, TakeSeconds(*row), NowStamp(), counters),
                     &error)) {
        Fault(error);
    }
}

void JobHistory::RecordRefusal(const JobFacts& facts, const std::string& message) {
    if (db_ == nullptr) {
        return;
    }
    std::string error;
    const RowContext context = Context();
    if (!db_->Record(BuildStartRow(facts, context), BuildRefusalRow(message, context.Now),
                     &error)) {
        Fault(error);
    }
}

}  // namespace korvalin
