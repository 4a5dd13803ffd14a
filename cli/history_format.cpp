// Rows of the history as a table, CSV or JSON lines.
#include "cli/history_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string_view>

#include "text/render.h"

namespace korvalin::cli {

namespace {

using Json = nlohmann::ordered_json;

// A row's fields by column name, in column order; an unfinished job's end fields are null.
std::vector<std::pair<std::string, Json>> Fields(const HistoryRow& row) {
    const JobStartRow& start = row.Start;
    const auto end = [&row](auto field) -> Json {
        return row.End ? Json(field(*row.End)) : Json(nullptr);
    };
    return {
        {"id", row.Id},
        {"started_at", start.StartedAt},
        {"finished_at", end([](const JobEndRow& e) { return e.FinishedAt; })},
        {"station", start.Station},
        {"program_version", start.ProgramVersion},
        {"source", start.Source},
        {"serial", start.Serial},
        {"device_firmware", start.DeviceFirmware},
        {"boot_loader", start.BootLoader},
        {"part_id", start.PartId},
        {"sector_map", start.SectorMap},
        {"image_label", start.ImageLabel},
        {"image_date", start.ImageDate},
        {"image_length", start.ImageLength},
        {"image_checksum", start.ImageChecksum},
        {"payload_sha256", start.PayloadSha256},
        {"result", end([](const JobEndRow& e) { return e.Result; })},
        {"last_status", end([](const JobEndRow& e) { return e.LastStatus; })},
        {"message", end([](const JobEndRow& e) { return e.Message; })},
        {"blocks_written", end([](const JobEndRow& e) { return e.BlocksWritten; })},
        {"retries", end([](const JobEndRow& e) { return e.Retries; })},
        // To the millisecond, as the done event gives it.
        {"seconds",
         end([](const JobEndRow& e) { return std::round(e.Seconds * 1000.0) / 1000.0; })},
        // Added later: after the first columns, so that scripts reading those by place go on.
        {"job_id", start.JobId},
        {"operator", start.Operator},
        {"lot", start.Lot},
        {"slot", start.Slot},
        {"slot_name", start.SlotName},
    };
}

// A field as CSV or the table writes it: text as it is, a number in decimal, null as nothing.
std::string PlainText(const Json& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_float()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", value.get<double>());
        return text;
    }
    return value.dump();
}

// Characters on screen: UTF-8 continuation bytes do not count.
size_t ScreenWidth(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

// The slot as the table shows it: the station file's name for it first, as the operator knows
// it, with the port path beside it.
std::string SlotCell(const JobStartRow& start) {
    if (start.SlotName.empty() || start.SlotName == start.Slot) {
        return start.Slot;
    }
    return start.Slot.empty() ? start.SlotName : start.SlotName + " (" + start.Slot + ")";
}

// The table's columns: the ones a person looks for first; the message last, as long as it is.
// Their headings follow the operator's language; CSV and JSON keep the column names.
struct TableColumn {
    TextId Heading;
    std::string (*Value)(const HistoryRow&);
};

const TableColumn kTableColumns[] = {
    {TextId::ColumnStarted, [](const HistoryRow& r) { return r.Start.StartedAt; }},
    {TextId::ColumnStation, [](const HistoryRow& r) { return r.Start.Station; }},
    {TextId::ColumnSource, [](const HistoryRow& r) { return r.Start.Source; }},
    {TextId::ColumnSerial, [](const HistoryRow& r) { return r.Start.Serial; }},
    {TextId::ColumnSlot, [](const HistoryRow& r) { return SlotCell(r.Start); }},
    {TextId::ColumnImage, [](const HistoryRow& r) { return r.Start.ImageLabel; }},
    {TextId::ColumnResult,
     [](const HistoryRow& r) { return r.End ? r.End->Result : std::string("unfinished"); }},
    {TextId::ColumnBlocks,
     [](const HistoryRow& r) { return r.End ? std::to_string(r.End->BlocksWritten) : ""; }},
    {TextId::ColumnSeconds,
     [](const HistoryRow& r) { return r.End ? PlainText(Json(r.End->Seconds)) : ""; }},
    {TextId::ColumnMessage, [](const HistoryRow& r) { return r.End ? r.End->Message : ""; }},
};

void PrintTableLine(std::ostream& out, const std::vector<std::string>& cells,
                    const std::vector<size_t>& widths) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        line += cells[i];
        if (i + 1 < cells.size()) {
            line += std::string(widths[i] - ScreenWidth(cells[i]) + 2, ' ');
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    out << line << '\n';
}

}  // namespace

const std::vector<std::string>& HistoryColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> names;
        for (const auto& [name, value] : Fields(HistoryRow{})) {
            names.push_back(name);
        }
        return names;
    }();
    return columns;
}

void PrintHistoryTable(std::ostream& out, const std::vector<HistoryRow>& rows) {
    std::vector<std::vector<std::string>> lines(1);
    for (const TableColumn& column : kTableColumns) {
        lines[0].push_back(OperatorText(column.Heading));
    }
    for (const HistoryRow& row : rows) {
        std::vector<std::string> cells;
        for (const TableColumn& column : kTableColumns) {
            cells.push_back(VisibleText(column.Value(row)));
        }
        lines.push_back(std::move(cells));
    }
    std::vector<size_t> widths(std::size(kTableColumns), 0);
    for (const auto& cells : lines) {
        for (size_t i = 0; i < cells.size(); ++i) {
            widths[i] = std::max(widths[i], ScreenWidth(cells[i]));
        }
    }
    for (const auto& cells : lines) {
        PrintTableLine(out, cells, widths);
    }
    out << std::flush;
}

void PrintHistoryCsv(std::ostream& out, const std::vector<HistoryRow>& rows) {
    const auto printLine = [&out](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            out << (i == 0 ? "" : ",") << CsvField(fields[i]);
        }
        out << "\r\n";
    };
    printLine(HistoryColumns());
    for (const HistoryRow& row : rows) {
        std::vector<std::string> fields;
        for (const auto& [name, value] : Fields(row)) {
            // CR and LF stay: the quoting carries them. Only texts can be formulas; a number
            // such as a negative one is left as it is.
            const std::string text = VisibleText(PlainText(value), "\r\n");
            fields.push_back(value.is_string() ? SpreadsheetSafe(text) : text);
        }
        printLine(fields);
    }
    out << std::flush;
}

// {"event":"job","time":<started_at>, then every column}.
void PrintHistoryJson(std::ostream& out, const std::vector<HistoryRow>& rows) {
    for (const HistoryRow& row : rows) {
        Json line{{"event", "job"}, {"time", row.Start.StartedAt}};
        for (auto& [name, value] : Fields(row)) {
            line[name] = std::move(value);
        }
        // Texts from a device are not checked to be UTF-8: a stray byte becomes U+FFFD.
        out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    }
    out << std::flush;
}

}  // namespace korvalin::cli
