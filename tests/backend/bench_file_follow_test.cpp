// A running simulated backend follows its bench file: edits rewritten in place and replaced by a
// rename plug and unplug devices as device-change events; a malformed edit is warned about once
// and leaves the bench as it was; a device replugged after the start command is in its boot
// loader. Real files, inotify and the watch's own thread; every wait ends on an event.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/simulated_backend.h"
#include "sim/bench_config.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_clock.h"

namespace korvalin {
namespace {

// Only a guard against a hang: every wait ends as soon as what it waits for has happened.
constexpr std::chrono::seconds kGuard{10};

constexpr const char* kDeviceA = "[a]\nserial = A\nlatency = none\n";
constexpr const char* kDeviceB = "[b]\nserial = B\nlatency = none\n";
// The section and serial match kDeviceA and only the plugged line differs, so switching between
// the two texts changes whether A is plugged, not which devices the file describes.
constexpr const char* kUnpluggedA = "[a]\nserial = A\nlatency = none\nplugged = no\n";

// The two ways a file gets saved. Writing in place keeps the same file, while a rename puts a
// different file under the old name, so a follower tied to the first file itself would miss the
// second kind.
enum class Save { InPlace, ByRename };

// A backend following bench.ini in a scratch folder, with its events and warnings recorded.
class FollowedBench {
  public:
    // The sink is set before the file is followed so that an early warning is recorded too. The
    // sink and the change handler may run on the watch's thread, so both touch the vectors only
    // under mutex_ and then wake the waiters.
    explicit FollowedBench(const std::string& text) : path_(dir_.WriteText("bench.ini", text)) {
        backend_->SetWarningSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            warnings_.push_back(line);
            arrived_.notify_all();
        });
        std::string error;
        // EXPECT is used because the fatal ASSERT macros return from the function, which does not
        // compile in a constructor. A failed start is therefore recorded and the test carries on.
        EXPECT_TRUE(backend_->FollowBenchFile(path_, &error)) << error;
        EXPECT_TRUE(backend_->WatchDeviceChanges(
            [this](int code) {
                std::lock_guard lock(mutex_);
                codes_.push_back(code);
                arrived_.notify_all();
            },
            &error));
    }

    const test::ScratchDir& Dir() const { return dir_; }
    SimulatedBackend& Backend() { return *backend_; }

    void Edit(const std::string& text, Save save) {
        if (save == Save::InPlace) {
            // The stream is a temporary, so it is flushed and closed by the end of this statement
            // and the full text is on disk when Edit returns.
            std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
            return;
        }
        // The new text is written in full under another name in the same folder, so the rename
        // stays on one filesystem and bench.ini goes from old to new text in one step.
        const std::string fresh = dir_.WriteText("bench.ini.new", text);
        std::filesystem::rename(fresh, path_);
    }

    // Opens the file for writing and closes it unchanged: one more event for the same text.
    void Touch() { std::ofstream(path_, std::ios::binary | std::ios::app).close(); }

    // True once this many device changes (or warnings) have arrived in all.
    bool WaitForChanges(size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a change that came in before the call is not
        // lost. False means that kGuard ran out.
        return arrived_.wait_for(lock, kGuard, [&] { return codes_.size() >= count; });
    }
    bool WaitForWarnings(size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, kGuard, [&] { return warnings_.size() >= count; });
    }
    // Returns a copy made under the lock, so a test can compare it while later events are still
    // being added.
    std::vector<int> Codes() {
        std::lock_guard lock(mutex_);
        return codes_;
    }
    std::vector<std::string> Warnings() {
        std::lock_guard lock(mutex_);
        return warnings_;
    }

    // Asks the bridge, so tests see what a user of the bridge would see. Count and serials are
    // read in separate calls, so call this only after the awaited edit has arrived.
    std::vector<std::string> Listed() {
        IBridge& bridge = backend_->Bridge();
        uint32_t count = 0;
        bridge.ListCount(&count);
        std::vector<std::string> serials(count);
        for (uint32_t i = 0; i < count; ++i) {
            bridge.ListSerial(i, &serials[i]);
        }
        return serials;
    }

  private:
    test::ScratchDir dir_;
    // Must stay below dir_: the constructor writes the file through dir_ to get this path, and
    // members are initialised in the order they are declared.
    std::string path_;
    VirtualClock clock_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<int> codes_;
    std::vector<std::string> warnings_;
    // Declared last so that it is destroyed first: its callbacks use the mutex, condition variable
    // and vectors above, and it was built on clock_.
    std::unique_ptr<SimulatedBackend> backend_ = std::make_unique<SimulatedBackend>(clock_);
};

TEST(BenchFileFollow, EditsOfTheFileReachTheBenchAsDeviceChanges) {
    struct Case {
        const char* Name;
        std::string Before;
        std::string After;
        Save How;
        std::vector<std::string> Listed;
        // The exact number of events expected in all. A refused edit has 0.
        size_t Changes;
        const char* Warning;  // the start of the one warning; null for none
    };
    const std::string both = std::string(kDeviceA) + kDeviceB;
    const Case cases[] = {
        {"plugged, rewritten in place", kUnpluggedA, kDeviceA, Save::InPlace, {"A"}, 1, nullptr},
        {"plugged, replaced by a rename", kUnpluggedA, kDeviceA, Save::ByRename, {"A"}, 1, nullptr},
        {"unplugged, rewritten in place", kDeviceA, kUnpluggedA, Save::InPlace, {}, 1, nullptr},
        {"unplugged, replaced by a rename", kDeviceA, kUnpluggedA, Save::ByRename, {}, 1, nullptr},
        {"a new section", kDeviceA, both, Save::ByRename, {"A", "B"}, 1, nullptr},
        {"a removed section", both, kDeviceB, Save::InPlace, {"B"}, 1, nullptr},
        {"a malformed edit",
         both,
         std::string(kDeviceA) + kDeviceB + "plugged = maybe\n",
         Save::InPlace,
         {"A", "B"},
         0,
         "line 7: plugged: plugged must be 'yes' or 'no'"},
        {"a new device whose flash file cannot be loaded",
         kDeviceA,
         std::string(kDeviceA) + kDeviceB + "flash = folder\n",
         Save::ByRename,
         {"A"},
         0,
         "flash file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FollowedBench bench(c.Before);
        // The last case names this directory as its flash file: something that exists but cannot
        // be loaded as one. It is created before the edit so that it is there when the edit is
        // read.
        std::filesystem::create_directory(bench.Dir().Path("folder"));

        bench.Edit(c.After, c.How);
        if (c.Warning != nullptr) {
            // Where no change is expected, the warning is the proof that the edit was read.
            // Waiting for 0 changes would return at once, and the checks below could pass before
            // anything had happened.
            ASSERT_TRUE(bench.WaitForWarnings(1));
            const std::string warning = bench.Warnings().at(0);
            EXPECT_NE(warning.find(c.Warning), std::string::npos) << warning;
            EXPECT_NE(warning.find("the bench stays as it was"), std::string::npos) << warning;
        } else {
            ASSERT_TRUE(bench.WaitForChanges(c.Changes));
        }
        // A refused edit is refused whole: in the flash file case the new section B is not listed,
        // and A stays.
        EXPECT_EQ(bench.Listed(), c.Listed);
        EXPECT_EQ(bench.Codes(), std::vector<int>(c.Changes, kDeviceNodesChanged));
    }
}

TEST(BenchFileFollow, AMalformedEditIsReportedOnceAndTheNextGoodOneApplies) {
    FollowedBench bench(kDeviceA);
    const std::string malformed = std::string(kDeviceA) + "mode = sideways\n";
    bench.Edit(malformed, Save::InPlace);
    ASSERT_TRUE(bench.WaitForWarnings(1));
    bench.Touch();
    // The same bad text arrives again as a different file, between two touches that leave the text
    // alone. None of the three may add a warning.
    bench.Edit(malformed, Save::ByRename);
    bench.Touch();
    EXPECT_EQ(bench.Listed(), std::vector<std::string>{"A"});

    bench.Edit(std::string(kDeviceA) + kDeviceB, Save::ByRename);
    ASSERT_TRUE(bench.WaitForChanges(1));  // the edits before it have been read by now
    EXPECT_EQ(bench.Listed(), (std::vector<std::string>{"A", "B"}));
    const auto warnings = bench.Warnings();
    // Counted only after the good edit has come through. Checked earlier, a repeated warning still
    // on its way would be missed.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("bench.ini: line 4: mode:"), std::string::npos) << warnings[0];
}

TEST(BenchFileFollow, AReplugAfterTheStartCommandComesUpInTheBootLoader) {
    const std::string application = "[a]\nserial = A\nlatency = none\nmode = application\n";
    FollowedBench bench(application);
    IBridge& bridge = bench.Backend().Bridge();
    BridgeHandle handle = kNoBridgeHandle;
    ASSERT_EQ(bridge.Open(0, &handle), BridgeStatus::Ok);
    uint32_t written = 0;
    // Sends the start command to the running application. What the device remembers of it must
    // outlast the unplug below.
    bridge.Write(handle, reinterpret_cast<const uint8_t*>(kStartBootLoader.data()),
                 static_cast<uint32_t>(kStartBootLoader.size()), &written);
    bridge.Close(handle);

    bench.Edit(application + "plugged = no\n", Save::InPlace);
    ASSERT_TRUE(bench.WaitForChanges(1));
    EXPECT_TRUE(bench.Listed().empty());
    // Both edits still say mode = application, so a device found in the loader can only have got
    // there through the command written earlier, not through the file.
    bench.Edit(application + "plugged = yes\n", Save::ByRename);
    ASSERT_TRUE(bench.WaitForChanges(2));
    EXPECT_EQ(bench.Listed(), std::vector<std::string>{"A"});
    // Starts as the wrong answer, so the check also fails if Inspect never calls the function.
    SimMode mode = SimMode::Application;
    bench.Backend().Bench().Inspect("A", [&](const SimDevice& device) { mode = device.Mode(); });
    EXPECT_EQ(mode, SimMode::Loader);
}

TEST(BenchFileFollow, TheBackendMadeFromTheVariableFollowsItsFile) {
    test::ScratchDir dir;
    const std::string path = dir.WriteText("bench.ini", kDeviceA);
    setenv(kBenchFileVariable, path.c_str(), 1);
    std::string error;
    const auto backend = MakeBackend(BackendKind::SimulatedBench, &error);
    // Cleared before the first assertion that can leave the test, so the variable does not leak
    // into later tests in the process.
    unsetenv(kBenchFileVariable);
    ASSERT_NE(backend, nullptr) << error;
    std::mutex mutex;
    std::condition_variable changed;
    int changes = 0;
    ASSERT_TRUE(backend->WatchDeviceChanges(
        [&](int) {
            std::lock_guard lock(mutex);
            ++changes;
            changed.notify_all();
        },
        &error));

    std::ofstream(path, std::ios::binary | std::ios::trunc) << kUnpluggedA;
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kGuard, [&] { return changes == 1; }));
    // Starts at 1 so that the 0 expected below has to come from the call.
    uint32_t count = 1;
    backend->Bridge().ListCount(&count);
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace korvalin
