// The bench behind the tool's own transport on a virtual clock: replies, latency, faults, unplug.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "link/transport.h"
#include "sim/bench_config.h"
#include "sim/sim_bench.h"
#include "sim_test_support.h"
#include "station/service_query.h"
#include "tests/support/virtual_clock.h"

namespace korvalin {
namespace {

constexpr uint32_t kBufferSize = 1024;  // the identification receive buffer

class SimTransportTest : public ::testing::Test {
  protected:
    void Start(SimDeviceConfig config) {
        ASSERT_TRUE(bench.AddDevice(config));
        link.SelectDevice(config.Serial);
        ASSERT_TRUE(link.OpenDevice());
    }

    // One SendPacket and ReceivePacket; the bytes received, or none on -1.
    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& request, int32_t timeoutMs) {
        if (!link.SendPacket(request.data(), static_cast<uint32_t>(request.size()))) {
            return {};
        }
        std::vector<uint8_t> buffer(kBufferSize);
        const int32_t count = link.ReceivePacket(buffer.data(), kBufferSize, timeoutMs);
        buffer.resize(count < 0 ? 0 : static_cast<size_t>(count));
        return buffer;
    }

    VirtualClock clock{5000};
    SimBench bench{clock};
    DeviceLink link{bench, clock};
};

TEST_F(SimTransportTest, IdentifiesTheDefaultDevice) {
    Start(DefaultBench().front());
    const auto firmware = Exchange(BuildRequest(cmdGetFirmwareVersion, 10, 0), 100);
    ASSERT_TRUE(IsValidReply(cmdGetFirmwareVersion, firmware));
    EXPECT_EQ(ReplyText(firmware), "TAVI-2.18");
    const auto loader = Exchange(BuildRequest(cmdGetLoaderVersion, 10, 0), 200);
    EXPECT_EQ(ReplyText(loader), "TAVI-1.07");
    const auto part = Exchange(BuildRequest(cmdGetPartId, 10, 0), 200);
    EXPECT_EQ(ReplyPartId(part), 0x26013F37u);
}

TEST_F(SimTransportTest, ARealisticEraseIsAnsweredWithinTheEraseTimeout) {
    Start(DefaultBench().front());
    const uint32_t start = clock.TickMs();
    const auto reply = Exchange(simtest::EraseRequest(12), 1000);
    EXPECT_TRUE(IsValidReply(cmdEraseSector, reply, 12));
    EXPECT_GE(clock.TickMs() - start, kEraseLatencyMs);
}

TEST_F(SimTransportTest, ASplitReplyReachesTheToolWhole) {
    auto config = simtest::QuietDevice();
    config.Faults = ParseFaultScript("write#1:split=6").Script;
    Start(config);
    const uint32_t start = clock.TickMs();
    EXPECT_TRUE(IsValidReply(cmdWriteBlock, Exchange(simtest::WriteRequest(10, 0xA000, 1), 1000),
                             10, 0xA000));
    // It waited for the second part, not for the time-out (the send takes 8 ms of pauses).
    EXPECT_GE(clock.TickMs() - start, kDefaultSplitDelayMs);
    EXPECT_LT(clock.TickMs() - start, kDefaultSplitDelayMs + 10);
    EXPECT_TRUE(IsValidReply(cmdWriteBlock, Exchange(simtest::WriteRequest(10, 0xA200, 1), 1000),
                             10, 0xA200));
}

struct AssemblyCase {
    const char* Name;
    const char* Faults;     // on a realistic device at the bridge's default 16 ms timer
    bool Identification;    // a firmware-version exchange, else an erase of sector 12
    int32_t Expected;       // what the receive returns
    bool Valid;             // whether the reply rules accept it
    uint32_t MaxElapsedMs;  // from the send to the receive's return
};

// How the receive assembles replies that come in pieces, carry bytes left over from the exchange
// before, or are longer or shorter than their header states. (Bytes beyond the stated Size that
// come in a later transfer are not waited for; the next send purges them.) Every row runs two
// exchanges: the fault is scripted on the second (the first leaves something behind for "stale").
TEST(SimTransportAssembly, ReplyShapesAgainstTheReplyRules) {
    const AssemblyCase cases[] = {
        {"split within the header, 300 ms apart", "erase#2:split=7@300", false, 14, true, 430},
        {"split behind the header, 10 ms apart", "firmware#1:split=16@10", true, 24, true, 40},
        {"previous reply left over ahead of the erase reply", "erase#2:stale", false, 14, true,
         130},
        {"the part code's reply once more ahead of the firmware reply: its very bytes again",
         "firmware#1:stale", true, 24, true, 60},
        {"erase reply 2 bytes longer than it states: more than the buffer", "erase#2:long=2", false,
         -1, false, 130},
        {"firmware reply shorter than it states: handed over after a quiet spell, not whole",
         "firmware#1:short=20", true, 20, false, 60},
        {"erase reply cut within the header: the whole time-out", "erase#2:short=13", false, 13,
         false, 1001 + 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        VirtualClock clock(5000);
        SimBench bench(clock);
        bench.SetLatencyTimerOnOpen(std::nullopt);
        auto config = DefaultBench().front();
        config.Faults = ParseFaultScript(c.Faults).Script;
        ASSERT_TRUE(bench.AddDevice(config));
        DeviceLink link(bench, clock);
        ASSERT_TRUE(link.OpenDevice());
        const auto request = c.Identification ? BuildRequest(cmdGetFirmwareVersion, 10, 0)
                                              : simtest::EraseRequest(12);
        const auto earlier =
            c.Identification ? BuildRequest(cmdGetPartId, 10, 0) : simtest::EraseRequest(11);
        std::vector<uint8_t> buffer(c.Identification ? kBufferSize : kPacketHeaderSize);
        const auto capacity = static_cast<uint32_t>(buffer.size());
        const int32_t timeoutMs = c.Identification ? 100 : 1000;
        ASSERT_TRUE(link.SendPacket(earlier.data(), static_cast<uint32_t>(earlier.size())));
        ASSERT_GT(link.ReceivePacket(buffer.data(), capacity, 1000), 0);

        const uint32_t start = clock.TickMs();
        ASSERT_TRUE(link.SendPacket(request.data(), static_cast<uint32_t>(request.size())));
        const int32_t count = link.ReceivePacket(buffer.data(), capacity, timeoutMs);
        EXPECT_EQ(count, c.Expected);
        EXPECT_LE(clock.TickMs() - start, c.MaxElapsedMs);
        const std::span<const uint8_t> reply(buffer.data(), count < 0 ? 0 : size_t(count));
        EXPECT_EQ(IsValidReply(request[4], reply, 12), c.Valid);
    }
}

// The service question has no second attempt: only a whole reply with status 128 is "OK". It
// follows a firmware-version exchange, so that the left-over reply of "stale" is that one's.
TEST(SimTransportService, OnlyAWholeReplyPassesTheServiceTest) {
    struct Case {
        const char* Faults;
        const char* Caption;
    };
    const Case cases[] = {
        {"", "OK"},
        {"service#1:stale", "OK"},  // the firmware reply ahead is dropped
        {"service#1:short=13", "Fail"},
        {"service#1:split=7@1000", "Fail"},
        {"service#1:long=3", "Fail"},
        {"service#1:lostreply", "Fail"},
        {"service#1:noreply", "Fail"},
        {"service#1:status=131", "Fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Faults);
        VirtualClock clock(5000);
        SimBench bench(clock);
        auto config = DefaultBench().front();
        const auto script = ParseFaultScript(c.Faults);
        ASSERT_TRUE(script.Ok) << script.Error;
        config.Faults = script.Script;
        ASSERT_TRUE(bench.AddDevice(config));
        DeviceLink link(bench, clock);
        ASSERT_TRUE(link.OpenDevice());
        const auto firmware = BuildRequest(cmdGetFirmwareVersion, 10, 0);
        std::vector<uint8_t> buffer(kBufferSize);
        ASSERT_TRUE(link.SendPacket(firmware.data(), static_cast<uint32_t>(firmware.size())));
        ASSERT_GT(link.ReceivePacket(buffer.data(), kBufferSize, 100), 0);
        EXPECT_EQ(ServiceTest(link), std::optional<std::string>(c.Caption));
        EXPECT_FALSE(link.IsOpen());
    }
}

// A clock that runs a hook once when it passes a given tick (the bench sleeps on it).
class HookClock final : public IClock {
  public:
    HookClock(uint32_t atMs, std::function<void()> hook) : atMs_(atMs), hook_(std::move(hook)) {}
    uint32_t TickMs() override { return clock_.TickMs(); }
    void SleepMs(uint32_t ms) override {
        clock_.SleepMs(ms);
        if (hook_ && clock_.TickMs() >= atMs_) {
            std::exchange(hook_, nullptr)();
        }
    }

  private:
    VirtualClock clock_;
    uint32_t atMs_;
    std::function<void()> hook_;
};

TEST(SimTransportAssembly, AnUnplugInTheMiddleOfAReplyEndsTheExchangePromptly) {
    SimBench* benchPtr = nullptr;
    HookClock clock(100, [&] { benchPtr->Unplug("00123"); });
    SimBench bench(clock);
    benchPtr = &bench;
    auto config = DefaultBench().front();
    config.Faults = ParseFaultScript("erase#1:split=7@500").Script;
    ASSERT_TRUE(bench.AddDevice(config));
    DeviceLink link(bench, clock);
    ASSERT_TRUE(link.OpenDevice());
    const auto request = simtest::EraseRequest(12);
    ASSERT_TRUE(link.SendPacket(request.data(), static_cast<uint32_t>(request.size())));
    std::vector<uint8_t> buffer(kPacketHeaderSize);
    EXPECT_EQ(link.ReceivePacket(buffer.data(), kPacketHeaderSize, 1000), -1);
    EXPECT_LT(clock.TickMs(), 100u + 20u);  // not the 1000 ms time-out
}

TEST_F(SimTransportTest, AnUnpluggedDeviceFailsEveryExchangeWithinItsTimeout) {
    Start(simtest::QuietDevice());
    ASSERT_TRUE(bench.Unplug("00123"));
    std::string serial;
    std::string description;
    EXPECT_FALSE(link.DeviceInfo(&serial, &description));
    std::vector<uint8_t> buffer(kBufferSize);
    const uint32_t start = clock.TickMs();
    EXPECT_EQ(link.ReceivePacket(buffer.data(), kBufferSize, 1000), -1);
    EXPECT_LE(clock.TickMs() - start, 1000u + 10u);
    const auto request = simtest::EraseRequest(12);
    EXPECT_FALSE(link.SendPacket(request.data(), static_cast<uint32_t>(request.size())));
    link.CloseDevice();
    EXPECT_FALSE(link.OpenDevice());
}

}  // namespace
}  // namespace korvalin
