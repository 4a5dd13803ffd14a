// A front end's job record with the central uploader beside it: rows go to the history file as
// before, and each finished row wakes the uploader, which sends it on its own thread.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "central/central_uploader.h"
#include "history/job_history.h"

namespace korvalin {

class UploadingJobRecord final : public IJobRecord {
  public:
    // uploader may be null (no central database configured): then this is the history alone.
    UploadingJobRecord(std::unique_ptr<JobHistory> history,
                       std::unique_ptr<CentralUploader> uploader);
    ~UploadingJobRecord() override;  // the uploader's last pass, then the history closed

    std::optional<int64_t> StartJob(const JobFacts& facts) override;
    void FinishJob(std::optional<int64_t> row, const WriteOutcome& outcome,
                   const JobCounters& counters) override;
    void InterruptJob(std::optional<int64_t> row, const std::string& message,
                      const JobCounters& counters = {}) override;
    void RecordRefusal(const JobFacts& facts, const std::string& message) override;
    // Names the station, its host and this program's version in the state.
    void PublishState(const StationState& state) override;
    CentralStatus Central() const override;

  private:
    void Wake();

    std::unique_ptr<JobHistory> history_;
    std::unique_ptr<CentralUploader> uploader_;
};

}  // namespace korvalin
