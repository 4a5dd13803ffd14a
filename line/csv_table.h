// A page's table as a CSV download: the column names as the header row, and every cell made safe
// as korvalin-cli history --csv makes it (control characters shown, formulas neutralised).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace korvalin::line {

// table: {"columns": [names], "rows": [[cells]]}; numbers stay as they are, null is empty.
std::string TableCsv(const nlohmann::json& table);

}  // namespace korvalin::line
