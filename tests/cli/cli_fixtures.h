// What the korvalin-cli tests share: a scratch folder, the image they write, the four kinds of
// simulated device (one per sector map), and JSON lines read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/scratch_dir.h"

namespace korvalin::test {

// A device of the simulated bench, as a section of a bench file.
struct BenchDevice {
    std::string Serial;
    std::string Loader;     // boot-loader label; its suffix may choose the map
    std::string PartId;     // as the bench file writes it
    std::string MapName;    // the map the tool chooses for it
    uint32_t FirstAddress;  // where the image goes on that map
    uint8_t OldByte;        // the flash holds this byte everywhere before the job
    std::string Faults;     // fault script; empty for none
    std::string Latency = "none";
    std::string Mode = "loader";  // or application: the firmware runs
    std::string Protected = "";   // sectors that refuse erase and write; empty for none
    std::string Port = "";        // the bench port; empty: the section's name, device-<serial>
};

// Four devices, one on each sector map, each with other old contents.
std::vector<BenchDevice> FourDevices();

// Writes the flash file of each device (filled with its old byte) and the bench file naming
// them; returns the bench file's path.
std::string WriteBench(const ScratchDir& dir, const std::vector<BenchDevice>& devices);

// The payload of the image the tests write, and the image file holding it (TAVI-2.19).
std::vector<uint8_t> ImagePayload(size_t size);
std::string WriteImage(const ScratchDir& dir, const std::string& name, size_t payloadSize,
                       const std::string& label = "TAVI-2.19");

// True when the device's flash file holds payload at the device's first writable address and
// its old byte below it.
::testing::AssertionResult FlashHoldsImage(const ScratchDir& dir, const BenchDevice& device,
                                           const std::vector<uint8_t>& payload);

// Each line of text parsed as one JSON object; a line that is not JSON fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& text);
// The events named event, in order.
std::vector<nlohmann::json> Events(const std::vector<nlohmann::json>& lines,
                                   const std::string& event);

}  // namespace korvalin::test
