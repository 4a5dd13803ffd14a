// --json: one JSON object per event on one line, written with nlohmann-json (docs/cli-json.md).
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>

#include "cli/run_events.h"

namespace korvalin::cli {

class JsonOutput final : public IRunOutput {
  public:
    using Now = std::function<std::chrono::system_clock::time_point()>;
    // Lines go to out, each flushed at once; now gives the events' time.
    JsonOutput(std::ostream& out, Now now);

    void DeviceFound(const AttachedDevice& device) override;
    void Identified(const DeviceIdentity& identity) override;
    void Refused(const std::string& serial, const std::string& reason) override;
    void Progress(const std::string& serial, int32_t percent, int32_t sector) override;
    void Warning(const std::string& serial, const std::string& text) override;
    void Done(const JobDone& done) override;
    void Interrupted(int count) override;
    void Error(const std::string& message) override;
    void RunWarning(const std::string& message) override;
    void Summary(const RunSummary& summary) override;

  private:
    // The slot of a device the run has named, for the events that name it by serial only.
    std::string SlotOf(const std::string& serial) const;

    std::ostream& out_;
    Now now_;
    std::map<std::string, std::string> slots_;  // by serial, as the device event gave it
};

}  // namespace korvalin::cli
