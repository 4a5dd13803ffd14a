// The bench following edits of its file: plugs and unplugs by the plugged key, sections added and
// removed, the start command heard before an unplug, other keys at the next plug, flash kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/sim_bench.h"
#include "sim_test_support.h"
#include "tests/support/virtual_clock.h"

namespace korvalin {
namespace {

using simtest::Exchange;
using simtest::QuietDevice;
using Bench = std::vector<SimDeviceConfig>;

const std::vector<uint8_t> kStartText(kStartBootLoader.begin(), kStartBootLoader.end());

SimDeviceConfig Device(const std::string& serial, bool plugged = true) {
    auto config = QuietDevice(serial);
    config.Plugged = plugged;
    return config;
}

SimDeviceConfig Application(const std::string& serial, bool plugged = true) {
    auto config = Device(serial, plugged);
    config.Mode = SimMode::Application;
    return config;
}

std::vector<std::string> Listed(SimBench& bench) {
    uint32_t count = 0;
    bench.ListCount(&count);
    std::vector<std::string> serials(count);
    for (uint32_t i = 0; i < count; ++i) {
        bench.ListSerial(i, &serials[i]);
    }
    return serials;
}

SimMode ModeOf(SimBench& bench, const std::string& serial) {
    SimMode mode = SimMode::Loader;
    EXPECT_TRUE(bench.Inspect(serial, [&](const SimDevice& device) { mode = device.Mode(); }));
    return mode;
}

class SimBenchUpdateTest : public ::testing::Test {
  protected:
    void Load(const Bench& devices) {
        std::string error;
        ASSERT_TRUE(bench.Load(devices, &error)) << error;
        bench.SetDeviceChangeListener([this] { ++changes; });
    }
    void Edit(const Bench& devices) {
        std::string error;
        ASSERT_TRUE(bench.Update(devices, &error)) << error;
    }
    // Opens the listed device with this serial, sends the bytes and closes it again.
    void Send(const std::string& serial, const std::vector<uint8_t>& bytes) {
        const auto serials = Listed(bench);
        const auto at = std::find(serials.begin(), serials.end(), serial) - serials.begin();
        BridgeHandle handle = kNoBridgeHandle;
        ASSERT_EQ(bench.Open(static_cast<uint32_t>(at), &handle), BridgeStatus::Ok);
        Exchange(bench, handle, bytes, 10);
        bench.Close(handle);
    }

    VirtualClock clock;
    SimBench bench{clock};
    int changes = 0;
};

TEST_F(SimBenchUpdateTest, EditsPlugAndUnplugByTheKeyAndBySections) {
    struct Case {
        const char* Name;
        Bench Start;
        std::vector<Bench> Edits;
        std::vector<std::string> Listed;
        int Changes;
    };
    const Case cases[] = {
        {"plugged turns to no",
         {Device("A"), Device("B")},
         {{Device("A", false), Device("B")}},
         {"B"},
         1},
        {"plugged turns to yes",
         {Device("A", false), Device("B")},
         {{Device("A"), Device("B")}},
         {"A", "B"},
         1},
        {"plugged stays no", {Device("A", false)}, {{Device("A", false)}}, {}, 0},
        {"the same file again",
         {Device("A"), Device("B")},
         {{Device("A"), Device("B")}},
         {"A", "B"},
         0},
        {"a new section, plugged", {Device("A")}, {{Device("A"), Device("C")}}, {"A", "C"}, 1},
        {"a new section, not plugged",
         {Device("A")},
         {{Device("A"), Device("C", false)}},
         {"A"},
         0},
        {"a new section before the others is listed last",
         {Device("A")},
         {{Device("C"), Device("A")}},
         {"A", "C"},
         1},
        {"a removed section", {Device("A"), Device("B")}, {{Device("B")}}, {"B"}, 1},
        {"every section removed", {Device("A"), Device("B")}, {{}}, {}, 2},
        {"a removed section comes back as its key says",
         {Device("A"), Device("B")},
         {{Device("B")}, {Device("A"), Device("B")}},
         {"A", "B"},
         2},
        {"a removed section comes back not plugged",
         {Device("A")},
         {{}, {Device("A", false)}, {Device("A")}},
         {"A"},
         2},
        {"unplugged and plugged in two edits",
         {Device("A")},
         {{Device("A", false)}, {Device("A")}},
         {"A"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        changes = 0;
        Load(c.Start);
        changes = 0;
        for (const Bench& edit : c.Edits) {
            Edit(edit);
        }
        EXPECT_EQ(Listed(bench), c.Listed);
        EXPECT_EQ(changes, c.Changes);
    }
}

// A device that went by a fault or by Unplug stays away while its key says yes, as a real device
// stays away until it is plugged in again.
TEST_F(SimBenchUpdateTest, OnlyAChangeOfTheKeyPlugs) {
    Load({Device("A")});
    ASSERT_TRUE(bench.Unplug("A"));
    Edit({Device("A")});
    EXPECT_TRUE(Listed(bench).empty());
    Edit({Device("A", false)});
    EXPECT_TRUE(Listed(bench).empty());
    Edit({Device("A")});
    EXPECT_EQ(Listed(bench), std::vector<std::string>{"A"});
}

TEST_F(SimBenchUpdateTest, AReplugAfterTheStartCommandComesUpInTheBootLoader) {
    Load({Application("started"), Application("untouched")});
    Send("started", kStartText);
    EXPECT_EQ(ModeOf(bench, "started"), SimMode::Application);  // until the next power-up

    Edit({Application("started", false), Application("untouched", false)});
    Edit({Application("started"), Application("untouched")});
    EXPECT_EQ(ModeOf(bench, "started"), SimMode::Loader);
    EXPECT_EQ(ModeOf(bench, "untouched"), SimMode::Application);

    // Without a new start command, the next plug brings up the mode the file names.
    Edit({Application("started", false), Application("untouched")});
    Edit({Application("started"), Application("untouched")});
    EXPECT_EQ(ModeOf(bench, "started"), SimMode::Application);
}

TEST_F(SimBenchUpdateTest, OtherKeysTakeEffectAtTheNextPlug) {
    Load({Device("A")});
    auto changed = Device("A");
    changed.Firmware = "TAVI-3.01";
    changed.Mode = SimMode::Application;
    const auto firmwareOf = [&] {
        std::string firmware;
        bench.Inspect("A", [&](const SimDevice& device) { firmware = device.Config().Firmware; });
        return firmware;
    };

    Edit({changed});
    EXPECT_EQ(firmwareOf(), "TAVI-2.18");
    EXPECT_EQ(ModeOf(bench, "A"), SimMode::Loader);

    changed.Plugged = false;
    Edit({changed});
    changed.Plugged = true;
    Edit({changed});
    EXPECT_EQ(firmwareOf(), "TAVI-3.01");
    EXPECT_EQ(ModeOf(bench, "A"), SimMode::Application);
}

// Each listed device's slot is the port it was plugged into: the list skips unplugged devices,
// a device new to the file brings its port, and a moved device shows its new port once it has
// been plugged in there.
TEST_F(SimBenchUpdateTest, TheListShowsEachDevicesPortFromItsLastPlug) {
    const auto inPort = [](const std::string& serial, const std::string& port,
                           bool plugged = true) {
        auto config = Device(serial, plugged);
        config.Port = port;
        return config;
    };
    const auto slots = [this] {
        uint32_t count = 0;
        bench.ListCount(&count);
        std::vector<std::string> listed;
        for (uint32_t i = 0; i <= count; ++i) {  // one past the end: empty
            listed.push_back(bench.ListSlot(i));
        }
        return listed;
    };
    Load({inPort("A", "A1"), inPort("B", "A2", false), inPort("C", "A3")});
    EXPECT_EQ(slots(), (std::vector<std::string>{"A1", "A3", ""}));

    Edit({inPort("A", "A1"), inPort("B", "A2"), inPort("C", "A3"), inPort("D", "A4")});
    EXPECT_EQ(slots(), (std::vector<std::string>{"A1", "A2", "A3", "A4", ""}));

    // A moves to A5: still in A1 until it is unplugged and plugged in again.
    Edit({inPort("A", "A5"), inPort("B", "A2"), inPort("C", "A3"), inPort("D", "A4")});
    EXPECT_EQ(slots()[0], "A1");
    Edit({inPort("A", "A5", false), inPort("B", "A2"), inPort("C", "A3"), inPort("D", "A4")});
    Edit({inPort("A", "A5"), inPort("B", "A2"), inPort("C", "A3"), inPort("D", "A4")});
    EXPECT_EQ(slots(), (std::vector<std::string>{"A5", "A2", "A3", "A4", ""}));
}

TEST_F(SimBenchUpdateTest, FlashStaysThroughUnplugReplugAndARemovedSection) {
    Load({Device("A")});
    Send("A", simtest::WriteRequest(10, 0xA200, 7));
    const auto written = bench.ReadFlash("A");
    ASSERT_TRUE(
        std::equal(written.begin() + 0xA200, written.begin() + 0xA400, simtest::Block(7).begin()));

    Edit({Device("A", false)});
    Edit({Device("A")});
    Edit({});
    Edit({Device("A")});
    EXPECT_EQ(Listed(bench), std::vector<std::string>{"A"});
    EXPECT_EQ(bench.ReadFlash("A"), written);
}

}  // namespace
}  // namespace korvalin
