// The history file's rows: the statements that write a job's row in two steps and read rows back.
#include "history/history_db.h"

#include <sqlite3.h>

#include <chrono>
#include <string>

#include "history/job_id.h"

namespace korvalin {
namespace {

// The placeholder numbers are those BindStart binds, so a new column needs a change in both.
// finished_at is not among the columns; ReadHistoryRow takes its NULL as the sign of an unfinished
// job.
constexpr const char* kInsertStart =
    "INSERT INTO jobs (started_at, station, program_version, source, serial, device_firmware, "
    "boot_loader, part_id, sector_map, image_label, image_date, image_length, image_checksum, "
    "payload_sha256, job_id, operator, lot, slot, slot_name) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
    "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";
// BindEnd fills ?1 to ?7, and Finish binds the row's id as ?8.
constexpr const char* kUpdateEnd =
    "UPDATE jobs SET finished_at = ?1, result = ?2, last_status = ?3, message = ?4, "
    "blocks_written = ?5, retries = ?6, seconds = ?7 WHERE id = ?8";
// Every condition is present; an unset one is switched off by its own NULL parameter. The
// conditions apply to the columns as selected, so that a file of an older program, whose missing
// columns read as empty, is filtered as well. A slot matches its port path or its name.
std::string SelectStatement(const std::string& columns) {
    // The number test lets 123 find "00123". The GLOB guard admits digits only, because CAST reads
    // a leading number and would turn "12AB" into 12; the test for an empty serial is there
    // because CAST makes that 0. Rows with equal time stamps are ordered by id, so the later
    // insert comes first.
    return "SELECT * FROM (SELECT " + columns +
           " FROM jobs) WHERE (?1 IS NULL OR serial = ?1 OR (?6 IS NOT NULL AND serial <> '' "
           "AND serial NOT GLOB '*[^0-9]*' AND CAST(serial AS INTEGER) = ?6)) AND (?2 IS NULL OR "
           "started_at >= ?2) "
           "AND (?3 IS NULL OR started_at < ?3) AND (?4 IS NULL OR result = ?4) "
           "AND (?7 IS NULL OR slot = ?7 OR slot_name = ?7) "
           "ORDER BY started_at DESC, id DESC LIMIT ?5";
}

// SQLite reads a parameter that was never bound as NULL, which is what switches its condition off.
void BindOptional(SqliteStatement& statement, int index, const std::string& value) {
    if (!value.empty()) {
        statement.Bind(index, value);
    }
}

}  // namespace

// The order ReadHistoryRow reads.
const char* const kHistoryColumns =
    "id, started_at, station, program_version, source, serial, device_firmware, boot_loader, "
    "part_id, sector_map, image_label, image_date, image_length, image_checksum, payload_sha256, "
    "finished_at, result, last_status, message, blocks_written, retries, seconds, job_id, "
    "operator, lot, slot, slot_name";

namespace {

// Parameters count from 1, in the order of kInsertStart. The unsigned fields are widened to 64
// bits, so a PartId of 4294967295 is stored as that number and not as -1.
void BindStart(SqliteStatement& insert, const JobStartRow& start) {
    insert.Bind(1, start.StartedAt);
    insert.Bind(2, start.Station);
    insert.Bind(3, start.ProgramVersion);
    insert.Bind(4, start.Source);
    insert.Bind(5, start.Serial);
    insert.Bind(6, start.DeviceFirmware);
    insert.Bind(7, start.BootLoader);
    insert.Bind(8, static_cast<int64_t>(start.PartId));
    insert.Bind(9, start.SectorMap);
    insert.Bind(10, start.ImageLabel);
    insert.Bind(11, start.ImageDate);
    insert.Bind(12, static_cast<int64_t>(start.ImageLength));
    insert.Bind(13, static_cast<int64_t>(start.ImageChecksum));
    insert.Bind(14, start.PayloadSha256);
    // A start without an id gets a new one here, written to the row only: start is const, so the
    // caller does not see it.
    insert.Bind(15, start.JobId.empty() ? NewJobId() : start.JobId);
    insert.Bind(16, start.Operator);
    insert.Bind(17, start.Lot);
    insert.Bind(18, start.Slot);
    insert.Bind(19, start.SlotName);
}

void BindEnd(SqliteStatement& update, const JobEndRow& end) {
    update.Bind(1, end.FinishedAt);
    update.Bind(2, end.Result);
    update.Bind(3, static_cast<int64_t>(end.LastStatus));
    update.Bind(4, end.Message);
    update.Bind(5, static_cast<int64_t>(end.BlocksWritten));
    update.Bind(6, static_cast<int64_t>(end.Retries));
    update.Bind(7, end.Seconds);
}

}  // namespace

// Result columns count from 0, unlike the parameters bound above, and follow kHistoryColumns. The
// job id, operator, lot and slot fields are at 22 to 26, after the end's columns at 15 to 21, so
// inserting a name in the middle of that list would shift every index behind it.
HistoryRow ReadHistoryRow(const SqliteStatement& select) {
    HistoryRow row;
    row.Id = select.Integer(0);
    JobStartRow& start = row.Start;
    start.StartedAt = select.Text(1);
    start.Station = select.Text(2);
    start.ProgramVersion = select.Text(3);
    start.Source = select.Text(4);
    start.Serial = select.Text(5);
    start.DeviceFirmware = select.Text(6);
    start.BootLoader = select.Text(7);
    start.PartId = static_cast<uint32_t>(select.Integer(8));
    start.SectorMap = select.Text(9);
    start.ImageLabel = select.Text(10);
    start.ImageDate = select.Text(11);
    start.ImageLength = static_cast<uint32_t>(select.Integer(12));
    start.ImageChecksum = static_cast<uint16_t>(select.Integer(13));
    start.PayloadSha256 = select.Text(14);
    start.JobId = select.Text(22);
    start.Operator = select.Text(23);
    start.Lot = select.Text(24);
    start.Slot = select.Text(25);
    start.SlotName = select.Text(26);
    // An unfinished job has no finished_at; its End stays unset, rather than holding zeros that
    // could be taken for a result.
    if (!select.IsNull(15)) {
        JobEndRow end;
        end.FinishedAt = select.Text(15);
        end.Result = select.Text(16);
        end.LastStatus = static_cast<int32_t>(select.Integer(17));
        end.Message = select.Text(18);
        end.BlocksWritten = static_cast<uint32_t>(select.Integer(19));
        end.Retries = static_cast<uint32_t>(select.Integer(20));
        end.Seconds = select.Real(21);
        row.End = end;
    }
    return row;
}

// Call this directly after the failing step, since SQLite keeps only the latest error of a
// connection. It returns false so that callers can return its result as their own.
bool HistoryDb::Fail(std::string* error, const std::string& what) {
    // The low byte is the primary code: the extended code SQLITE_BUSY_SNAPSHOT, 517, gives 5,
    // which is SQLITE_BUSY. lastFailureBusy_ is set on failure and not cleared by a later success,
    // so it has meaning only right after a failed call.
    const int primary = sqlite3_errcode(db_.get()) & 0xFF;
    lastFailureBusy_ = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    if (error != nullptr) {
        *error = what + ": " + SqliteError(db_.get());
    }
    return false;
}

void HistoryDb::SetBusyWait(std::chrono::milliseconds wait) {
    // Replaces the wait set before; zero or less makes SQLite report a busy file at once.
    sqlite3_busy_timeout(db_.get(), static_cast<int>(wait.count()));
}

// Called alone, the insert is a transaction of its own and is committed when Step returns; within
// Record it belongs to the transaction opened there.
std::optional<int64_t> HistoryDb::Start(const JobStartRow& start, std::string* error) {
    SqliteStatement insert(db_.get(), kInsertStart);
    if (!insert.Ok()) {
        Fail(error, "history row not started");
        return std::nullopt;
    }
    BindStart(insert, start);
    if (insert.Step() != SQLITE_DONE) {
        Fail(error, "history row not started");
        return std::nullopt;
    }
    // SQLite keeps this number per connection, so an insert by another process cannot get in
    // between.
    return sqlite3_last_insert_rowid(db_.get());
}

bool HistoryDb::Finish(int64_t id, const JobEndRow& end, std::string* error) {
    SqliteStatement update(db_.get(), kUpdateEnd);
    if (!update.Ok()) {
        return Fail(error, "history row not finished");
    }
    BindEnd(update, end);
    update.Bind(8, id);
    // An UPDATE that matches no row also ends with SQLITE_DONE, so true says that the statement
    // ran, not that id was found.
    if (update.Step() != SQLITE_DONE) {
        return Fail(error, "history row not finished");
    }
    return true;
}

bool HistoryDb::Record(const JobStartRow& start, const JobEndRow& end, std::string* error) {
    // IMMEDIATE takes the write lock at the start, so the wait for another writer happens here,
    // before either step has been done.
    if (ExecuteSql(db_.get(), "BEGIN IMMEDIATE") != SQLITE_OK) {
        return Fail(error, "history row not recorded");
    }
    const std::optional<int64_t> id = Start(start, error);
    // Start and Finish have filled error and noted whether the file was busy before the ROLLBACK
    // runs, which would replace the connection's last error.
    if (!id.has_value() || !Finish(*id, end, error)) {
        ExecuteSql(db_.get(), "ROLLBACK");
        return false;
    }
    return ExecuteSql(db_.get(), "COMMIT") == SQLITE_OK || Fail(error, "history row not recorded");
}

std::optional<std::vector<HistoryRow>> HistoryDb::Query(const HistoryFilter& filter,
                                                        std::string* error) {
    // columns_ decides what is selected; it must keep the number and order of kHistoryColumns,
    // because ReadHistoryRow reads by position.
    SqliteStatement select(db_.get(), SelectStatement(columns_));
    if (!select.Ok()) {
        Fail(error, "history not read");
        return std::nullopt;
    }
    BindOptional(select, 1, filter.Serial);
    BindOptional(select, 2, filter.Since);
    BindOptional(select, 3, filter.Until);
    BindOptional(select, 4, filter.Result);
    BindOptional(select, 7, filter.Slot);
    // Bound even when there is no limit: a negative LIMIT returns all rows, while NULL is an error
    // to SQLite.
    select.Bind(5, static_cast<int64_t>(filter.Limit));
    // Without a Serial, ?1 is NULL and already lets every row through, so the number would have no
    // effect.
    if (!filter.Serial.empty() && filter.SerialNumber.has_value()) {
        select.Bind(6, *filter.SerialNumber);
    }
    std::vector<HistoryRow> rows;
    int code = SQLITE_ROW;
    while ((code = select.Step()) == SQLITE_ROW) {
        rows.push_back(ReadHistoryRow(select));
    }
    // A failure midway discards the rows read so far, so a caller never takes part of the history
    // for the whole; a query that matches nothing returns an empty list instead.
    if (code != SQLITE_DONE) {
        Fail(error, "history not read");
        return std::nullopt;
    }
    return rows;
}

}  // namespace korvalin
