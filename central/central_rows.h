// A history row as the central table holds it: the columns in one list, and the pure conversions
// between a row and the text values libpq sends and returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "central/central_connection.h"
#include "history/history_row.h"

namespace korvalin {

// One column of the central jobs table as the upload fills it and a query reads it.
struct CentralColumn {
    std::string_view Name;
    std::string_view Type;  // PostgreSQL's type, also the cast of an uploaded value
    // How a query selects it: the column, or an expression giving the station's own text.
    std::string_view Select;
};

// In the order of UploadValues and RowFromCentral.
const std::vector<CentralColumn>& CentralColumns();

// The row's values for an upload, every text valid UTF-8 (ValidUtf8); the end's values are NULL
// for an unfinished job.
PgValues UploadValues(const HistoryRow& row);

// A row read back with the columns' Select expressions; nothing when a value does not parse.
std::optional<HistoryRow> RowFromCentral(const PgValues& values);

}  // namespace korvalin
