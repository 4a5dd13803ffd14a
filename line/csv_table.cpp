// CSV with the history's own cell rules.
#include "line/csv_table.h"

#include "text/table_text.h"

namespace korvalin::line {
namespace {

std::string Cell(const nlohmann::json& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        // CR and LF stay inside the quotes; only a text can be a formula.
        return SpreadsheetSafe(VisibleText(value.get<std::string>(), "\r\n"));
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "1" : "0";
    }
    return value.dump();
}

void Line(std::string& out, const nlohmann::json& cells, bool header) {
    for (size_t i = 0; i < cells.size(); ++i) {
        out +=
            (i == 0 ? "" : ",") + CsvField(header ? cells[i].get<std::string>() : Cell(cells[i]));
    }
    out += "\r\n";
}

}  // namespace

std::string TableCsv(const nlohmann::json& table) {
    std::string out;
    Line(out, table.at("columns"), true);
    for (const nlohmann::json& row : table.at("rows")) {
        Line(out, row, false);
    }
    return out;
}

}  // namespace korvalin::line
