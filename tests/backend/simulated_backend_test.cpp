// The simulated bench behind the backend seam: its plugs and unplugs as code 7, the end of the
// events, the flash files kept after a job, and the start refused by a malformed bench file.
#include "backend/simulated_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "link/virtual_clock.h"
#include "sim/bench_config.h"
#include "sim/flash_file.h"

namespace korvalin {
namespace {

SimDeviceConfig Device(const std::string& flashPath = "") {
    SimDeviceConfig config;
    config.Latency = SimLatency::None;
    config.FlashPath = flashPath;
    return config;
}

std::string ScratchPath(const std::string& name) {
    return ::testing::TempDir() + "korvalin_backend_" + name;
}

TEST(SimulatedBackend, PlugsAndUnplugsArriveAsCodeSevenUntilTheWatchIsStopped) {
    VirtualClock clock;
    std::string error;
    const auto backend = SimulatedBackend::WithDevices(clock, {Device()}, &error);
    ASSERT_NE(backend, nullptr) << error;
    std::vector<int> codes;
    ASSERT_TRUE(backend->WatchDeviceChanges([&](int code) { codes.push_back(code); }, &error));

    ASSERT_TRUE(backend->Bench().Unplug("00123"));
    ASSERT_TRUE(backend->Bench().Plug("00123"));
    EXPECT_EQ(codes, (std::vector<int>{kDeviceNodesChanged, kDeviceNodesChanged}));

    ASSERT_TRUE(backend->WatchDeviceChanges(nullptr, &error));
    ASSERT_TRUE(backend->Bench().Unplug("00123"));
    EXPECT_EQ(codes.size(), 2u);
}

TEST(SimulatedBackend, AfterAJobTheFlashFilesHoldWhatWasWritten) {
    const std::string saved = ScratchPath("saved.bin");
    const std::string unwritable = ScratchPath("no-such-folder/flash.bin");
    std::filesystem::remove(saved);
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
        EXPECT_EQ(error.empty(), c.ok) << error;
        EXPECT_EQ(std::filesystem::exists(c.flashPath), c.ok);
    }
    std::vector<uint8_t> flash(kFlashSize);
    EXPECT_EQ(LoadFlashFile(saved, flash), "");
    std::filesystem::remove(saved);
}

TEST(SimulatedBackend, AMalformedBenchFileIsRefusedNamingTheLine) {
    const std::string path = ScratchPath("bench.ini");
    std::ofstream(path) << "[dev]\nserial=00123\nmode=sideways\n";
    setenv(kBenchFileVariable, path.c_str(), 1);
    std::string error;
    const auto backend = MakeBackend(BackendKind::SimulatedBench, &error);
    unsetenv(kBenchFileVariable);
    std::filesystem::remove(path);

    EXPECT_EQ(backend, nullptr);
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

}  // namespace
}  // namespace korvalin
