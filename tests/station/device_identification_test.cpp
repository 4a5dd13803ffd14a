// The station's identification of one device on the simulated bench: what it says of the map.
#include "station/device_identification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "flash/sector_map.h"
#include "link/transport.h"
#include "link/virtual_clock.h"
#include "sim/fault_script.h"
#include "sim/sim_bench.h"

namespace korvalin {
namespace {

// One device on a bench without latency, its faults scripted; Config is set before Plug.
struct OneDevice {
    VirtualClock Clock{5000};
    SimBench Bench{Clock};
    DeviceLink Link{Bench, Clock};
    SimDeviceConfig Config;

    testing::AssertionResult Plug(const char* faults) {
        Config.Latency = SimLatency::None;
        const auto script = ParseFaultScript(faults);
        if (!script.Ok) {
            return testing::AssertionFailure() << script.Error;
        }
        Config.Faults = script.Script;
        if (!Bench.AddDevice(Config)) {
            return testing::AssertionFailure() << "the bench refused the device";
        }
        return testing::AssertionSuccess();
    }
};

struct Case {
    const char* Faults;
    bool Writable;    // the identification leaves a device that a job may write
    const char* Map;  // the map named in the identified event; empty: none
    std::optional<SectorMapReason> Reason;
};

// A device that cannot be written names no map: a map chosen from empty or spoilt records would be
// an invention.
TEST(DeviceIdentification, NamesAMapOnlyForADeviceThatCanBeWritten) {
    const Case cases[] = {
        {"", true, "SectorMap30", SectorMapReason::PartId},
        {"partid:noreply", true, "SectorMap28", SectorMapReason::SuffixNoPartId},
        {"partid:short=15", false, "", std::nullopt},
        {"loader:long=3", false, "", std::nullopt},
        {"firmware:noreply", false, "", std::nullopt},
        {"firmware#1:status=131", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Faults);
        OneDevice device;
        device.Config.PartId = kPartLpc1768;
        ASSERT_TRUE(device.Plug(c.Faults));

        const DeviceIdentity id = IdentifyDevice(device.Link, {device.Config.Serial, "1-1.4", ""});

        EXPECT_EQ(!id.Problem, c.Writable) << (id.Problem ? Render(*id.Problem) : "");
        EXPECT_EQ(id.SectorMap, c.Map);
        EXPECT_EQ(id.MapReason, c.Reason);
        EXPECT_EQ(id.Slot, "1-1.4");  // the identity names the device's slot
        EXPECT_FALSE(device.Link.IsOpen());
    }
}

// How the problem was said decides how a front end shows it: a message in a box (an error, or the
// request to reconnect once the boot loader was started), or only in the log lines already told.
TEST(DeviceIdentification, TellsItsLogLinesAndWhetherItsProblemWasAMessage) {
    struct ProblemCase {
        const char* Name;
        SimMode Mode;
        const char* Faults;
        std::optional<TextId> Problem;
        bool IsMessage;
        bool LoaderStarted;
    };
    const ProblemCase cases[] = {
        {"identified", SimMode::Loader, "", std::nullopt, false, false},
        {"firmware running: boot loader started", SimMode::Application, "", TextId::Reconnect, true,
         true},
        {"spoilt loader replies", SimMode::Loader, "loader:long=3", TextId::LoaderRepliesGarbled,
         true, false},
        {"firmware-version reply breaks the rule", SimMode::Loader, "firmware#1:status=131",
         TextId::CliNoFirmwareVersion, false, false},
    };
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.Name);
        OneDevice device;
        device.Config.Mode = c.Mode;
        ASSERT_TRUE(device.Plug(c.Faults));
        std::vector<OperatorMessage> lines;

        const DeviceIdentity id =
            IdentifyDevice(device.Link, {device.Config.Serial, "", ""},
                           [&lines](const OperatorMessage& line) { lines.push_back(line); });

        ASSERT_EQ(id.Problem.has_value(), c.Problem.has_value());
        EXPECT_EQ(id.Writable(), !c.Problem.has_value());
        if (c.Problem) {
            EXPECT_EQ(id.Problem->Id, *c.Problem) << Render(*id.Problem);
        }
        EXPECT_EQ(id.ProblemIsMessage, c.IsMessage);
        EXPECT_EQ(id.LoaderStarted, c.LoaderStarted);
        // The log lines were told as they were said: the boot loader's start is among them, and an
        // identified device gives none.
        const bool saidStarted =
            std::any_of(lines.begin(), lines.end(),
                        [](const OperatorMessage& m) { return m.Id == TextId::LoaderStarted; });
        EXPECT_EQ(saidStarted, c.LoaderStarted);
        if (!c.Problem) {
            EXPECT_TRUE(lines.empty());
        }
    }
}

}  // namespace
}  // namespace korvalin
