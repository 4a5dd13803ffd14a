// The steps of writing one identified device, the same in every front end: the rule that judges
// the image against the device, the facts of its history rows, the job's start and its end. Each
// front end keeps its own flow around them (the station's turns, the one-device window's buttons).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "backend/bridge_backend.h"
#include "flash/write_checks.h"
#include "flash/write_firmware.h"
#include "history/job_record.h"
#include "image/container.h"
#include "link/transport.h"
#include "station/device_identity.h"

namespace korvalin {

// The "can be written" rule for an identified device and the image: version, family and size.
WriteCheck CheckImageForDevice(const DeviceIdentity& device, const CurrentImage& image,
                               bool checkVersion);

// What the history keeps of the device in each of its rows.
JobFacts FactsOf(const std::string& source, const DeviceIdentity& device,
                 const CurrentImage& image);

struct WriteJobSetup {
    TWriteFirmware::Links Links;  // the link's port (opened already), feed, owner, clock
    const CurrentImage& Image;
    const DeviceIdentity& Device;
    IJobRecord& Record;
    std::string Source;                      // the history's source column
    TWriteFirmware::TerminateHandler OnEnd;  // the completion, on the owner's thread
};

struct PreparedJob {
    TWriteFirmware* Job = nullptr;      // deletes itself after its completion; not yet started
    std::optional<int64_t> HistoryRow;  // the job's row, when it has one
};

// The write command's start stage on an open link: the job made with its own copy of the image and
// the device's records, and its start recorded. The caller starts it.
PreparedJob PrepareWriteJob(const WriteJobSetup& setup);

// The job's row gets its end: interrupted when the front end ended the job before it wrote the
// whole image, else the job's outcome.
void RecordJobEnd(IJobRecord& record, std::optional<int64_t> row, const WriteOutcome& outcome,
                  const JobCounters& counters, bool endedByFrontEnd);

// After the job: its link closed and a simulated device's flash kept in its file. What went wrong
// keeping it, when it did.
std::optional<std::string> ReleaseAfterJob(DeviceLink& link, IBridgeBackend& backend);

}  // namespace korvalin
