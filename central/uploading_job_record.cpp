// The uploader started beside a front end's job record.
#include "central/uploading_job_record.h"

#include "central/station_state_row.h"

namespace korvalin {

UploadingJobRecord::UploadingJobRecord(std::unique_ptr<JobHistory> history,
                                       std::unique_ptr<CentralUploader> uploader)
    : history_(std::move(history)), uploader_(std::move(uploader)) {}

// The rows left for the history's own writer go into the file first: the uploader's last pass
// then finds the run's last jobs.
UploadingJobRecord::~UploadingJobRecord() {
    history_->WriteWaitingRows();
    uploader_.reset();
}

void UploadingJobRecord::Wake() {
    if (uploader_ != nullptr) {
        uploader_->Wake();
    }
}

std::optional<int64_t> UploadingJobRecord::StartJob(const JobFacts& facts) {
    return history_->StartJob(facts);
}

void UploadingJobRecord::FinishJob(std::optional<int64_t> row, const WriteOutcome& outcome,
                                   const JobCounters& counters) {
    history_->FinishJob(row, outcome, counters);
    Wake();
}

void UploadingJobRecord::InterruptJob(std::optional<int64_t> row, const std::string& message,
                                      const JobCounters& counters) {
    history_->InterruptJob(row, message, counters);
    Wake();
}

void UploadingJobRecord::RecordRefusal(const JobFacts& facts, const std::string& message) {
    history_->RecordRefusal(facts, message);
    Wake();
}

}  // namespace korvalin

namespace korvalin {

void UploadingJobRecord::PublishState(const StationState& state) {
    if (uploader_ == nullptr) {
        return;
    }
    StationState named = state;
    if (named.Station.empty()) {
        named.Station = history_->StationName();
    }
    if (named.Host.empty()) {
        named.Host = HostName();
    }
    if (named.ProgramVersion.empty()) {
        named.ProgramVersion = KORVALIN_VERSION_TEXT;
    }
    uploader_->PublishState(std::move(named));
}

}  // namespace korvalin

namespace korvalin {

CentralStatus UploadingJobRecord::Central() const {
    return uploader_ != nullptr ? uploader_->Status() : CentralStatus{};
}

}  // namespace korvalin
