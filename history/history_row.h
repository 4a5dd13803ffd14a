// One job's row in the history: what is known at its start, what its end adds, and how both are
// built from the job's own facts (pure; the database does the I/O).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "flash/sector_steps.h"
#include "flash/write_outcome.h"
#include "image/container.h"
#include "image/version.h"

namespace korvalin {

// The result column's values.
inline constexpr const char* kResultWritten = "written";
inline constexpr const char* kResultFailed = "failed";
inline constexpr const char* kResultRefused = "refused";
inline constexpr const char* kResultInterrupted = "interrupted";

// The source column's values: which front end ran the job.
inline constexpr const char* kSourceWindow = "window";
inline constexpr const char* kSourceCli = "cli";
inline constexpr const char* kSourceStation = "station";

// Written when the job starts.
struct JobStartRow {
    std::string JobId;      // random UUID (version 4), lower-case: the job's name on every station
    std::string StartedAt;  // UTC, "2026-12-16T06:42:32.123Z"
    std::string Station;    // host name
    std::string ProgramVersion;
    std::string Source;  // kSourceWindow, kSourceCli or kSourceStation
    std::string Serial;
    std::string DeviceFirmware;  // labels as FormatVersion writes them
    std::string BootLoader;
    uint32_t PartId = 0;
    std::string SectorMap;  // the map's name, as the job would choose it
    std::string ImageLabel;
    std::string ImageDate;
    uint32_t ImageLength = 0;  // payload bytes
    uint16_t ImageChecksum = 0;
    std::string PayloadSha256;
    std::string Operator;  // who ran the station, when given; else empty
    std::string Lot;       // the production lot, when given; else empty
    std::string Slot;      // where the device was attached, when known; else empty
    std::string SlotName;  // the station file's name for the slot, when it names it; else empty
};

// Written when the job ends.
struct JobEndRow {
    std::string FinishedAt;
    std::string Result;  // kResult*
    int32_t LastStatus = 0;
    std::string Message;
    uint32_t BlocksWritten = 0;
    uint32_t Retries = 0;
    double Seconds = 0;
};

// A whole row as read back; the end's fields are empty for an unfinished job.
struct HistoryRow {
    int64_t Id = 0;
    JobStartRow Start;
    std::optional<JobEndRow> End;
};

// What a front end knows when a job starts (or is refused).
struct JobFacts {
    std::string Source;
    std::string Serial;
    TFirmwareVersion DeviceVersion;
    TFirmwareVersion LoaderVersion;
    const CurrentImage* Image = nullptr;  // must be set
    std::string Slot;                     // where the device is attached; empty when unknown
};

// Where the row was made: the clock's reading and the machine.
struct RowContext {
    std::string Now;  // UTC time stamp
    std::string Station;
    std::string ProgramVersion;
    std::string JobId;  // made new for each row
    std::string Operator;
    std::string Lot;
};

JobStartRow BuildStartRow(const JobFacts& facts, const RowContext& context);
// A job that ran to its completion. Protected sectors passed over are a failure: the outcome's
// text names them.
JobEndRow BuildEndRow(const WriteOutcome& outcome, const JobCounters& counters, double seconds,
                      const std::string& finishedAt);
// A job ended by its front end before its completion (the window going, the CLI's second signal);
// counters, when the front end has them, say how far it got.
JobEndRow BuildInterruptedRow(const std::string& message, double seconds,
                              const std::string& finishedAt, const JobCounters& counters = {});
// A refusal before any job: it starts and ends at once.
JobEndRow BuildRefusalRow(const std::string& message, const std::string& finishedAt);

// "2026-12-16T06:42:32.123Z" for a count of milliseconds since the epoch.
std::string UtcTimestamp(int64_t unixMilliseconds);

}  // namespace korvalin
