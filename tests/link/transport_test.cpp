// The bridge link: opening, closing, chunked sends, receives and their failures.
#include "link/transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/link/case_name.h"
#include "tests/link/fake_bridge.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {
namespace {

using Calls = std::vector<std::string>;

// Members are built in declaration order, so the clock exists before the bridge that takes it, and
// both exist before the link; they are destroyed in reverse. Moving the link up would hand it
// members not yet built.
struct LinkFixture {
    VirtualClock clock{1000};
    FakeBridge bridge{clock};
    DeviceLink link{bridge, clock};

    // Both devices carry the same description and differ only in their serial numbers, so a test
    // that selects a device cannot pass by matching the description.
    LinkFixture() { bridge.Devices = {{"Velmorant", "00123"}, {"Velmorant", "00456"}}; }

    // Opens the link and forgets the calls that took.
    size_t OpenQuietly() {
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void. The
        // returned log length is the index that CallsSince takes to skip everything up to here.
        EXPECT_TRUE(link.OpenDevice());
        return bridge.Calls().size();
    }
    Calls CallsSince(size_t first) const {
        // One copy of the log supplies both iterators, so they belong to the same vector. The
        // index must not exceed the log's length; an index equal to it gives an empty list.
        const Calls all = bridge.Calls();
        return Calls(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    }
};

TEST(DeviceLinkOpen, OpensTheFirstDeviceWithHalfSecondTimeouts) {
    LinkFixture f;
    EXPECT_TRUE(f.link.OpenDevice());
    EXPECT_TRUE(f.link.IsOpen());
    // With no device selected the link goes straight to index 0: the exact comparison also proves
    // that it lists nothing first.
    EXPECT_EQ(f.bridge.Calls(), (Calls{"open 0", "timeouts 500 500"}));
}

TEST(DeviceLinkOpen, ReusesTheOpenHandleWithoutCallingTheBridge) {
    LinkFixture f;
    const size_t first = f.OpenQuietly();
    EXPECT_TRUE(f.link.OpenDevice());
    EXPECT_EQ(f.CallsSince(first), Calls{});
}

TEST(DeviceLinkOpen, OpensTheSelectedDeviceBySerialNumber) {
    LinkFixture f;
    f.link.SelectDevice("00456");
    EXPECT_TRUE(f.link.OpenDevice());
    // The serials are read from index 0 until one matches, here at index 1. The info call comes
    // after the open and before the time-outs, because only the opened handle can tell which
    // device the index really named.
    EXPECT_EQ(f.bridge.Calls(), (Calls{"list count", "list serial 0", "list serial 1", "open 1",
                                       "info", "timeouts 500 500"}));
}

// The bridge opens by index: a device unplugged between the listing and the open moves the later
// ones up, and the index found then names another device. The link never keeps that one.
TEST(DeviceLinkOpen, OpensTheSelectedDeviceWhenTheListChangesBeforeTheOpen) {
    LinkFixture f;
    f.bridge.Devices = {{"Velmorant", "00123"}, {"Velmorant", "00456"}, {"Velmorant", "00789"}};
    // The listing finds 00456 at index 1, but from the first open on index 1 names 00789. The link
    // has to notice this, close that device, look again and find 00456 at index 0, which explains
    // the single close expected below.
    f.bridge.DevicesFromFirstOpen = {{{"Velmorant", "00456"}, {"Velmorant", "00789"}}};
    f.link.SelectDevice("00456");
    ASSERT_TRUE(f.link.OpenDevice());
    std::string serial;
    std::string description;
    ASSERT_TRUE(f.link.DeviceInfo(&serial, &description));
    EXPECT_EQ(serial, "00456");
    const Calls calls = f.bridge.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "close"), 1)
        << ::testing::PrintToString(calls);
}

// The selected device gone at the open, and nothing else at its index: the open fails.
TEST(DeviceLinkOpen, RefusesWhenTheSelectedDeviceGoesBeforeTheOpen) {
    LinkFixture f;
    // The listing still shows 00456 at index 1; at the open only index 0 is left, so the index
    // found names no device.
    f.bridge.DevicesFromFirstOpen = {{{"Velmorant", "00123"}}};
    f.link.SelectDevice("00456");
    EXPECT_FALSE(f.link.OpenDevice());
    EXPECT_FALSE(f.link.IsOpen());
}

TEST(DeviceLinkOpen, RefusesToOpenAnotherDeviceWhenTheSelectedOneIsGone) {
    LinkFixture f;
    f.link.SelectDevice("00789");
    EXPECT_FALSE(f.link.OpenDevice());
    EXPECT_FALSE(f.link.IsOpen());
    // The log ends with the last serial read. There is no open call, so a missing selection never
    // falls back to index 0.
    EXPECT_EQ(f.bridge.Calls(), (Calls{"list count", "list serial 0", "list serial 1"}));
}

TEST(DeviceLinkOpen, FailedOpenLeavesTheLinkClosed) {
    LinkFixture f;
    f.bridge.OpenStatus = BridgeStatus::DeviceNotOpened;
    EXPECT_FALSE(f.link.OpenDevice());
    EXPECT_FALSE(f.link.IsOpen());
    // Nothing follows the refused open: without a handle there is nothing to set time-outs on,
    // reset or close.
    EXPECT_EQ(f.bridge.Calls(), (Calls{"open 0"}));
}

TEST(DeviceLinkOpen, FailedTimeoutsCloseTheDeviceAgain) {
    LinkFixture f;
    f.bridge.TimeoutsStatus = BridgeStatus::IoError;
    EXPECT_FALSE(f.link.OpenDevice());
    EXPECT_FALSE(f.link.IsOpen());
    // Here the device was already open when the time-outs failed, so it has to be released again,
    // in the same order as CloseDevice: reset, then close.
    EXPECT_EQ(f.bridge.Calls(), (Calls{"open 0", "timeouts 500 500", "reset", "close"}));
    // The device can be opened again afterwards.
    f.bridge.TimeoutsStatus = BridgeStatus::Ok;
    EXPECT_TRUE(f.link.OpenDevice());
}

TEST(DeviceLinkClose, ResetsThenCloses) {
    LinkFixture f;
    const size_t first = f.OpenQuietly();
    f.link.CloseDevice();
    EXPECT_FALSE(f.link.IsOpen());
    // The order counts, as the reset needs a handle that is still open.
    EXPECT_EQ(f.CallsSince(first), (Calls{"reset", "close"}));
}

TEST(DeviceLinkClose, DoesNothingOnAClosedLink) {
    LinkFixture f;
    f.link.CloseDevice();
    EXPECT_EQ(f.bridge.Calls(), Calls{});
}

TEST(DeviceLinkClose, ClosedLinkRefusesEverything) {
    LinkFixture f;
    f.OpenQuietly();
    f.link.CloseDevice();
    // Counted after the close, so that its own reset and close calls stay out of the comparison at
    // the end.
    const size_t first = f.bridge.Calls().size();
    const uint8_t packet[14] = {};
    uint8_t buffer[16];
    std::string serial;
    std::string description;
    EXPECT_FALSE(f.link.SendPacket(packet, sizeof packet));
    EXPECT_EQ(f.link.ReceivePacket(buffer, sizeof buffer, 100), -1);
    EXPECT_FALSE(f.link.DeviceInfo(&serial, &description));
    EXPECT_EQ(f.CallsSince(first), Calls{});
}

// One packet length with the traffic it should cause. Pauses fall between chunks and not after the
// last, so there is one fewer than there are writes, and none when nothing is written.
struct SendCase {
    const char* name;
    uint32_t length;
    Calls writes;     // the bridge calls after the purge
    uint32_t pauses;  // 1 ms pauses on the clock
};
void PrintTo(const SendCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceLinkSend : public testing::TestWithParam<SendCase> {};

TEST_P(DeviceLinkSend, PurgesThenWritesInChunksOf64WithPauses) {
    const SendCase& c = GetParam();
    LinkFixture f;
    const size_t first = f.OpenQuietly();
    Bytes packet(c.length);
    for (size_t i = 0; i < packet.size(); ++i) {
        // The factor 7 makes neighbouring chunks differ: byte 0 is 0 and byte 64 is 448 mod 256 =
        // 192. A chunk sent twice or from the wrong offset therefore shows up in the comparison
        // with the recorded request.
        packet[i] = static_cast<uint8_t>(i * 7);
    }
    EXPECT_TRUE(f.link.SendPacket(packet.data(), c.length));
    // The purge is expected for every length, even for the empty packet, which causes no write at
    // all.
    Calls expected{"purge rx tx"};
    expected.insert(expected.end(), c.writes.begin(), c.writes.end());
    EXPECT_EQ(f.CallsSince(first), expected);
    // The number of pauses and their total in milliseconds are both compared with the same figure,
    // which fixes the average pause at 1 ms.
    EXPECT_EQ(f.clock.Pauses(), c.pauses);
    EXPECT_EQ(f.clock.PausedMs(), c.pauses);
    // The fake hands back the chunks of one send joined as a single request, so this checks the
    // content and not just the chunk sizes.
    EXPECT_EQ(f.bridge.Requests().back(), packet);
}

// The lengths sit around the chunk limit: 64 bytes need one write with no empty one after it, 65
// need a second write of 1 byte. The 526 bytes are 8 * 64 + 14, so nine writes with eight pauses.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DeviceLinkSend,
    testing::Values(SendCase{"empty", 0, {}, 0}, SendCase{"text_command", 17, {"write 17"}, 0},
                    SendCase{"one_chunk", 64, {"write 64"}, 0},
                    SendCase{"one_byte_over", 65, {"write 64", "write 1"}, 1},
                    SendCase{"block_write",
                             526,
                             {"write 64", "write 64", "write 64", "write 64", "write 64",
                              "write 64", "write 64", "write 64", "write 14"},
                             8}),
    CaseName());

// A write fails by its status or by its count. The io_error case reports all 64 bytes written
// along with an error, so checking the count alone would miss it; the two Ok cases are caught only
// by the count.
struct FailedWriteCase {
    const char* name;
    BridgeStatus status;
    uint32_t written;
};
void PrintTo(const FailedWriteCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceLinkFailedWrite : public testing::TestWithParam<FailedWriteCase> {};

TEST_P(DeviceLinkFailedWrite, StopsTheSendAtOnce) {
    const FailedWriteCase& c = GetParam();
    LinkFixture f;
    const size_t first = f.OpenQuietly();
    // Only the first write is given a bad result. The 200 bytes would take four writes (64, 64, 64
    // and 8), so a send that carried on or retried would add entries to the log.
    f.bridge.WriteResults[0] = {c.status, c.written};
    const Bytes packet(200, 0x5A);
    EXPECT_FALSE(f.link.SendPacket(packet.data(), static_cast<uint32_t>(packet.size())));
    EXPECT_EQ(f.CallsSince(first), (Calls{"purge rx tx", "write 64"}));
    EXPECT_EQ(f.clock.Pauses(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Failures, DeviceLinkFailedWrite,
                         testing::Values(FailedWriteCase{"short_40_of_64", BridgeStatus::Ok, 40},
                                         FailedWriteCase{"io_error", BridgeStatus::IoError, 64},
                                         FailedWriteCase{"nothing_written", BridgeStatus::Ok, 0}),
                         CaseName());

struct ReceiveCase {
    const char* name;
    std::optional<Bytes> reply;  // what the device answers to the request
    uint32_t capacity;
    BridgeStatus readStatus;
    int32_t expected;
    // False where the link must give up without reading: when nothing arrives, and when more is
    // queued than the buffer holds.
    bool readCalled;
};
void PrintTo(const ReceiveCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceLinkReceive : public testing::TestWithParam<ReceiveCase> {};

TEST_P(DeviceLinkReceive, ReadsWhatIsQueuedOrFails) {
    const ReceiveCase& c = GetParam();
    LinkFixture f;
    f.OpenQuietly();
    // Set before the send, since the reply is produced in answer to the request. An empty optional
    // stands for a device that stays silent.
    f.bridge.Responder = [&c](const Bytes&) { return c.reply; };
    f.bridge.ReadStatus = c.readStatus;
    const uint8_t request[14] = {0x0E};
    ASSERT_TRUE(f.link.SendPacket(request, sizeof request));

    // Filled with a non-zero value, so that the zeros checked below can only come from the receive
    // itself.
    Bytes buffer(c.capacity, 0xAA);
    const uint32_t start = f.clock.TickMs();
    EXPECT_EQ(f.link.ReceivePacket(buffer.data(), c.capacity, 100), c.expected);

    const Calls calls = f.bridge.Calls();
    const bool readCalled = std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the entry begins with "read".
        return call.rfind("read", 0) == 0;
    });
    EXPECT_EQ(readCalled, c.readCalled);
    // Whatever was not read is zero.
    const size_t got = c.expected > 0 ? static_cast<size_t>(c.expected) : 0;
    for (size_t i = 0; i < buffer.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buffer[i], i < got ? (*c.reply)[i] : 0);
    }
    if (!c.reply) {
        // The whole time-out passed on the clock, in waits, not in a spin.
        EXPECT_GT(f.clock.TickMs() - start, 100u);
        // The limit covers the calls of the open and the send as well. Polling the bridge once
        // every millisecond would log more than 100.
        EXPECT_LE(f.bridge.Calls().size(), 40u);
    }
}

// A reply of exactly the capacity is accepted, while 20 bytes for a buffer of 14 are refused
// unread and not cut short. In read_fails the read takes place and its error still gives -1 with a
// zeroed buffer.
INSTANTIATE_TEST_SUITE_P(
    Replies, DeviceLinkReceive,
    testing::Values(
        ReceiveCase{"no_reply_times_out", std::nullopt, 64, BridgeStatus::Ok, -1, false},
        ReceiveCase{"whole_reply", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 1024,
                    BridgeStatus::Ok, 14, true},
        ReceiveCase{"reply_fills_capacity", Bytes(14, 0x33), 14, BridgeStatus::Ok, 14, true},
        ReceiveCase{"more_than_capacity", Bytes(20, 0x44), 14, BridgeStatus::Ok, -1, false},
        ReceiveCase{"read_fails", Bytes(14, 0x55), 64, BridgeStatus::IoError, -1, true}),
    CaseName());

// The link says the device has gone only when a send or receive failed in the bridge and the bridge
// no longer knows the open device (or lists the chosen one no more); a silent device, a close or a
// failure of a device still there is no unplug.
TEST(DeviceLinkGone, OnlyAFailedBridgeCallOnADeviceTheBridgeNoLongerKnows) {
    struct Case {
        const char* Name;
        BridgeStatus WriteStatus;
        BridgeStatus ReadStatus;
        BridgeStatus InfoStatus;
        bool StillListed;
        bool Close;
        bool Gone;
    };
    const BridgeStatus ok = BridgeStatus::Ok;
    const BridgeStatus io = BridgeStatus::IoError;
    const BridgeStatus notFound = BridgeStatus::DeviceNotFound;
    // The first two rows differ in which call fails, and the third has only the missing listing to
    // go by. In the fifth row send and receive both succeed, so a failing info call alone must not
    // count. The last row has every sign of an unplug, but the close overrides them.
    const Case cases[] = {
        {"write fails, device unknown", io, ok, notFound, true, false, true},
        {"read fails, device unknown", ok, io, notFound, true, false, true},
        {"write fails, device no longer listed", io, ok, ok, false, false, true},
        {"write fails, device still there", io, ok, ok, true, false, false},
        {"silent device, info failing", ok, ok, notFound, true, false, false},
        {"write fails, then the link is closed", io, ok, notFound, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LinkFixture f;
        // The last device is the selected one, so the pop_back below removes exactly the device
        // the link has open.
        f.link.SelectDevice("00456");
        f.OpenQuietly();
        // These are set only after the open, because opening a selected device makes an info call
        // too, and DeviceNotFound there would fail the open itself.
        f.bridge.WriteStatus = c.WriteStatus;
        f.bridge.ReadStatus = c.ReadStatus;
        f.bridge.InfoStatus = c.InfoStatus;
        f.bridge.Responder = [](const Bytes&) { return Bytes(14, 0x0E); };
        if (!c.StillListed) {
            f.bridge.Devices.pop_back();
        }
        const uint8_t request[14] = {0x0E};
        uint8_t reply[64];
        // The receive runs only after a successful send, so each case has at most one failing
        // transfer.
        if (f.link.SendPacket(request, sizeof request)) {
            f.link.ReceivePacket(reply, sizeof reply, 100);
        }
        if (c.Close) {
            f.link.CloseDevice();
        }
        EXPECT_EQ(f.link.DeviceGone(), c.Gone);
    }
}

// Opening the device again starts afresh: an earlier failure is forgotten.
TEST(DeviceLinkGone, AReopenedLinkForgetsAnEarlierFailure) {
    LinkFixture f;
    f.OpenQuietly();
    f.bridge.WriteStatus = BridgeStatus::IoError;
    const uint8_t request[14] = {0x0E};
    EXPECT_FALSE(f.link.SendPacket(request, sizeof request));
    f.link.CloseDevice();
    f.bridge.WriteStatus = BridgeStatus::Ok;
    // With this status a remembered write failure would make DeviceGone true, so the false below
    // shows that the open cleared it. The open itself gets through because no device is selected
    // and it makes no info call.
    f.bridge.InfoStatus = BridgeStatus::DeviceNotFound;
    f.OpenQuietly();
    EXPECT_FALSE(f.link.DeviceGone());
}

TEST(DeviceLinkReceiveQueue, RefusedReplyStaysQueuedUntilTheNextSendPurgesIt) {
    LinkFixture f;
    f.OpenQuietly();
    f.bridge.Responder = [](const Bytes&) { return Bytes(20, 0x44); };
    const uint8_t request[14] = {};
    ASSERT_TRUE(f.link.SendPacket(request, sizeof request));
    uint8_t buffer[14];
    EXPECT_EQ(f.link.ReceivePacket(buffer, sizeof buffer, 100), -1);
    // The refusal takes nothing out of the queue: all 20 bytes are still there, not the 6 left
    // over from a partial read.
    EXPECT_EQ(f.bridge.Queued(), 20u);
    ASSERT_TRUE(f.link.SendPacket(request, sizeof request));
    f.bridge.Responder = nullptr;
    EXPECT_EQ(f.bridge.Queued(), 0u);
}

TEST(DeviceLinkReceiveTimeout, NegativeTimeoutGivesUpAtOnce) {
    LinkFixture f;
    f.OpenQuietly();
    uint8_t buffer[4] = {9, 9, 9, 9};
    // Read as unsigned, -1 would be a wait of about 4 billion ms; it has to count as already
    // expired. The buffer is cleared on this path too.
    EXPECT_EQ(f.link.ReceivePacket(buffer, sizeof buffer, -1), -1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[3], 0);
}

TEST(DeviceLinkReceiveTimeout, WorksAcrossTheTickWrapAround) {
    LinkFixture f;
    // The counter is 16 ms short of its wrap, so a 100 ms time-out ends at about tick 84.
    // Comparing ticks directly with that end would find the time already up at the start.
    f.clock.Set(0xFFFFFFF0u);
    f.OpenQuietly();
    uint8_t buffer[4];
    EXPECT_EQ(f.link.ReceivePacket(buffer, sizeof buffer, 100), -1);
    // About 100 ms passed, not 4 billion.
    EXPECT_LT(f.clock.TickMs(), 200u);
}

TEST(DeviceLinkThreads, CloseOnAnotherThreadEndsAPendingReceive) {
    // Real time here: the waits block, and a close must end them well before the 60 s time-out.
    FakeBridge bridge{RealClock(), true};
    bridge.Devices = {{"Velmorant", "00123"}};
    DeviceLink link{bridge, RealClock()};
    ASSERT_TRUE(link.OpenDevice());

    // A plain integer is enough: the job writes it, and this thread reads it only after the join,
    // which orders the two.
    int32_t result = 0;
    std::thread job([&] {
        uint8_t buffer[64];
        result = link.ReceivePacket(buffer, sizeof buffer, 60000);
    });
    // The close must come while the receive is waiting. Without this step it could come first, and
    // the test would only exercise a receive on a closed link.
    bridge.AwaitWaiter();
    link.CloseDevice();
    job.join();

    EXPECT_EQ(result, -1);
    // The close has to get the waiting receive out of the bridge before it closes the handle that
    // the wait is using.
    EXPECT_FALSE(bridge.ClosedDuringWait());
    const uint8_t packet[14] = {};
    EXPECT_FALSE(link.SendPacket(packet, sizeof packet));
}

TEST(DeviceLinkThreads, SendsFromAJobThreadFailOnceTheLinkIsClosed) {
    FakeBridge bridge{RealClock(), true};
    bridge.Devices = {{"Velmorant", "00123"}};
    DeviceLink link{bridge, RealClock()};
    ASSERT_TRUE(link.OpenDevice());

    std::atomic<bool> closed{false};
    std::atomic<bool> failedAfterClose{false};
    std::thread job([&] {
        // Each send takes three chunks (64, 64 and 2) with pauses between them, which gives the
        // close a good chance of landing in the middle of one.
        const Bytes packet(130, 1);
        for (;;) {
            const bool wasClosed = closed.load();
            if (!link.SendPacket(packet.data(), static_cast<uint32_t>(packet.size()))) {
                // A failure before the close was announced leaves this false and fails the test;
                // only failures once the flag is set count.
                failedAfterClose = wasClosed || closed.load();
                return;
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Set before the close, so that a send failing because of the close finds the flag already
    // true.
    closed = true;
    link.CloseDevice();
    // The job returns only when a send fails, so if sends went on succeeding after the close this
    // join would never return.
    job.join();
    EXPECT_TRUE(failedAfterClose.load());
}

}  // namespace
}  // namespace korvalin::test
