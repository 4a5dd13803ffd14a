// The central table's query, built once from the column list, with its values bound.
#include "central/central_query.h"

#include "central/central_rows.h"
#include "central/central_schema.h"
#include "text/valid_utf8.h"

namespace korvalin {

std::string CentralQueryStatement() {
    std::string sql = "SELECT ";
    const auto& columns = CentralColumns();
    for (size_t c = 0; c < columns.size(); ++c) {
        sql += (c == 0 ? "" : ", ") + std::string(columns[c].Select);
    }
    // Each condition is switched off by its own NULL value. A serial in digits also finds the
    // same number written with leading zeros; CASE keeps the cast away from other serials.
    return sql + " FROM " + kCentralJobsTable +
           " WHERE ($1::text IS NULL OR serial = $1 OR ($6::numeric IS NOT NULL AND "
           "CASE WHEN serial ~ '^[0-9]+$' THEN serial::numeric END = $6::numeric))"
           " AND ($2::timestamptz IS NULL OR started_at >= $2::timestamptz)"
           " AND ($3::timestamptz IS NULL OR started_at < $3::timestamptz)"
           " AND ($4::text IS NULL OR result = $4)"
           " AND ($7::text IS NULL OR station = $7)"
           " AND ($8::text IS NULL OR slot = $8 OR slot_name = $8)"
           " ORDER BY started_at DESC, station, local_id DESC LIMIT $5::bigint";
}

PgValues CentralQueryValues(const CentralFilter& filter) {
    // The filters go as UTF-8, as the rows went up: a stray byte matches the U+FFFD stored.
    const auto optional = [](const std::string& text) {
        return text.empty() ? std::nullopt : std::optional<std::string>(ValidUtf8(text));
    };
    const HistoryFilter& local = filter.Local;
    PgValues values = {
        optional(local.Serial),
        optional(local.Since),
        optional(local.Until),
        optional(local.Result),
        local.Limit < 0 ? std::nullopt : std::optional<std::string>(std::to_string(local.Limit)),
        std::nullopt,
        optional(filter.Station),
        optional(filter.Slot)};
    if (!local.Serial.empty() && local.SerialNumber.has_value()) {
        values[5] = std::to_string(*local.SerialNumber);
    }
    return values;
}

std::optional<std::vector<HistoryRow>> QueryCentral(CentralConnection& central,
                                                    const CentralFilter& filter,
                                                    CentralFault* fault) {
    if (!CheckCentralSchema(central, fault)) {
        return std::nullopt;
    }
    const PgResult result = central.Run(CentralQueryStatement(), CentralQueryValues(filter), fault);
    if (!result) {
        return std::nullopt;
    }
    std::vector<HistoryRow> rows;
    for (const PgValues& values : CentralConnection::Rows(result)) {
        std::optional<HistoryRow> row = RowFromCentral(values);
        if (!row.has_value()) {
            *fault = {CentralFaultKind::Refused, "a row of the central table does not read back"};
            return std::nullopt;
        }
        rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace korvalin
