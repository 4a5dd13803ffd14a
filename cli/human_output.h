// Output for a person: one line per device with its bar, messages, and the summary at the end.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "cli/run_events.h"

namespace korvalin::cli {

// On a terminal the device lines stay at the bottom and are redrawn in place; anywhere else the
// output is plain lines without control codes, at most one progress line per device per 10 %.
class HumanOutput final : public IRunOutput {
  public:
    // Events go to out, run-level errors to err.
    HumanOutput(std::ostream& out, std::ostream& err, Command command, bool terminal);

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
    struct Row {
        std::string Serial;
        std::string Text;
        int32_t PlainStep = -1;  // the last step printed as a plain line
    };
    Row& RowOf(const std::string& serial);
    void ShowRow(size_t index);
    // A line of its own: above the device lines on a terminal.
    void Message(const std::string& line);
    void RedrawFrom(size_t index);

    std::ostream& out_;
    std::ostream& err_;
    Command command_;
    bool terminal_;
    std::vector<Row> rows_;
    size_t drawnRows_ = 0;  // terminal: rows on screen, just above the cursor
};

}  // namespace korvalin::cli
