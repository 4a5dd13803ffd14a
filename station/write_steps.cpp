// The write steps every front end shares.
#include "station/write_steps.h"

namespace korvalin {

// Turns a device's identity and the current image into the inputs of the check, the history and
// the job, then closes the job off. The calls follow that order: check, prepare, the caller's
// start, release, recorded end, with the prepared row handed back at the last step.
WriteCheck CheckImageForDevice(const DeviceIdentity& device, const CurrentImage& image,
                               bool checkVersion) {
    // Image files are at most 2^31 - 1 bytes long, so the size fits.
    return CheckBeforeWrite({device.DeviceVersion, device.LoaderVersion, image.ImageVersion,
                             static_cast<uint32_t>(image.ImageData.size()), checkVersion});
}

JobFacts FactsOf(const std::string& source, const DeviceIdentity& device,
                 const CurrentImage& image) {
    // The facts take the image's address, so the image must outlive their use.
    return {source, device.Serial, device.DeviceVersion, device.LoaderVersion, &image, device.Slot};
}

PreparedJob PrepareWriteJob(const WriteJobSetup& setup) {
    const CurrentImage& image = setup.Image;
    auto* job = new TWriteFirmware(setup.Links, image.ImageVersion.Family);
    // From here the job owns itself: the caller keeps a plain pointer, must not delete it, and
    // must drop it at the completion.
    job->SetFreeOnTerminate(true);
    job->SetOnTerminate(setup.OnEnd);
    job->SetFirmware(image.ImageData.data(), static_cast<uint32_t>(image.ImageData.size()),
                     setup.Device.LoaderVersion, setup.Device.DeviceVersion);
    // Recorded while the job is still idle, so the caller holds the row before the completion,
    // which needs it, can run.
    return {job, setup.Record.StartJob(FactsOf(setup.Source, setup.Device, image))};
}

void RecordJobEnd(IJobRecord& record, std::optional<int64_t> row, const WriteOutcome& outcome,
                  const JobCounters& counters, bool endedByFrontEnd) {
    // A stop that comes too late changes nothing: a job that still ended as Written is recorded as
    // finished.
    if (endedByFrontEnd && outcome.Result != WriteResult::Written) {
        record.InterruptJob(row, outcome.Text, counters);
    } else {
        record.FinishJob(row, outcome, counters);
    }
}

std::optional<std::string> ReleaseAfterJob(DeviceLink& link, IBridgeBackend& backend) {
    link.CloseDevice();
    std::string error;
    if (!backend.AfterJob(&error)) {
        return error;
    }
    return std::nullopt;
}

}  // namespace korvalin
