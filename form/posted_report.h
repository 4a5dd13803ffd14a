// What a worker thread tells the operator, queued to the main thread in the order it was said.
#pragma once

#include <string>

#include "flash/post_queue.h"
#include "station/operator_report.h"

namespace korvalin {

// The worker never waits for the window: each line or message is queued and the worker goes on.
// The queued calls hold only the target, which must outlive them.
class PostedReport final : public IOperatorReport {
  public:
    PostedReport(IPostQueue& mainThread, IOperatorReport& target)
        : mainThread_(mainThread), target_(target) {}

    void AddLog(const std::string& text) override {
        mainThread_.Post([&target = target_, text] { target.AddLog(text); });
    }
    void ShowError(const std::string& text) override {
        mainThread_.Post([&target = target_, text] { target.ShowError(text); });
    }
    void ShowResult(const std::string& text, bool isError) override {
        mainThread_.Post([&target = target_, text, isError] { target.ShowResult(text, isError); });
    }

  private:
    IPostQueue& mainThread_;
    IOperatorReport& target_;
};

}  // namespace korvalin
