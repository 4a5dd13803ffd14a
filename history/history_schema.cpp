// The jobs table and its migrations. A new column or index is a new step at the end; a step is
// never changed once released, since files in the field were made by it.
#include "history/history_schema.h"

#include <array>

namespace korvalin {
namespace {

constexpr std::array<std::string_view, 2> kMigrations = {
    // 0 -> 1: one row per job, started and then finished.
    R"(CREATE TABLE jobs (
        id              INTEGER PRIMARY KEY,
        started_at      TEXT NOT NULL,
        station         TEXT NOT NULL,
        program_version TEXT NOT NULL,
        source          TEXT NOT NULL,
        serial          TEXT NOT NULL,
        device_firmware TEXT NOT NULL,
        boot_loader     TEXT NOT NULL,
        part_id         INTEGER NOT NULL,
        sector_map      TEXT NOT NULL,
        image_label     TEXT NOT NULL,
        image_date      TEXT NOT NULL,
        image_length    INTEGER NOT NULL,
        image_checksum  INTEGER NOT NULL,
        payload_sha256  TEXT NOT NULL,
        finished_at     TEXT,
        result          TEXT,
        last_status     INTEGER,
        message         TEXT,
        blocks_written  INTEGER,
        retries         INTEGER,
        seconds         REAL
    ))",
    // 1 -> 2: the look-ups a bench makes, by serial and by time.
    R"(CREATE INDEX jobs_serial ON jobs(serial);
       CREATE INDEX jobs_started_at ON jobs(started_at))",
};

}  // namespace

std::span<const std::string_view> HistoryMigrations() {
    return kMigrations;
}

int HistorySchemaVersion() {
    return static_cast<int>(kMigrations.size());
}

}  // namespace korvalin
