// The history subcommand's three ways of printing rows (pure): a table for a person, CSV with a
// header row (RFC 4180: fields quoted when they hold a comma, a quote, CR or LF; CR LF line
// ends), and one JSON object per line shaped like the CLI's other JSON lines. The table and CSV
// show control characters escaped (JSON escapes them itself), and CSV neutralises formulas.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "history/history_row.h"
#include "text/table_text.h"

namespace korvalin::cli {

// The column names, in the order CSV and JSON give them: the history's own column names.
const std::vector<std::string>& HistoryColumns();

void PrintHistoryTable(std::ostream& out, const std::vector<HistoryRow>& rows);
void PrintHistoryCsv(std::ostream& out, const std::vector<HistoryRow>& rows);
void PrintHistoryJson(std::ostream& out, const std::vector<HistoryRow>& rows);

}  // namespace korvalin::cli
