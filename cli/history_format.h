// The history subcommand's three ways of printing rows (pure): a table for a person, CSV with a
// header row (RFC 4180: fields quoted when they hold a comma, a quote, CR or LF; CR LF line
// ends), and one JSON object per line shaped like the CLI's other JSON lines.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "history/history_row.h"

namespace korvalin::cli {

// The column names, in the order CSV and JSON give them: the history's own column names.
const std::vector<std::string>& HistoryColumns();

void PrintHistoryTable(std::ostream& out, const std::vector<HistoryRow>& rows);
void PrintHistoryCsv(std::ostream& out, const std::vector<HistoryRow>& rows);
void PrintHistoryJson(std::ostream& out, const std::vector<HistoryRow>& rows);

// One CSV field, quoted when it must be.
std::string CsvField(const std::string& text);

}  // namespace korvalin::cli
