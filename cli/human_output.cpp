// Human output of a run: device lines, messages and the summary.
#include "cli/human_output.h"

#include <cstdio>
#include <ostream>

#include "cli/progress_line.h"
#include "text/render.h"

namespace korvalin::cli {

namespace {

// Prints a run's events for a person, as plain lines or, on a terminal, with a block of progress
// rows held at the bottom by escape codes. Progress creates and updates the rows; ordinary lines
// go through Message, which writes over the top of the block and draws it again one line lower.
// rows_ keeps the devices in order of their first progress, and drawnRows_ says how many are on
// screen. Upward moves are counted from the line just below the last drawn row, so each redraw
// must leave the cursor there.
constexpr const char* kClearToLineEnd = "\x1b[K";

// Zero needs the empty string: terminals read a count of 0 as 1 and would move up a line.
std::string CursorUp(size_t lines) {
    return lines == 0 ? std::string() : "\x1b[" + std::to_string(lines) + "A";
}

std::string HexPartId(uint32_t partId) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", partId);
    return text;
}

std::string OrNone(const std::string& text) {
    return text.empty() ? "------" : text;
}

// A device as a line names it: its serial, and its slot when it has one.
std::string Named(const std::string& serial, const std::string& slot) {
    return slot.empty() ? serial : serial + " [" + slot + "]";
}

// A result's word on a device's line, and its count in the summary, by DeviceResult.
struct ResultTexts {
    TextId Word;
    TextId Count;
};
// TextsOf indexes this by the enum's value, so the order must match DeviceResult. A new result
// also needs room in Summary's counts and a place in its loop.
constexpr ResultTexts kResultTexts[] = {
    {TextId::ResultWritten, TextId::CountWritten},
    {TextId::ResultIdentified, TextId::CountIdentified},
    {TextId::ResultFailed, TextId::CountFailed},
    {TextId::ResultRefused, TextId::CountRefused},
};

const ResultTexts& TextsOf(DeviceResult result) {
    return kResultTexts[static_cast<size_t>(result)];
}

}  // namespace

HumanOutput::HumanOutput(std::ostream& out, std::ostream& err, Command command, bool terminal)
    : out_(out), err_(err), command_(command), terminal_(terminal) {}

void HumanOutput::DeviceFound(const AttachedDevice& device) {
    if (command_ == Command::List) {
        Message(device.Serial + "  " + OrNone(device.Slot) + "  " + OrNone(device.Location));
    }
}

void HumanOutput::Identified(const DeviceIdentity& identity) {
    if (command_ == Command::Identify) {
        Message(OperatorText(
            TextId::IdentifiedLine,
            {Named(identity.Serial, identity.Slot), OrNone(identity.Firmware),
             OrNone(identity.Loader), HexPartId(identity.PartId), OrNone(identity.SectorMap)}));
    }
    // Outside the command test, so this notice appears for whichever command started the loader.
    if (identity.LoaderStarted) {
        Message(OperatorText(TextId::LoaderStartedReplug, {identity.Serial}));
    }
}

void HumanOutput::Refused(const std::string& serial, const std::string& reason) {
    Message(OperatorText(TextId::RefusedLine, {serial, reason}));
}

void HumanOutput::Progress(const std::string& serial, int32_t percent, int32_t /*sector*/) {
    Row& row = RowOf(serial);
    row.Text = ProgressLine(serial, percent);
    // The row's place in the vector, found by pointer distance; the reference holds only until
    // RowOf next adds a row.
    const size_t index = static_cast<size_t>(&row - rows_.data());
    if (terminal_) {
        ShowRow(index);
        return;
    }
    const int32_t step = PlainStep(percent);
    // PlainStep starts at -1, so step 0 is printed too. Steps 0, 0, 1 give two lines, and a
    // falling percentage gives none.
    if (step > row.PlainStep) {
        row.PlainStep = step;
        out_ << row.Text << '\n' << std::flush;
    }
}

void HumanOutput::Warning(const std::string& serial, const std::string& text) {
    Message(serial + ": " + text);
}

void HumanOutput::Done(const JobDone& done) {
    Message(done.Serial + ": " + done.Message);
}

void HumanOutput::Interrupted(int count) {
    Error(OperatorText(count == 1 ? TextId::InterruptedJobsFinish : TextId::InterruptedAgain));
}

void HumanOutput::Error(const std::string& message) {
    // Flushed first so that earlier output comes before the error when both streams reach the same
    // screen.
    out_ << std::flush;
    err_ << "korvalin-cli: " << message << '\n' << std::flush;
}

void HumanOutput::RunWarning(const std::string& message) {
    Error(OperatorText(TextId::WarningLine, {message}));
}

void HumanOutput::Summary(const RunSummary& summary) {
    if (summary.Action == Command::List) {
        if (summary.Listed == 0 && summary.Code == ExitCode::NoDevice) {
            Message(OperatorText(TextId::NoDeviceListed));
        }
        return;
    }
    if (summary.Outcomes.empty() && summary.Code != ExitCode::Ok) {
        return;  // the run ended before any device: its error said why
    }
    size_t counts[4] = {};
    for (const DeviceOutcome& outcome : summary.Outcomes) {
        ++counts[static_cast<size_t>(outcome.Result)];
    }
    std::string totals;
    for (DeviceResult result : {DeviceResult::Written, DeviceResult::Identified,
                                DeviceResult::Failed, DeviceResult::Refused}) {
        const size_t count = counts[static_cast<size_t>(result)];
        // Failed is named even at zero, so a run with two written devices still reports 0 failed;
        // other zero counts are left out.
        if (count > 0 || result == DeviceResult::Failed) {
            totals += (totals.empty() ? "" : ", ") +
                      OperatorText(TextsOf(result).Count, {std::to_string(count)});
        }
    }
    Message(OperatorText(TextId::SummaryLine, {totals}));
    for (const DeviceOutcome& outcome : summary.Outcomes) {
        Message("  " + outcome.Serial + "  " + OperatorText(TextsOf(outcome.Result).Word) + "  " +
                outcome.Message);
    }
}

HumanOutput::Row& HumanOutput::RowOf(const std::string& serial) {
    for (Row& row : rows_) {
        if (row.Serial == serial) {
            return row;
        }
    }
    // Adding a row can move the vector's storage, which ends references returned earlier.
    rows_.push_back(Row{serial, ProgressLine(serial, 0)});
    return rows_.back();
}

void HumanOutput::ShowRow(size_t index) {
    // A row not yet drawn needs no upward move, as the cursor already stands where it belongs.
    if (index >= drawnRows_) {
        // A new row: drawn below the others.
        RedrawFrom(drawnRows_);
        return;
    }
    // With three rows drawn and index 1, the cursor goes up two lines, rows 1 and 2 are rewritten,
    // and it ends below row 2 again.
    out_ << CursorUp(drawnRows_ - index);
    RedrawFrom(index);
}

void HumanOutput::RedrawFrom(size_t index) {
    for (size_t i = index; i < rows_.size(); ++i) {
        // Clearing to the line's end removes what a longer earlier text left behind.
        out_ << '\r' << rows_[i].Text << kClearToLineEnd << '\n';
    }
    drawnRows_ = rows_.size();
    out_ << std::flush;
}

void HumanOutput::Message(const std::string& line) {
    if (!terminal_) {
        out_ << line << '\n' << std::flush;
        return;
    }
    // Above the device lines, which are drawn again below it.
    out_ << CursorUp(drawnRows_) << '\r' << line << kClearToLineEnd << '\n';
    // The whole block is redrawn because the message took row 0's line. With two rows, row 0 moves
    // to row 1's old line and row 1 to the line the cursor was on.
    RedrawFrom(0);
}

}  // namespace korvalin::cli
