// The bench through the bridge calls: enumeration, exchanges with latency, faults, plug and unplug.
#include "sim/sim_bench.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "sim_test_support.h"
#include "tests/support/virtual_clock.h"

namespace korvalin {
namespace {

using simtest::EraseRequest;
using simtest::Exchange;
using simtest::QuietDevice;
using simtest::ReplyCode;
using simtest::WriteRequest;

const auto kFirmwareRequest = BuildRequest(cmdGetFirmwareVersion, simtest::kIdSector, 0);
const auto kPartIdRequest = BuildRequest(cmdGetPartId, simtest::kIdSector, 0);
// The start command is plain text without a packet header, unlike the two requests above.
const std::vector<uint8_t> kStartText(kStartBootLoader.begin(), kStartBootLoader.end());

class SimBenchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bench.SetDeviceChangeListener([this] { ++changes; });
    }

    // Adds a plugged device and opens it. The device must be listed, because it is found as the
    // last entry, count - 1. The change counter is cleared first, so a test sees only the changes
    // that come after its setup.
    BridgeHandle Add(const SimDeviceConfig& config) {
        EXPECT_TRUE(bench.AddDevice(config));
        changes = 0;
        BridgeHandle handle = kNoBridgeHandle;
        uint32_t count = 0;
        bench.ListCount(&count);
        EXPECT_EQ(bench.Open(count - 1, &handle), BridgeStatus::Ok);
        return handle;
    }

    VirtualClock clock;
    // Built on the clock, so it has to stay declared after it: members are constructed in order of
    // declaration.
    SimBench bench{clock};
    int changes = 0;
};

TEST_F(SimBenchTest, ListsDevicesInOrderAndOpensOneHandleEach) {
    auto other = QuietDevice("A77");
    other.Description = "Other";
    bench.AddDevice(QuietDevice("00123"));
    bench.AddDevice(other);
    uint32_t count = 0;
    ASSERT_EQ(bench.ListCount(&count), BridgeStatus::Ok);
    EXPECT_EQ(count, 2u);
    std::string text;
    EXPECT_EQ(bench.ListDescription(1, &text), BridgeStatus::Ok);
    EXPECT_EQ(text, "Other");
    EXPECT_EQ(bench.ListSerial(0, &text), BridgeStatus::Ok);
    EXPECT_EQ(text, "00123");
    // With two devices the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(bench.ListSerial(2, &text), BridgeStatus::DeviceNotFound);

    BridgeHandle first = kNoBridgeHandle;
    BridgeHandle again = kNoBridgeHandle;
    ASSERT_EQ(bench.Open(1, &first), BridgeStatus::Ok);
    // The device stays taken while the first handle is open, even for the same bench; the open at
    // the end of the test works only because of the close.
    EXPECT_EQ(bench.Open(1, &again), BridgeStatus::DeviceNotOpened);
    std::string serial;
    EXPECT_EQ(bench.DeviceInfo(first, &serial, &text), BridgeStatus::Ok);
    EXPECT_EQ(serial, "A77");
    EXPECT_EQ(bench.SetTimeouts(first, 500, 500), BridgeStatus::Ok);
    EXPECT_EQ(bench.Close(first), BridgeStatus::Ok);
    // A closed handle is gone for good, so a second close is refused instead of being ignored.
    EXPECT_EQ(bench.Close(first), BridgeStatus::InvalidHandle);
    EXPECT_EQ(bench.Open(1, &again), BridgeStatus::Ok);
}

TEST_F(SimBenchTest, RepliesBecomeVisibleWhenTheirLatencyHasPassed) {
    auto config = QuietDevice();
    config.Latency = SimLatency::Realistic;
    const auto handle = Add(config);
    const auto erase = EraseRequest(12);
    uint32_t written = 0;
    // 14 bytes are a whole packet header, which is all an erase request needs, so the device
    // starts on it at once.
    ASSERT_EQ(bench.Write(handle, erase.data(), 14, &written), BridgeStatus::Ok);
    EXPECT_EQ(written, 14u);
    // Starts at 1 so that the 0 expected below can only come from the call.
    uint32_t queued = 1;
    EXPECT_EQ(bench.QueueStatus(handle, &queued), BridgeStatus::Ok);
    EXPECT_EQ(queued, 0u);

    // The device writes the first 12 bytes in its first millisecond and the rest in the next; the
    // bridge, at the 1 ms timer the tool asks for, passes each millisecond's bytes on.
    const uint32_t start = clock.TickMs();
    // The wait moves the virtual clock just to the moment data arrives, not to the full 1000 ms,
    // which lets the next line check the latency exactly.
    EXPECT_EQ(bench.WaitForData(handle, 1000), BridgeStatus::Ok);
    EXPECT_EQ(clock.TickMs() - start, kExchangeLatencyMs + kEraseLatencyMs);
    bench.QueueStatus(handle, &queued);
    EXPECT_EQ(queued, kDeviceBytesPerMs);
    std::vector<uint8_t> reply(kPacketHeaderSize);
    uint32_t read = 0;
    // Empties the queue, as the next wait would otherwise have data already and return without
    // moving the clock.
    bench.Read(handle, reply.data(), queued, &read);
    EXPECT_EQ(bench.WaitForData(handle, 1000), BridgeStatus::Ok);
    EXPECT_EQ(clock.TickMs() - start, kExchangeLatencyMs + kEraseLatencyMs + 1);
    bench.QueueStatus(handle, &queued);
    // The first part was 12 bytes, so the remaining 2 make up the 14 of the header.
    EXPECT_EQ(queued + read, kPacketHeaderSize);
}

TEST_F(SimBenchTest, WaitingForASilentDeviceEndsAtTheTimeout) {
    const auto handle = Add(QuietDevice());
    const uint32_t start = clock.TickMs();
    EXPECT_TRUE(Exchange(bench, handle, kStartText, 100).empty());  // the loader ignores text
    // On the virtual clock a wait without data lasts exactly its timeout, with no tolerance
    // needed.
    EXPECT_EQ(clock.TickMs() - start, 100u);
}

TEST_F(SimBenchTest, WritesFlashThatCanBeReadBack) {
    const auto handle = Add(QuietDevice());
    const auto reply = Exchange(bench, handle, WriteRequest(10, 0xA200, 3));
    EXPECT_TRUE(IsValidReply(cmdWriteBlock, reply, 10, 0xA200));
    EXPECT_EQ(ReplyCode(reply), stOk);
    const auto flash = bench.ReadFlash("00123");
    ASSERT_EQ(flash.size(), kFlashSize);
    // A block is 0x200 bytes, so the one written at 0xA200 ends just before 0xA400.
    EXPECT_TRUE(
        std::equal(flash.begin() + 0xA200, flash.begin() + 0xA400, simtest::Block(3).begin()));
    // An unknown serial gives an empty result, not a flash full of erased bytes.
    EXPECT_TRUE(bench.ReadFlash("nobody").empty());
}

// What one exchange under a fault script looks like through the bridge calls.
struct FaultOutcome {
    std::vector<uint8_t> Reply;
    bool FlashWritten = false;  // the write request's block reached the flash
    uint32_t Listed = 0;        // devices listed after the exchange
    int Changes = 0;            // device-change notifications
};

// Each row runs one request against a device with one fault script, gathers what the host can see
// in a FaultOutcome and hands it to the row's own check. A new fault needs only a new row, as long
// as its effect shows in those fields.
TEST_F(SimBenchTest, EveryFaultKindShowsThroughTheBridgeCalls) {
    struct Case {
        const char* Faults;
        SimMode Mode;
        std::vector<uint8_t> Request;
        std::function<void(const FaultOutcome&)> Check;
    };
    const auto write = WriteRequest(10, 0xA000, 8);
    const Case cases[] = {
        {"write#1:noreply", SimMode::Loader, write,
         [](const FaultOutcome& o) {
             // With 'noreply' the request has no effect at all; with 'lostreply' below, the block
             // is written and only the answer is missing. The host sees the same silence in both
             // cases, so the flash is what tells them apart.
             EXPECT_TRUE(o.Reply.empty());
             EXPECT_FALSE(o.FlashWritten);
         }},
        {"write#1:lostreply", SimMode::Loader, write,
         [](const FaultOutcome& o) {
             EXPECT_TRUE(o.Reply.empty());
             EXPECT_TRUE(o.FlashWritten);
         }},
        {"firmware:short=10", SimMode::Loader, kFirmwareRequest,
         [](const FaultOutcome& o) { EXPECT_EQ(o.Reply.size(), 10u); }},
        {"erase#1:sector=3", SimMode::Loader, EraseRequest(12),
         [](const FaultOutcome& o) {
             // The fault changes the sector named in the reply: it no longer matches the request
             // for sector 12 but is otherwise a well-formed reply for sector 3.
             EXPECT_FALSE(IsValidReply(cmdEraseSector, o.Reply, 12));
             EXPECT_TRUE(IsValidReply(cmdEraseSector, o.Reply, 3));
         }},
        {"write#1:address=0xA200", SimMode::Loader, write,
         [](const FaultOutcome& o) {
             // Only the address in the reply is changed. FlashWritten looks at 0xA000, so the
             // block did go where the request asked.
             EXPECT_FALSE(IsValidReply(cmdWriteBlock, o.Reply, 10, 0xA000));
             EXPECT_EQ(DecodeHeader(o.Reply.data()).Address, 0xA200u);
             EXPECT_TRUE(o.FlashWritten);
         }},
        {"write#1:status=133", SimMode::Loader, write,
         [](const FaultOutcome& o) {
             // A scripted status on a write stands for a refusal, so the block must not reach the
             // flash.
             EXPECT_EQ(ReplyCode(o.Reply), 133);
             EXPECT_FALSE(o.FlashWritten);
         }},
        {"firmware#1:status=131", SimMode::Loader, kFirmwareRequest,
         [](const FaultOutcome& o) {
             // Status 131 is stProtected. The fault replaces the code and leaves the rest of the
             // reply alone, so the version text can still be read.
             EXPECT_EQ(ReplyCode(o.Reply), stProtected);
             EXPECT_EQ(ReplyText(o.Reply), "TAVI-2.18");
         }},
        {"partid#1:unplug", SimMode::Loader, kPartIdRequest,
         [](const FaultOutcome& o) {
             EXPECT_EQ(ReplyPartId(o.Reply), 0x26013F37u);  // answered, then gone
             EXPECT_EQ(o.Listed, 0u);
             EXPECT_EQ(o.Changes, 1);
         }},
        {"exchange#1:noreply,unplug", SimMode::Loader, write,
         [](const FaultOutcome& o) {
             // The two actions combine: the request is swallowed and the device leaves all the
             // same, though no reply marks the end of the exchange.
             EXPECT_TRUE(o.Reply.empty());
             EXPECT_FALSE(o.FlashWritten);
             EXPECT_EQ(o.Listed, 0u);
         }},
        {"start:starterror", SimMode::Application, kStartText,
         [](const FaultOutcome& o) {
             // The start command is answered in plain text too, so the reply is compared as a
             // string and not decoded as a packet.
             EXPECT_EQ(std::string(o.Reply.begin(), o.Reply.end()), kStartError);
         }},
        {"start:short=5", SimMode::Application, kStartText,
         [](const FaultOutcome& o) {
             EXPECT_EQ(std::string(o.Reply.begin(), o.Reply.end()), "START");
         }},
        {"exchange#2:noreply", SimMode::Loader, write,  // picks the second exchange only
         [](const FaultOutcome& o) { EXPECT_EQ(ReplyCode(o.Reply), stOk); }},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Faults);
        auto config = QuietDevice("S" + std::to_string(++row));
        config.Mode = c.Mode;
        config.Faults = ParseFaultScript(c.Faults).Script;
        // A script that fails to parse yields no rules, and the row would then run without its
        // fault; this stops a mistyped row here.
        ASSERT_FALSE(config.Faults.Rules.empty());
        VirtualClock rowClock;
        // A new bench and clock for each row, so that exchange numbers, time and flash start
        // afresh and 'write#1' means this row's write.
        SimBench rowBench(rowClock);
        FaultOutcome outcome;
        rowBench.SetDeviceChangeListener([&] { ++outcome.Changes; });
        rowBench.AddDevice(config);
        // Adding the device may be reported as a change too; the rows count only what the exchange
        // causes.
        outcome.Changes = 0;
        BridgeHandle handle = kNoBridgeHandle;
        ASSERT_EQ(rowBench.Open(0, &handle), BridgeStatus::Ok);
        outcome.Reply = Exchange(rowBench, handle, c.Request, 100);
        // The flash is looked up by serial and stays readable after the device has gone, which the
        // unplug rows rely on.
        const auto flash = rowBench.ReadFlash(config.Serial);
        // One byte is enough: the first data byte follows the header in the request and belongs at
        // 0xA000. The result means something only for rows that send the write request.
        outcome.FlashWritten = flash[0xA000] == write[kPacketHeaderSize];
        rowBench.ListCount(&outcome.Listed);
        c.Check(outcome);
    }
}

TEST_F(SimBenchTest, SplitReplyShowsOnlyItsFirstPartUntilTheRestIsDue) {
    auto config = QuietDevice();
    // The first 5 bytes come at once and the rest 20 ms later. The clock steps of 19 and 1 ms
    // below test both sides of that limit.
    config.Faults = ParseFaultScript("firmware#1:split=5@20").Script;
    const auto handle = Add(config);
    const auto first = Exchange(bench, handle, kFirmwareRequest);
    EXPECT_EQ(first.size(), 5u);  // what a reader that does not wait gets
    uint32_t queued = 0;
    clock.SleepMs(19);
    bench.QueueStatus(handle, &queued);
    EXPECT_EQ(queued, 0u);
    clock.SleepMs(1);
    bench.QueueStatus(handle, &queued);
    // The reply is 14 header bytes, 9 characters of text and one more byte, 24 in all, so 19 are
    // still to come after the first 5.
    EXPECT_EQ(queued + first.size(), kPacketHeaderSize + std::string("TAVI-2.18").size() + 1);
}

TEST_F(SimBenchTest, PurgeDropsAHalfSentRequestAndRepliesOnTheirWay) {
    auto config = QuietDevice();
    config.Latency = SimLatency::Realistic;
    const auto handle = Add(config);
    uint32_t written = 0;
    // Sends only 6 of the 14 bytes. Unless they are purged, the device would take the start of the
    // next request as the end of this one.
    bench.Write(handle, kFirmwareRequest.data(), 6, &written);
    const auto reply = simtest::ExchangeWhole(bench, handle, kPartIdRequest);  // purges first
    EXPECT_EQ(ReplyPartId(reply), 0x26013F37u);

    bench.Write(handle, kFirmwareRequest.data(), 14, &written);
    // Purged before the clock moves, so the reply is still on its way and not yet in the queue.
    // The 10 ms that follow are more than it needs to arrive, which shows that it was dropped and
    // not just late.
    bench.Purge(handle, true, false);
    clock.SleepMs(10);
    uint32_t queued = 1;
    bench.QueueStatus(handle, &queued);
    EXPECT_EQ(queued, 0u);
}

// The timer the bench applies on open, or the device's own default, decides how long a reply
// waits in the bridge; a timer set later counts from then. 0 is not a timer.
TEST_F(SimBenchTest, TheLatencyTimerDecidesWhenAReplyReachesTheHost) {
    struct Case {
        const char* Name;
        // With no value the bench leaves the timer alone on open, and the device's own 16 ms stay
        // in force.
        std::optional<uint8_t> OnOpen;  // what the bench asks for on open
        std::optional<uint8_t> SetTo;   // then set through the bridge call
        uint32_t FirstPartMs;           // after the request
    };
    // Opened at 0; the firmware reply (24 bytes) is due at 1 ms and enters the bridge at 1 and 2.
    const Case cases[] = {
        {"the tool's 1 ms", SimBench::kLatencyTimerOnOpenMs, std::nullopt, 1},
        {"left at the device's 16 ms", std::nullopt, std::nullopt, 16},
        {"set to 5 ms", std::nullopt, uint8_t{5}, 5},
        {"set to 255 ms", std::nullopt, uint8_t{255}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        VirtualClock rowClock;
        SimBench rowBench(rowClock);
        // Has to come before Open, which is when the bench applies it.
        rowBench.SetLatencyTimerOnOpen(c.OnOpen);
        auto config = QuietDevice();
        config.Latency = SimLatency::Realistic;
        ASSERT_TRUE(rowBench.AddDevice(config));
        BridgeHandle handle = kNoBridgeHandle;
        ASSERT_EQ(rowBench.Open(0, &handle), BridgeStatus::Ok);
        if (c.SetTo) {
            ASSERT_EQ(rowBench.SetLatencyTimer(handle, *c.SetTo), BridgeStatus::Ok);
        }
        uint32_t written = 0;
        rowBench.Write(handle, kFirmwareRequest.data(), 14, &written);
        // The limit must stay above the longest timer in the table, 255 ms, or the wait would end
        // before the data comes.
        ASSERT_EQ(rowBench.WaitForData(handle, 1000), BridgeStatus::Ok);
        // Each row's clock starts at 0 and nothing before the wait moves it, so the reading is the
        // time since the request. With the 16 ms timer, the bytes that enter at 1 and 2 ms are
        // held until 16.
        EXPECT_EQ(rowClock.TickMs(), c.FirstPartMs);
        uint32_t queued = 0;
        rowBench.QueueStatus(handle, &queued);
        EXPECT_GT(queued, 0u);
        EXPECT_EQ(rowBench.SetLatencyTimer(handle, 0), BridgeStatus::InvalidParameter);
    }
}

TEST_F(SimBenchTest, UnplugMakesEveryCallOnTheHandleFailAndPlugBringsTheDeviceBack) {
    const auto handle = Add(QuietDevice());
    ASSERT_TRUE(bench.Unplug("00123"));
    EXPECT_EQ(changes, 1);
    // Unplugging a device that has already gone reports failure and notifies nobody: the counter
    // reads 2 after the plug below, one for each real change.
    EXPECT_FALSE(bench.Unplug("00123"));
    uint32_t value = 0;
    EXPECT_EQ(bench.ListCount(&value), BridgeStatus::Ok);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(bench.Write(handle, kFirmwareRequest.data(), 14, &value), BridgeStatus::IoError);
    EXPECT_EQ(bench.QueueStatus(handle, &value), BridgeStatus::IoError);
    uint8_t byte = 0;
    EXPECT_EQ(bench.Read(handle, &byte, 1, &value), BridgeStatus::IoError);
    EXPECT_EQ(bench.Purge(handle, true, true), BridgeStatus::IoError);
    std::string serial;
    std::string description;
    // Unlike the calls that move data, this one answers DeviceNotFound.
    EXPECT_EQ(bench.DeviceInfo(handle, &serial, &description), BridgeStatus::DeviceNotFound);
    const uint32_t before = clock.TickMs();
    EXPECT_EQ(bench.WaitForData(handle, 300), BridgeStatus::IoError);
    EXPECT_EQ(clock.TickMs() - before, 300u);  // nothing arrives: the wait runs out

    ASSERT_TRUE(bench.Plug("00123"));
    EXPECT_EQ(changes, 2);
    // The replug does not revive the old handle: it keeps failing until it is closed, and only a
    // fresh open reaches the device again.
    EXPECT_EQ(bench.Write(handle, kFirmwareRequest.data(), 14, &value), BridgeStatus::IoError);
    EXPECT_EQ(bench.Close(handle), BridgeStatus::Ok);
    BridgeHandle fresh = kNoBridgeHandle;
    ASSERT_EQ(bench.Open(0, &fresh), BridgeStatus::Ok);
    EXPECT_TRUE(IsValidReply(cmdGetFirmwareVersion, Exchange(bench, fresh, kFirmwareRequest)));
}

TEST_F(SimBenchTest, ScriptedUnplugMidSectorKeepsTheBlocksWrittenBeforeIt) {
    auto config = QuietDevice();
    // The unplug follows the third write's reply, so all three writes in the loop are
    // acknowledged, and the device is gone for the fourth.
    config.Faults = ParseFaultScript("write#3:unplug").Script;
    const auto handle = Add(config);
    for (uint8_t block = 0; block < 3; ++block) {
        // Gives 0xA000, 0xA200 and 0xA400 for the three blocks; the fourth would go to 0xA600.
        const uint32_t address = 0xA000u + block * uint32_t{kWriteBlockSize};
        EXPECT_TRUE(IsValidReply(
            cmdWriteBlock, Exchange(bench, handle, WriteRequest(10, address, block)), 10, address));
    }
    EXPECT_EQ(changes, 1);
    uint32_t written = 0;
    const auto fourth = WriteRequest(10, 0xA600, 3);
    // The first 64 bytes are enough, as the call fails at once and nothing is left to send.
    EXPECT_EQ(bench.Write(handle, fourth.data(), 64, &written), BridgeStatus::IoError);
    const auto flash = bench.ReadFlash("00123");
    EXPECT_EQ(flash[0xA400], 2);  // third block's first byte
    // The block after the last acknowledged one is still erased, so the failed write left no
    // trace.
    EXPECT_EQ(flash[0xA600], kErasedByte);
}

TEST_F(SimBenchTest, UnplugWaitingForTheEndOfAnExchangeHappensAtCloseAtTheLatest) {
    auto config = QuietDevice();
    // The unplug is due when the exchange is over, and the split keeps it open: the clock is not
    // moved, so the rest of the reply never falls due.
    config.Faults = ParseFaultScript("firmware#1:split=4,unplug").Script;
    const auto handle = Add(config);
    EXPECT_EQ(Exchange(bench, handle, kFirmwareRequest).size(), 4u);
    EXPECT_EQ(changes, 0);  // the rest of the reply is still on its way
    // Closing ends the exchange, so the pending unplug happens now and is reported once.
    EXPECT_EQ(bench.Close(handle), BridgeStatus::Ok);
    EXPECT_EQ(changes, 1);
    uint32_t count = 1;
    bench.ListCount(&count);
    EXPECT_EQ(count, 0u);
}

TEST_F(SimBenchTest, ApplicationModeStartsTheLoaderAfterReplug) {
    auto config = QuietDevice();
    config.Mode = SimMode::Application;
    const auto handle = Add(config);
    // A device running its application does not answer loader packets, so the exchange runs into
    // its timeout.
    EXPECT_TRUE(Exchange(bench, handle, kFirmwareRequest, 100).empty());
    const auto started = Exchange(bench, handle, kStartText);
    EXPECT_EQ(std::string(started.begin(), started.end()), kStarted);
    // The start command is only remembered: the device stays in the application until its next
    // power-up, for which the unplug and plug below stand.
    EXPECT_TRUE(Exchange(bench, handle, kFirmwareRequest, 100).empty());
    bench.Close(handle);

    ASSERT_TRUE(bench.Unplug("00123"));
    ASSERT_TRUE(bench.Plug("00123"));
    BridgeHandle fresh = kNoBridgeHandle;
    ASSERT_EQ(bench.Open(0, &fresh), BridgeStatus::Ok);
    EXPECT_EQ(ReplyText(Exchange(bench, fresh, kFirmwareRequest)), "TAVI-2.18");
    // Starts with the value the test does not expect, so the check fails if Inspect never calls
    // back.
    SimMode mode = SimMode::Application;
    bench.Inspect("00123", [&](const SimDevice& device) { mode = device.Mode(); });
    EXPECT_EQ(mode, SimMode::Loader);
}

TEST_F(SimBenchTest, ApplicationModeWithoutStartStaysAfterReplug) {
    auto config = QuietDevice();
    config.Mode = SimMode::Application;
    config.Faults = ParseFaultScript("start:starterror").Script;
    auto handle = Add(config);
    // The fault makes the device answer with an error, so no start is remembered and the replug
    // brings the application up again. The silence at the end of the test shows it.
    EXPECT_EQ(Exchange(bench, handle, kStartText).size(), kStartError.size());
    bench.Close(handle);
    bench.Unplug("00123");
    bench.Plug("00123");
    ASSERT_EQ(bench.Open(0, &handle), BridgeStatus::Ok);
    EXPECT_TRUE(Exchange(bench, handle, kFirmwareRequest, 100).empty());
}

}  // namespace
}  // namespace korvalin
