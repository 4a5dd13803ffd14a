// The history subcommand's three ways of printing rows (pure): a table for a person, CSV with a
// header row (RFC 4180: fields quoted when they hold a comma, a quote, CR or LF; CR LF line
// ends), and one JSON object per line shaped like the CLI's other JSON lines. The table and CSV
// show control characters escaped (JSON escapes them itself), and CSV neutralises formulas.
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

// Text from a device or a file made safe to print: every control character but those named in
// kept becomes \xHH (a C1 control, two bytes in UTF-8, becomes \u00HH), so that no byte of it
// moves the cursor, recolours or retitles a terminal.
std::string VisibleText(const std::string& text, const std::string& kept = {});

// A CSV text cell that a spreadsheet would take for a formula (it begins with '=', '+', '-', '@',
// a tab or CR) gets a leading apostrophe, which the spreadsheet shows as text.
std::string SpreadsheetSafe(const std::string& text);

}  // namespace korvalin::cli
