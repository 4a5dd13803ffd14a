// A parsed image and the facts of a job on it, for the history's tests and their writer process.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "history/history_row.h"
#include "image/container.h"
#include "tests/image/container_samples.h"

namespace korvalin::test {

// TAVI-2.19 dated, with a payload of payloadSize bytes.
inline CurrentImage SampleImage(size_t payloadSize = 4000) {
    CurrentImage image;
    std::vector<uint8_t> bytes = Container("TAVI-2.19", "09.10.2012 18:02:35", payloadSize);
    if (!ParseFirmwareImage(image, std::move(bytes))) {
        throw std::runtime_error("sample image refused");
    }
    return image;
}

inline JobFacts SampleFacts(const CurrentImage& image, const std::string& serial = "00123") {
    JobFacts facts;
    facts.Source = kSourceWindow;
    facts.Serial = serial;
    ParseVersion(facts.DeviceVersion, "TAVI-2.18");
    ParseVersion(facts.LoaderVersion, "TAVI-1.7");
    facts.LoaderVersion.PartId = 0x2FF0F38u;  // LPC1768
    facts.Image = &image;
    return facts;
}

}  // namespace korvalin::test
