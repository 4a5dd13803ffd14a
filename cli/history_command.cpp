// Reading the history for korvalin-cli history.
#include "cli/history_command.h"

#include <ostream>

#include "central/job_recording.h"
#include "cli/history_central_command.h"
#include "cli/history_format.h"
#include "history/history_db.h"
#include "history/history_location.h"
#include "station/discovery.h"
#include "text/render.h"

namespace korvalin::cli {

namespace {

// Answers a history query: the options become a HistoryFilter, the database is opened for reading,
// and the rows go to one of three printers. If opening or querying fails, a line goes to err,
// nothing goes to out, and the usage code is returned.
bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

HistoryFilter HistoryFilterOf(const CliOptions& options) {
    HistoryFilter filter;
    if (options.Serial) {
        filter.Serial = *options.Serial;
        const int32_t number = SerialNumberFromText(*options.Serial);
        // Zero counts as no number. A serial such as "A123" fails the digit test, so its filter
        // carries the text alone.
        if (AllDigits(*options.Serial) && number != 0) {
            filter.SerialNumber = number;
        }
    }
    filter.Since = options.Since;
    filter.Until = options.Until;
    filter.Result = options.Result;
    filter.Limit = options.Limit;
    filter.Slot = options.Slot;
    return filter;
}

ExitCode RunHistoryCommand(const CliOptions& options, std::ostream& out, std::ostream& err) {
    // The step is tested too, so sync and init-central go to the central code even without
    // --central.
    if (options.Central || options.HistoryStep != HistoryAction::Query) {
        return RunCentralHistoryCommand(options, out, err);
    }
    const std::string path = HistoryPathFor(ExecutableFolder());
    HistoryOpen opened = HistoryDb::OpenForReading(path);
    if (opened.Db == nullptr) {
        // A missing file's error is printed as it stands; other faults are wrapped in the
        // unreadable text.
        err << "korvalin-cli: "
            << (opened.Missing ? opened.Error
                               : OperatorText(TextId::CliHistoryUnreadable, {opened.Error}))
            << '\n';
        return ExitCode::Usage;
    }
    std::string error;
    const auto rows = opened.Db->Query(HistoryFilterOf(options), &error);
    if (!rows) {
        err << "korvalin-cli: " << OperatorText(TextId::CliHistoryUnreadable, {path + ": " + error})
            << '\n';
        return ExitCode::Usage;
    }
    // JSON wins if both formats are set.
    if (options.Json) {
        PrintHistoryJson(out, *rows);
    } else if (options.Csv) {
        PrintHistoryCsv(out, *rows);
    } else {
        PrintHistoryTable(out, *rows);
    }
    return ExitCode::Ok;
}

}  // namespace korvalin::cli
