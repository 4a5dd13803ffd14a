// An operator report that keeps every log line and message, for the tests to compare.
#pragma once

#include <string>
#include <vector>

#include "link/operator_report.h"

namespace korvalin::test {

class RecordingReport final : public IOperatorReport {
  public:
    std::vector<std::string> Log;
    std::vector<std::string> Errors;
    std::vector<std::string> Results;  // successes only; a result flagged as error goes to Errors

    void AddLog(const std::string& text) override {
        if (!text.empty()) {
            Log.push_back(text);
        }
    }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void ShowResult(const std::string& text, bool isError) override {
        (isError ? Errors : Results).push_back(text);
    }
};

}  // namespace korvalin::test
