// The station's identification of one device on the simulated bench: what it says of the map.
#include "station/device_identification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "flash/sector_map.h"
#include "link/transport.h"
#include "sim/fault_script.h"
#include "sim/sim_bench.h"
#include "tests/support/virtual_clock.h"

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
        // Only an answer chooses a map: the boot loader's not knowing the part-code question is
        // one (its suffix chooses), silence in every attempt is none.
        {"partid:status=136", true, "SectorMap28", SectorMapReason::SuffixNoPartId},
        {"partid:noreply", false, "", std::nullopt},
        {"partid:lostreply", false, "", std::nullopt},
        {"loader:noreply", false, "", std::nullopt},
        {"loader:lostreply", false, "", std::nullopt},
        {"loader:status=136", false, "", std::nullopt},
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
        {"boot loader silent to its version", SimMode::Loader, "loader:noreply",
         TextId::LoaderSilent, true, false},
        {"boot loader silent to the part code", SimMode::Loader, "partid:lostreply",
         TextId::LoaderSilent, true, false},
        {"boot loader refuses to start", SimMode::Application, "start:starterror",
         TextId::LoaderStartFailed, true, false},
        // An unplug is said as every unplug is: a log line, not a box.
        {"unplugged", SimMode::Loader, "loader#1:unplug", TextId::DeviceGone, false, false},
        {"firmware-version reply breaks the rule", SimMode::Loader, "firmware#1:status=131",
         TextId::NoFirmwareVersion, false, false},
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

// The firmware's "START ERROR" is shown before the log line that quotes it, as the identification
// says them: the line waits for the front end's box instead of reaching the log ahead of it.
TEST(DeviceIdentification, AMessagesLaterLogLinesWaitForTheMessage) {
    OneDevice device;
    device.Config.Mode = SimMode::Application;
    ASSERT_TRUE(device.Plug("start:starterror"));
    std::vector<TextId> lines;

    const DeviceIdentity id =
        IdentifyDevice(device.Link, {device.Config.Serial, "", ""},
                       [&lines](const OperatorMessage& line) { lines.push_back(line.Id); });

    ASSERT_TRUE(id.Problem.has_value());
    EXPECT_EQ(id.Problem->Id, TextId::LoaderStartFailed);
    EXPECT_TRUE(id.ProblemIsMessage);
    EXPECT_EQ(lines, (std::vector<TextId>{TextId::NoVersionReply, TextId::SendingLoaderStart}));
    ASSERT_EQ(id.LogAfterMessage.size(), 1u);
    EXPECT_EQ(Render(id.LogAfterMessage[0]), "Неизвестный ответ прибора: START ERROR");
}

// A device unplugged while it is identified is said to be gone, at once: asked nothing more, no
// boot-loader start, no map, no retry on a device that is not there.
TEST(DeviceIdentification, ADeviceUnpluggedMeanwhileIsSaidToBeGoneAtOnce) {
    struct GoneCase {
        const char* Faults;
        SimMode Mode;
    };
    const GoneCase cases[] = {
        {"firmware#1:unplug", SimMode::Loader},
        {"firmware#1:noreply,unplug", SimMode::Loader},
        {"firmware#1:lostreply,unplug", SimMode::Loader},
        {"loader#1:unplug", SimMode::Loader},
        {"loader#1:noreply,unplug", SimMode::Loader},
        {"partid#1:noreply,unplug", SimMode::Loader},
        {"partid#1:short=15,unplug", SimMode::Loader},
        {"start#1:noreply,unplug", SimMode::Application},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.Faults);
        OneDevice device;
        device.Config.Mode = c.Mode;
        ASSERT_TRUE(device.Plug(c.Faults));
        std::vector<TextId> lines;
        const uint32_t start = device.Clock.TickMs();

        const DeviceIdentity id =
            IdentifyDevice(device.Link, {device.Config.Serial, "", ""},
                           [&lines](const OperatorMessage& line) { lines.push_back(line.Id); });

        ASSERT_TRUE(id.Problem.has_value());
        EXPECT_EQ(id.Problem->Id, TextId::DeviceGone) << Render(*id.Problem);
        EXPECT_TRUE(id.DeviceGone);
        EXPECT_FALSE(id.ProblemIsMessage);
        EXPECT_EQ(id.SectorMap, "");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), TextId::DeviceGone);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), TextId::NoAnswer), 0);
        EXPECT_LT(device.Clock.TickMs() - start, 1500u);  // one start command's wait at most
        EXPECT_FALSE(device.Link.IsOpen());
    }
}

}  // namespace
}  // namespace korvalin
