// Building history rows from a job's facts.
#include "history/history_row.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "flash/sector_map.h"
#include "image/sha256.h"

namespace korvalin {
namespace {

// Only a job that ended with the whole image in the flash is written.
const char* ResultName(WriteResult result) {
    return result == WriteResult::Written ? kResultWritten : kResultFailed;
}

}  // namespace

// SlotName stays empty here; JobHistory::StartRow fills it in from the station's slot names.
JobStartRow BuildStartRow(const JobFacts& facts, const RowContext& context) {
    if (facts.Image == nullptr) {
        throw std::invalid_argument("a history row needs the job's image");
    }
    const CurrentImage& image = *facts.Image;
    JobStartRow row;
    row.JobId = context.JobId;
    row.StartedAt = context.Now;
    row.Station = context.Station;
    row.ProgramVersion = context.ProgramVersion;
    row.Source = facts.Source;
    row.Serial = facts.Serial;
    row.DeviceFirmware = FormatVersion(facts.DeviceVersion);
    row.BootLoader = FormatVersion(facts.LoaderVersion);
    row.PartId = facts.LoaderVersion.PartId;
    row.SectorMap = std::string(ChooseSectorMap(facts.LoaderVersion).Map->Name);
    row.ImageLabel = FormatVersion(image.ImageVersion);
    row.ImageDate = image.ImageDate;
    row.ImageLength = static_cast<uint32_t>(image.ImageData.size());
    // Copied as the image states it, not computed here; the SHA-256 below is computed, over the
    // same bytes that ImageLength counts.
    row.ImageChecksum = image.StatedChecksum;
    row.PayloadSha256 =
        Sha256Hex(std::span<const uint8_t>(image.ImageData.data(), image.ImageData.size()));
    row.Operator = context.Operator;
    row.Lot = context.Lot;
    row.Slot = facts.Slot;
    return row;
}

JobEndRow BuildEndRow(const WriteOutcome& outcome, const JobCounters& counters, double seconds,
                      const std::string& finishedAt) {
    JobEndRow row;
    row.FinishedAt = finishedAt;
    row.Result = ResultName(outcome.Result);
    row.LastStatus = counters.LastStatus;
    row.Message = outcome.Text;
    // The progress comes from the counters whatever the result, so a failed job's row still shows
    // how many blocks were done.
    row.BlocksWritten = counters.DoneBlocks;
    row.Retries = counters.Retries;
    row.Seconds = seconds;
    return row;
}

// There is no WriteOutcome for a job cut short, so the caller supplies the message and the result
// is fixed.
JobEndRow BuildInterruptedRow(const std::string& message, double seconds,
                              const std::string& finishedAt, const JobCounters& counters) {
    JobEndRow row;
    row.FinishedAt = finishedAt;
    row.Result = kResultInterrupted;
    row.LastStatus = counters.LastStatus;
    row.Message = message;
    row.BlocksWritten = counters.DoneBlocks;
    row.Retries = counters.Retries;
    row.Seconds = seconds;
    return row;
}

// Status, blocks, retries and seconds keep their zero defaults, since no job ran.
// JobHistory::RecordRefusal passes the same time stamp for start and finish.
JobEndRow BuildRefusalRow(const std::string& message, const std::string& finishedAt) {
    JobEndRow row;
    row.FinishedAt = finishedAt;
    row.Result = kResultRefused;
    row.Message = message;
    return row;
}

// The count is split into whole seconds and a remainder: 1500 gives 1 and 500, hence
// "1970-01-01T00:00:01.500Z". The split expects a count of zero or more.
std::string UtcTimestamp(int64_t unixMilliseconds) {
    const auto seconds = static_cast<std::time_t>(unixMilliseconds / 1000);
    std::tm parts{};
    // gmtime_r fills the caller's own struct instead of a shared static one, and breaks the time
    // down in UTC, as the closing Z states.
    gmtime_r(&seconds, &parts);
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char millis[8];
    // strftime has no field for milliseconds, so they are appended. Padding to three digits, 7
    // becoming ".007Z", keeps the stamps equally long, so that sorting them as text sorts them by
    // time.
    std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(unixMilliseconds % 1000));
    return std::string(text, length) + millis;
}

}  // namespace korvalin
