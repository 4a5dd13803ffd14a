// The station's identification of one device on the simulated bench: what it says of the map.
#include "station/device_identification.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "flash/sector_map.h"
#include "link/transport.h"
#include "link/virtual_clock.h"
#include "sim/fault_script.h"
#include "sim/sim_bench.h"

namespace korvalin {
namespace {

struct Case {
    const char* Faults;
    bool Writable;    // the identification leaves a device that a job may write
    const char* Map;  // the map named in the identified event; empty: none
    std::optional<SectorMapReason> Reason;
};

// A device that cannot be written names no map: a map chosen from empty or spoilt records would be
// an invention.
TEST(CliIdentification, NamesAMapOnlyForADeviceThatCanBeWritten) {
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
        VirtualClock clock(5000);
        SimBench bench(clock);
        SimDeviceConfig config;
        config.PartId = kPartLpc1768;
        config.Latency = SimLatency::None;
        const auto script = ParseFaultScript(c.Faults);
        ASSERT_TRUE(script.Ok) << script.Error;
        config.Faults = script.Script;
        ASSERT_TRUE(bench.AddDevice(config));
        DeviceLink link(bench, clock);

        const DeviceIdentity id = IdentifyDevice(link, {config.Serial, "", ""});

        EXPECT_EQ(!id.Problem, c.Writable) << (id.Problem ? Render(*id.Problem) : "");
        EXPECT_EQ(id.SectorMap, c.Map);
        EXPECT_EQ(id.MapReason, c.Reason);
        EXPECT_FALSE(link.IsOpen());
    }
}

}  // namespace
}  // namespace korvalin
