// The simulated bench behind the backend seam: its plugs and unplugs as code 7, the end of the
// events, the flash files kept after a job, and the start refused by a malformed bench file.
#include "backend/simulated_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/bench_config.h"
#include "sim/flash_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_clock.h"

namespace korvalin {
namespace {

// Without latency the device adds no simulated delay. The serial stays at the config's default,
// which the first test below expects to be 00123.
SimDeviceConfig Device(const std::string& flashPath = "") {
    SimDeviceConfig config;
    config.Latency = SimLatency::None;
    config.FlashPath = flashPath;
    return config;
}

TEST(SimulatedBackend, PlugsAndUnplugsArriveAsCodeSevenUntilTheWatchIsStopped) {
    VirtualClock clock;
    std::string error;
    const auto backend = SimulatedBackend::WithDevices(clock, {Device()}, &error);
    ASSERT_NE(backend, nullptr) << error;
    std::vector<int> codes;
    // The handler adds to codes without a lock, and the test reads them right after Unplug and
    // Plug. This relies on events being delivered inside those calls, on the same thread.
    ASSERT_TRUE(backend->WatchDeviceChanges([&](int code) { codes.push_back(code); }, &error));

    ASSERT_TRUE(backend->Bench().Unplug("00123"));
    ASSERT_TRUE(backend->Bench().Plug("00123"));
    EXPECT_EQ(codes, (std::vector<int>{kDeviceNodesChanged, kDeviceNodesChanged}));

    // A null handler ends the watch and still counts as success. The unplug after it works but
    // adds no third code.
    ASSERT_TRUE(backend->WatchDeviceChanges(nullptr, &error));
    ASSERT_TRUE(backend->Bench().Unplug("00123"));
    EXPECT_EQ(codes.size(), 2u);
}

TEST(SimulatedBackend, AfterAJobTheFlashFilesHoldWhatWasWritten) {
    test::ScratchDir scratch;
    const std::string saved = scratch.File("saved.bin");
    // The parent folder is never created, so opening this file for writing fails.
    const std::string unwritable = scratch.File("no-such-folder/flash.bin");
    struct Case {
        const char* name;
        std::string flashPath;
        bool ok;
    };
    const Case cases[] = {
        {"a device with a flash file", saved, true},
        {"a flash file that cannot be written", unwritable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        std::string error;
        const auto backend = SimulatedBackend::WithDevices(clock, {Device(c.flashPath)}, &error);
        ASSERT_NE(backend, nullptr) << error;

        EXPECT_EQ(backend->AfterJob(&error), c.ok);
        // The error text must agree with the result: empty on success, filled on failure.
        EXPECT_EQ(error.empty(), c.ok) << error;
        EXPECT_EQ(std::filesystem::exists(c.flashPath), c.ok);
    }
    std::vector<uint8_t> flash(kFlashSize);
    // Reads the saved file back into a buffer of kFlashSize bytes, which shows that the loader
    // accepts what AfterJob wrote, not just that a file exists.
    EXPECT_EQ(LoadFlashFile(saved, flash), "");
    std::filesystem::remove(saved);
}

TEST(SimulatedBackend, AMalformedBenchFileIsRefusedNamingTheLine) {
    test::ScratchDir scratch;
    const std::string path = scratch.File("bench.ini");
    // The bad value is on the third line, which is the number the error must name.
    std::ofstream(path) << "[dev]\nserial=00123\nmode=sideways\n";
    setenv(kBenchFileVariable, path.c_str(), 1);
    std::string error;
    const auto backend = MakeBackend(BackendKind::SimulatedBench, &error);
    // Cleared before the checks so that later tests do not pick up this file.
    unsetenv(kBenchFileVariable);
    std::filesystem::remove(path);

    EXPECT_EQ(backend, nullptr);
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

}  // namespace
}  // namespace korvalin
