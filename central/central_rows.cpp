// The central table's columns as data, and rows turned into values and back.
#include "central/central_rows.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "text/valid_utf8.h"

namespace korvalin {
namespace {

// Times go up as the station wrote them and come back in the same shape, in UTC.
constexpr const char* kStartedAtText =
    "to_char(started_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
constexpr const char* kFinishedAtText =
    "to_char(finished_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";

// The order is a contract: CentralQueryStatement selects in it, UploadValues fills it and
// RowFromCentral reads it by fixed index. A column added or moved here must be changed in both
// functions too, and in kFirstEndColumn when it comes before finished_at. The third entry is the
// SELECT expression, which differs from the name where the value is reshaped for reading.
const std::vector<CentralColumn> kColumns = {
    {"job_id", "uuid", "job_id"},
    {"local_id", "bigint", "local_id"},
    {"started_at", "timestamptz", kStartedAtText},
    {"station", "text", "station"},
    {"program_version", "text", "program_version"},
    {"source", "text", "source"},
    {"serial", "text", "serial"},
    {"device_firmware", "text", "device_firmware"},
    {"boot_loader", "text", "boot_loader"},
    {"part_id", "bigint", "part_id"},
    {"sector_map", "text", "sector_map"},
    {"image_label", "text", "image_label"},
    {"image_date", "text", "image_date"},
    {"image_length", "bigint", "image_length"},
    {"image_checksum", "integer", "image_checksum"},
    {"payload_sha256", "text", "payload_sha256"},
    {"operator", "text", "operator"},
    {"lot", "text", "lot"},
    // NULL where the station did not know it; read back as empty.
    {"slot", "text", "coalesce(slot, '')"},
    {"slot_name", "text", "coalesce(slot_name, '')"},
    {"finished_at", "timestamptz", kFinishedAtText},
    {"result", "text", "result"},
    {"last_status", "integer", "last_status"},
    {"message", "text", "message"},
    {"blocks_written", "bigint", "blocks_written"},
    {"retries", "bigint", "retries"},
    {"seconds", "double precision", "seconds"},
};

// Columns from this one on describe the job's end and go up as NULL for a job that has none.
constexpr size_t kFirstEndColumn = 20;  // finished_at

// 32 characters hold any 64-bit integer (at most 20) and the shortest form of any double (at most
// 24). to_chars ignores the locale, so the decimal sign is a point, as PostgreSQL expects.
template <typename Number>
std::string Decimal(Number value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

// True only when the whole text is one number that fits the target type. NULL, empty text, "12a"
// and an overflowing value all give false.
template <typename Number>
bool Parse(const std::optional<std::string>& text, Number* value) {
    if (!text.has_value()) {
        return false;
    }
    const char* first = text->data();
    const char* last = first + text->size();
    const auto [end, error] = std::from_chars(first, last, *value);
    return error == std::errc() && end == last;
}

std::string TextOf(const std::optional<std::string>& value) {
    return value.value_or(std::string());
}

}  // namespace

const std::vector<CentralColumn>& CentralColumns() {
    return kColumns;
}

// Builds one value per entry of kColumns, in the same order. The start part fills indexes 0 to 19
// and the end part 20 to 26.
PgValues UploadValues(const HistoryRow& row) {
    const JobStartRow& s = row.Start;
    PgValues values = {s.JobId,
                       Decimal(row.Id),
                       s.StartedAt,
                       s.Station,
                       s.ProgramVersion,
                       s.Source,
                       s.Serial,
                       s.DeviceFirmware,
                       s.BootLoader,
                       Decimal(s.PartId),
                       s.SectorMap,
                       s.ImageLabel,
                       s.ImageDate,
                       Decimal(s.ImageLength),
                       Decimal(s.ImageChecksum),
                       s.PayloadSha256,
                       s.Operator,
                       s.Lot,
                       s.Slot,
                       s.SlotName};
    if (row.End.has_value()) {
        const JobEndRow& e = *row.End;
        // The shortest text that reads back as the same double.
        values.insert(values.end(),
                      {e.FinishedAt, e.Result, Decimal(e.LastStatus), e.Message,
                       Decimal(e.BlocksWritten), Decimal(e.Retries), Decimal(e.Seconds)});
    } else {
        // Grows the list from 20 to 27 entries; the added ones are nullopt and so go up as NULL.
        values.resize(kColumns.size());
    }
    // Texts from devices and command lines are not checked to be UTF-8; the server refuses a
    // stray byte, so it goes as U+FFFD (the station's own row keeps it).
    for (std::optional<std::string>& value : values) {
        if (value.has_value()) {
            *value = ValidUtf8(*value);
        }
    }
    return values;
}

std::optional<HistoryRow> RowFromCentral(const PgValues& v) {
    // Guards the fixed indexes below, which would otherwise read past the end of a shorter row.
    if (v.size() != kColumns.size()) {
        return std::nullopt;
    }
    HistoryRow row;
    JobStartRow& s = row.Start;
    s.JobId = TextOf(v[0]);
    s.StartedAt = TextOf(v[2]);
    s.Station = TextOf(v[3]);
    s.ProgramVersion = TextOf(v[4]);
    s.Source = TextOf(v[5]);
    s.Serial = TextOf(v[6]);
    s.DeviceFirmware = TextOf(v[7]);
    s.BootLoader = TextOf(v[8]);
    s.SectorMap = TextOf(v[10]);
    s.ImageLabel = TextOf(v[11]);
    s.ImageDate = TextOf(v[12]);
    s.PayloadSha256 = TextOf(v[15]);
    s.Operator = TextOf(v[16]);
    s.Lot = TextOf(v[17]);
    s.Slot = TextOf(v[18]);
    s.SlotName = TextOf(v[19]);
    // The number columns among the start values must all parse, since a NULL or malformed one
    // would leave a field that the station never wrote.
    bool ok = Parse(v[1], &row.Id) && Parse(v[9], &s.PartId) && Parse(v[13], &s.ImageLength) &&
              Parse(v[14], &s.ImageChecksum);
    // finished_at alone decides whether the job has an end. When it is NULL the other end columns
    // are not looked at and row.End stays empty; when it is set, the four numbers with it must
    // parse as well.
    if (v[kFirstEndColumn].has_value()) {
        JobEndRow e;
        e.FinishedAt = TextOf(v[20]);
        e.Result = TextOf(v[21]);
        e.Message = TextOf(v[23]);
        ok = ok && Parse(v[22], &e.LastStatus) && Parse(v[24], &e.BlocksWritten) &&
             Parse(v[25], &e.Retries) && Parse(v[26], &e.Seconds);
        row.End = e;
    }
    // One unreadable number rejects the row, and QueryCentral then gives up the whole query with a
    // fault instead of returning a list with a row left out.
    return ok ? std::optional(std::move(row)) : std::nullopt;
}

}  // namespace korvalin
