// An operator report that keeps every log line and message in order, for the tests to compare.
#pragma once

#include <string>
#include <vector>

#include "station/operator_report.h"

namespace korvalin::test {

class RecordingReport final : public IOperatorReport {
  public:
    // "log <text>", "error <text>" or "result <text>", in the order they came.
    std::vector<std::string> Events;
    std::vector<std::string> Log;

    void AddLog(const std::string& text) override {
        if (!text.empty()) {
            Log.push_back(text);
            Events.push_back("log " + text);
        }
    }
    void ShowError(const std::string& text) override { Events.push_back("error " + text); }
    void ShowResult(const std::string& text, bool isError) override {
        Events.push_back((isError ? "error " : "result ") + text);
    }
};

}  // namespace korvalin::test
