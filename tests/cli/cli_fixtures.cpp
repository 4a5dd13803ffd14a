// Scratch folders, bench files, images and JSON lines for the korvalin-cli tests.
#include <gtest/gtest.h>

#include "tests/cli/cli_fixtures.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/image/container_samples.h"

namespace korvalin::test {

namespace fs = std::filesystem;

namespace {

// WriteBench makes each flash file this long, and FlashHoldsImage turns down any other length
// before it reads a byte.
constexpr size_t kFlashBytes = 0x80000;  // the simulated device's flash

}  // namespace

// Tests shorten this list with resize, so its order counts: resize(1) leaves 00101. The fields
// after Faults keep the defaults set in BenchDevice.
std::vector<BenchDevice> FourDevices() {
    return {
        {"00101", "TAVI-1.07", "0x26013F37", "SectorMap30", 0x0A000, 0x11, ""},  // LPC1768
        {"00202", "TAVI-1.07", "0x26013F33", "SectorMap22", 0x0A000, 0x22, ""},  // LPC1766
        {"00303", "TAVI-1.07TR", "0", "SectorMap27", 0x04000, 0x33, ""},  // LPC214x by suffix
        {"00404", "TAVI-1.07", "0", "SectorMap28", 0x04000, 0x44, ""},    // LPC23xx
    };
}

std::string WriteBench(const ScratchDir& dir, const std::vector<BenchDevice>& devices) {
    std::ostringstream ini;
    for (const BenchDevice& device : devices) {
        const std::string flash = "flash-" + device.Serial + ".bin";
        // FlashHoldsImage builds the same name from the serial, so serials must differ within one
        // folder.
        dir.Write(flash, std::vector<uint8_t>(kFlashBytes, device.OldByte));
        // MapName and FirstAddress stay out of the bench file: they are what the tests expect the
        // tool to work out.
        ini << "[device-" << device.Serial << "]\n"
            << "serial = " << device.Serial << "\n"
            << "loader = " << device.Loader << "\n"
            << "partid = " << device.PartId << "\n"
            << "latency = " << device.Latency << "\n"
            << "mode = " << device.Mode << "\n"
            << "flash = " << flash << "\n";
        // An empty optional value leaves its key out instead of writing an empty one.
        if (!device.Protected.empty()) {
            ini << "protected = " << device.Protected << "\n";
        }
        if (!device.Faults.empty()) {
            ini << "faults = " << device.Faults << "\n";
        }
        if (!device.Port.empty()) {
            ini << "port = " << device.Port << "\n";
        }
    }
    return dir.WriteText("bench.ini", ini.str());
}

std::vector<uint8_t> ImagePayload(size_t size) {
    // Flash contents and recorded hashes are compared with these bytes, so they must match what
    // Container embeds for the same size.
    return SamplePayload(size);
}

std::string WriteImage(const ScratchDir& dir, const std::string& name, size_t payloadSize,
                       const std::string& label) {
    return dir.Write(name, Container(label, std::nullopt, payloadSize));
}

::testing::AssertionResult FlashHoldsImage(const ScratchDir& dir, const BenchDevice& device,
                                           const std::vector<uint8_t>& payload) {
    const std::vector<uint8_t> flash = dir.Read("flash-" + device.Serial + ".bin");
    if (flash.size() != kFlashBytes) {
        return ::testing::AssertionFailure() << "flash file of " << flash.size() << " bytes";
    }
    // For 00101 this covers 0x0A000 = 40960 bytes, each still 0x11. Bytes after the image are not
    // compared.
    for (uint32_t address = 0; address < device.FirstAddress; ++address) {
        if (flash[address] != device.OldByte) {
            return ::testing::AssertionFailure() << "read-only byte changed at " << address;
        }
    }
    const auto written = flash.begin() + device.FirstAddress;
    // This form of std::equal has no end check on the flash side, so the image must fit: 0x0A000 +
    // 0x10000 = 0x1A000, below 0x80000.
    if (!std::equal(payload.begin(), payload.end(), written)) {
        return ::testing::AssertionFailure() << "the image is not at " << device.FirstAddress;
    }
    return ::testing::AssertionSuccess();
}

std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, bad text gives a discarded value, which is no object: the test
        // fails showing the line, and the loop goes on. An empty line fails too.
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(parsed.is_object()) << "not a JSON object: " << line;
        lines.push_back(parsed);
    }
    return lines;
}

std::vector<nlohmann::json> Events(const std::vector<nlohmann::json>& lines,
                                   const std::string& event) {
    std::vector<nlohmann::json> events;
    for (const nlohmann::json& line : lines) {
        // An object without an event key gives the empty default and is passed over.
        if (line.value("event", "") == event) {
            events.push_back(line);
        }
    }
    return events;
}

}  // namespace korvalin::test
