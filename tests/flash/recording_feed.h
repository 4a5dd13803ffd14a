// A job feed that records what the job said, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flash/job_feed.h"

namespace korvalin::test {

class RecordingFeed final : public IJobFeed {
  public:
    void Line(const std::string& line) override {
        Lines.push_back(line);
        Events.push_back("log " + line);
    }
    void Progress(uint32_t /*blocksDone*/, uint32_t /*blocksTotal*/, int32_t percent,
                  int32_t /*sector*/) override {
        if (OnProgress) {
            OnProgress(percent);
        }
        Percents.push_back(percent);
        Events.push_back("progress " + std::to_string(percent));
    }
    void Warning(const std::string& text) override {
        Warnings.push_back(text);
        Events.push_back("warning " + text);
    }

    std::function<void(int32_t)> OnProgress;  // may throw, as a failing feed would
    std::vector<std::string> Lines;
    std::vector<int32_t> Percents;
    std::vector<std::string> Warnings;
    std::vector<std::string> Events;
};

}  // namespace korvalin::test
