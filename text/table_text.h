// Text from devices, files and databases made safe for a table a person opens: in a terminal (no
// control character moves the cursor or retitles it) and in a spreadsheet (RFC 4180 fields, and
// no cell taken for a formula). History listings and the line's CSV downloads use the same rules.
#pragma once

#include <string>

namespace korvalin {

// One CSV field, quoted when it must be.
std::string CsvField(const std::string& text);

// Text from a device or a file made safe to print: every control character but those named in
// kept becomes \xHH (a C1 control, two bytes in UTF-8, becomes \u00HH), so that no byte of it
// moves the cursor, recolours or retitles a terminal.
std::string VisibleText(const std::string& text, const std::string& kept = {});

// A CSV text cell that a spreadsheet would take for a formula (it begins with '=', '+', '-', '@',
// a tab or CR) gets a leading apostrophe, which the spreadsheet shows as text.
std::string SpreadsheetSafe(const std::string& text);

}  // namespace korvalin
