// A job window that records what the job showed, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flash/job_window.h"

namespace korvalin::test {

class RecordingWindow final : public IJobWindow {
  public:
    bool LogShown() const override {
        ++visibilityQueries;
        return VisibleFrom >= 0 && visibilityQueries > VisibleFrom;
    }
    void AppendJobLog(const std::string& line) override {
        Lines.push_back(line);
        Events.push_back("log " + line);
    }
    void SetProgress(int32_t percent) override {
        if (OnProgress) {
            OnProgress(percent);
        }
        Progress.push_back(percent);
        Events.push_back("progress " + std::to_string(percent));
    }
    void ShowError(const std::string& text) override {
        Errors.push_back(text);
        Events.push_back("error " + text);
    }
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override {
        Events.push_back("beep " + std::to_string(frequencyHz) + " " + std::to_string(durationMs));
    }

    // The log panel counts as shown after this many queries (0: from the start; -1: never).
    int VisibleFrom = 0;
    std::function<void(int32_t)> OnProgress;  // may throw, as a failing window call would
    std::vector<std::string> Lines;
    std::vector<int32_t> Progress;
    std::vector<std::string> Errors;
    std::vector<std::string> Events;

  private:
    mutable int visibilityQueries = 0;
};

}  // namespace korvalin::test
