// The jobs table and its migrations. A new column or index is a new step at the end; a step is
// never changed once released, since files in the field were made by it.
#include "history/history_schema.h"

#include <array>

namespace korvalin {
namespace {

constexpr std::array<std::string_view, 5> kMigrations = {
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
    // 2 -> 3: each job's name across stations (older rows get a random version-4 UUID), who ran
    // it and for which lot, and whether the central database holds it yet.
    R"(ALTER TABLE jobs ADD COLUMN job_id TEXT;
       ALTER TABLE jobs ADD COLUMN operator TEXT NOT NULL DEFAULT '';
       ALTER TABLE jobs ADD COLUMN lot TEXT NOT NULL DEFAULT '';
       ALTER TABLE jobs ADD COLUMN reported INTEGER NOT NULL DEFAULT 0;
       UPDATE jobs SET job_id = lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2)))
           || '-4' || substr(lower(hex(randomblob(2))), 2) || '-'
           || substr('89ab', 1 + abs(random() % 4), 1) || substr(lower(hex(randomblob(2))), 2)
           || '-' || lower(hex(randomblob(6)));
       CREATE UNIQUE INDEX jobs_job_id ON jobs(job_id);
       CREATE INDEX jobs_unreported ON jobs(id) WHERE reported = 0)",
    // 3 -> 4: where the device was attached (its slot); empty for older rows and where unknown.
    R"(ALTER TABLE jobs ADD COLUMN slot TEXT NOT NULL DEFAULT '')",
    // 4 -> 5: why the central database refused a row for what it holds; NULL while it has not.
    // Such a row is set aside, so that it never holds back the rows after it.
    R"(ALTER TABLE jobs ADD COLUMN upload_refused TEXT)",
};

}  // namespace

std::span<const std::string_view> HistoryMigrations() {
    return kMigrations;
}

int HistorySchemaVersion() {
    return static_cast<int>(kMigrations.size());
}

}  // namespace korvalin
