// The tty bridge against fake ftdi_sio devices in a umockdev test bed (run under umockdev-wrapper).
#include "bridge/tty_bridge.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "bridge/tty_bridge_port.h"
#include "link/trace.h"
#include "tests/bridge/fake_ftdi_bench.h"
#include "tests/support/scratch_dir.h"
#include "text/render.h"

namespace korvalin {
namespace {

using testing::FakeFtdiBench;
using testing::FakeTty;

// Bound on waiting for bytes to cross the fake link: far above what they need, only stops a hang.
constexpr int kArrivalPolls = 200;
constexpr uint32_t kArrivalPollMs = 10;
// Bound on a blocked call's return after a close or unplug: a missing wake-up shows as a wait of a
// minute, far beyond this.
constexpr auto kWakePatience = std::chrono::seconds(2);

std::vector<uint8_t> AllByteValues() {
    std::vector<uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

class TtyBridgeTest : public ::testing::Test {
  protected:
    // Opens the device at index and fails the test when that does not work.
    BridgeHandle OpenOrFail(uint32_t index = 0) {
        BridgeHandle handle = kNoBridgeHandle;
        EXPECT_EQ(bridge.Open(index, &handle), BridgeStatus::Ok) << bridge.LastError();
        EXPECT_EQ(bridge.SetTimeouts(handle, 500, 500), BridgeStatus::Ok);
        return handle;
    }

    // Waits until count bytes are queued (or the bound runs out) and returns the queued count.
    uint32_t WaitForQueued(BridgeHandle handle, uint32_t count) {
        uint32_t queued = 0;
        for (int i = 0; i < kArrivalPolls; ++i) {
            EXPECT_EQ(bridge.QueueStatus(handle, &queued), BridgeStatus::Ok);
            if (queued >= count) {
                break;
            }
            EXPECT_EQ(bridge.WaitForData(handle, kArrivalPollMs), BridgeStatus::Ok);
        }
        return queued;
    }

    FakeFtdiBench bench;
    TtyBridge bridge;
};

// Tests where a second thread is blocked in the bridge (run again under ThreadSanitizer).
class TtyBridgeThreads : public TtyBridgeTest {};

TEST_F(TtyBridgeTest, ListsProductAsDescriptionAndSerialNumber) {
    bench.AddFtdi(1, 0, "Velmorant", "00123");

    uint32_t count = 0;
    ASSERT_EQ(bridge.ListCount(&count), BridgeStatus::Ok) << bridge.LastError();
    ASSERT_EQ(count, 1u);
    std::string description;
    std::string serial;
    EXPECT_EQ(bridge.ListDescription(0, &description), BridgeStatus::Ok);
    EXPECT_EQ(bridge.ListSerial(0, &serial), BridgeStatus::Ok);
    EXPECT_EQ(description, "Velmorant");
    EXPECT_EQ(serial, "00123");
}

TEST_F(TtyBridgeTest, ListsOnlyFtdiTtysOrderedByDevicePath) {
    // Added out of order, beside a USB modem and a built-in port that are not FTDI bridges.
    bench.AddFtdi(2, 1, "Second", "B");
    bench.AddAcm(3, 0);
    bench.AddBuiltInSerial();
    bench.AddFtdi(1, 0, "Velmorant", "00123");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        uint32_t count = 0;
        ASSERT_EQ(bridge.ListCount(&count), BridgeStatus::Ok);
        ASSERT_EQ(count, 2u);
        std::string first;
        std::string second;
        EXPECT_EQ(bridge.ListDescription(0, &first), BridgeStatus::Ok);
        EXPECT_EQ(bridge.ListDescription(1, &second), BridgeStatus::Ok);
        EXPECT_EQ(first, "Velmorant");
        EXPECT_EQ(second, "Second");
        // Each where its tty node is.
        EXPECT_EQ(bridge.ListLocation(0).rfind("/dev/ttyUSB", 0), 0U) << bridge.ListLocation(0);
        EXPECT_EQ(bridge.ListLocation(1).rfind("/dev/ttyUSB", 0), 0U) << bridge.ListLocation(1);
        EXPECT_NE(bridge.ListLocation(0), bridge.ListLocation(1));
        EXPECT_EQ(bridge.ListLocation(2), "");
        // Each in the USB port it sits in.
        EXPECT_EQ(bridge.ListSlot(0), "1-1");
        EXPECT_EQ(bridge.ListSlot(1), "1-2");
        EXPECT_EQ(bridge.ListSlot(2), "");
    }
}

// The slot is the USB port the device sits in, whatever its tty node and its place in the list:
// a device keeps its slot when another one goes and its index changes.
TEST_F(TtyBridgeTest, TheSlotIsTheUsbPortNotTheNodeOrTheIndex) {
    const FakeTty first = bench.AddFtdi(2, 5, "Velmorant", "00123");
    const FakeTty second = bench.AddFtdi(4, 1, "Velmorant", "00456");
    ASSERT_EQ(bridge.ListSlot(0), "1-2");
    ASSERT_EQ(bridge.ListSlot(1), "1-4");

    bench.Unplug(first);
    std::string serial;
    ASSERT_EQ(bridge.ListSerial(0, &serial), BridgeStatus::Ok);
    EXPECT_EQ(serial, "00456");
    EXPECT_EQ(bridge.ListLocation(0), second.DevNode);
    EXPECT_EQ(bridge.ListSlot(0), "1-4");
    EXPECT_EQ(bridge.ListSlot(1), "");
}

TEST_F(TtyBridgeTest, WithoutDevicesListsNoneAndOpensNothing) {
    bench.AddBuiltInSerial();

    uint32_t count = 99;
    EXPECT_EQ(bridge.ListCount(&count), BridgeStatus::Ok);
    EXPECT_EQ(count, 0u);
    std::string text;
    EXPECT_EQ(bridge.ListDescription(0, &text), BridgeStatus::DeviceNotFound);
    EXPECT_EQ(bridge.ListSerial(0, &text), BridgeStatus::DeviceNotFound);
    EXPECT_EQ(bridge.ListLocation(0), "");
    EXPECT_EQ(bridge.ListSlot(0), "");
    BridgeHandle handle = kNoBridgeHandle;
    EXPECT_EQ(bridge.Open(0, &handle), BridgeStatus::DeviceNotFound);
    EXPECT_EQ(handle, kNoBridgeHandle);
    EXPECT_NE(bridge.LastError(), "");
}

// The text of the trace file at path.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// On open the bridge asks ftdi_sio for low latency and traces the timer in force from sysfs; when
// the request is refused the open still succeeds and the trace says why. The flags found at open
// come back at close.
TEST(TtyBridgeLatency, OpenAsksForLowLatencyAndTracesTheTimerInForce) {
    struct Case {
        const char* Name;
        bool Refuse;
        std::vector<std::string> Requests;  // through the close
        std::string Trace;
    };
    const Case cases[] = {
        {"granted",
         false,
         {"get", "set low-latency", "get", "set"},
         "latency-timer /dev/ttyUSB0 set; 1 ms in force\n"},
        {"refused",
         true,
         {"get refused"},
         "latency-timer /dev/ttyUSB0 not set: Inappropriate ioctl for device reading the serial "
         "settings of /dev/ttyUSB0; 16 ms in force\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeFtdiBench bench;
        bench.AddFtdi(1, 0, "Velmorant", "00123");
        bench.RefuseSerialRequests(c.Refuse);
        test::ScratchDir scratch;
        const std::string path = scratch.File("latency_trace.txt");
        {
            TraceLog trace(path, [] { return uint64_t{7}; });
            TtyBridge bridge(&trace);
            BridgeHandle handle = kNoBridgeHandle;
            ASSERT_EQ(bridge.Open(0, &handle), BridgeStatus::Ok) << bridge.LastError();
            EXPECT_EQ(FileText(path), "7 " + c.Trace);
            EXPECT_EQ(bridge.Close(handle), BridgeStatus::Ok);
        }
        EXPECT_EQ(bench.SerialRequests(), c.Requests);
        std::remove(path.c_str());
    }
}

TEST(TtyBridgeLatency, TheLatencyCallSetsOrClearsTheLowLatencyFlag) {
    FakeFtdiBench bench;
    bench.AddFtdi(1, 0, "Velmorant", "00123");
    TtyBridge bridge;
    BridgeHandle handle = kNoBridgeHandle;
    ASSERT_EQ(bridge.Open(0, &handle), BridgeStatus::Ok) << bridge.LastError();
    EXPECT_EQ(bridge.SetLatencyTimer(handle, kBridgeDefaultLatencyTimerMs), BridgeStatus::Ok);
    EXPECT_EQ(bridge.SetLatencyTimer(handle, 2), BridgeStatus::Ok);
    EXPECT_EQ(bridge.SetLatencyTimer(handle, 0), BridgeStatus::InvalidParameter);
    EXPECT_EQ(bench.SerialRequests(), (std::vector<std::string>{"get", "set low-latency", "get",
                                                                "set", "get", "set low-latency"}));
    bench.RefuseSerialRequests(true);
    EXPECT_EQ(bridge.SetLatencyTimer(handle, 1), BridgeStatus::IoError);
    EXPECT_NE(bridge.LastError().find("reading the serial settings"), std::string::npos);
    bridge.Close(handle);
}

TEST_F(TtyBridgeTest, SecondOpenOfAnOpenDeviceFailsUntilItIsClosed) {
    bench.AddFtdi(1, 0, "Velmorant", "00123");
    const BridgeHandle first = OpenOrFail();

    TtyBridge other;
    BridgeHandle second = kNoBridgeHandle;
    EXPECT_EQ(other.Open(0, &second), BridgeStatus::DeviceNotOpened);
    // The lock refuses it, or the kernel's exclusive open does first: both read the same.
    EXPECT_EQ(other.LastError(), OperatorText(TextId::BridgeInUse, {"/dev/ttyUSB0"}));
    BridgeHandle again = kNoBridgeHandle;
    EXPECT_EQ(bridge.Open(0, &again), BridgeStatus::DeviceNotOpened);

    EXPECT_EQ(bridge.Close(first), BridgeStatus::Ok);
    EXPECT_EQ(other.Open(0, &second), BridgeStatus::Ok) << other.LastError();
    EXPECT_EQ(other.Close(second), BridgeStatus::Ok);
}

TEST_F(TtyBridgeTest, DeviceLockedByAnotherProgramIsNotOpened) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    // Another serial program that takes the usual advisory lock on the port.
    const int other = open(tty.DevNode.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

    BridgeHandle handle = kNoBridgeHandle;
    EXPECT_EQ(bridge.Open(0, &handle), BridgeStatus::DeviceNotOpened);
    EXPECT_EQ(bridge.LastError(), OperatorText(TextId::BridgeInUse, {"/dev/ttyUSB0"}));
    close(other);

    // The reason of the failed open is handed out once; other failures are not open failures.
    std::string text;
    EXPECT_EQ(bridge.ListSerial(5, &text), BridgeStatus::DeviceNotFound);
    EXPECT_EQ(bridge.TakeOpenError(), OperatorText(TextId::BridgeInUse, {"/dev/ttyUSB0"}));
    EXPECT_EQ(bridge.TakeOpenError(), "");

    EXPECT_EQ(bridge.Open(0, &handle), BridgeStatus::Ok) << bridge.LastError();
    EXPECT_EQ(bridge.TakeOpenError(), "");
}

TEST_F(TtyBridgeTest, PassesEveryByteValueUnchangedBothWays) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    const BridgeHandle handle = OpenOrFail();
    const std::vector<uint8_t> bytes = AllByteValues();

    uint32_t written = 0;
    ASSERT_EQ(bridge.Write(handle, bytes.data(), 256, &written), BridgeStatus::Ok);
    EXPECT_EQ(written, 256u);
    EXPECT_EQ(bench.ReadFarEnd(tty, 256), bytes);

    bench.WriteFarEnd(tty, bytes);
    ASSERT_EQ(WaitForQueued(handle, 256), 256u);
    std::vector<uint8_t> received(256);
    uint32_t read = 0;
    ASSERT_EQ(bridge.Read(handle, received.data(), 256, &read), BridgeStatus::Ok);
    EXPECT_EQ(read, 256u);
    EXPECT_EQ(received, bytes);
}

TEST_F(TtyBridgeTest, QueueCountFollowsWhatArrivesAndIsRead) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    const BridgeHandle handle = OpenOrFail();
    uint32_t queued = 99;
    EXPECT_EQ(bridge.QueueStatus(handle, &queued), BridgeStatus::Ok);
    EXPECT_EQ(queued, 0u);

    bench.WriteFarEnd(tty, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_EQ(WaitForQueued(handle, 10), 10u);
    uint8_t buffer[4] = {};
    uint32_t read = 0;
    ASSERT_EQ(bridge.Read(handle, buffer, 4, &read), BridgeStatus::Ok);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(bridge.QueueStatus(handle, &queued), BridgeStatus::Ok);
    EXPECT_EQ(queued, 6u);

    // Asking for more than is queued returns what is there without waiting.
    uint8_t rest[64] = {};
    ASSERT_EQ(bridge.Read(handle, rest, sizeof rest, &read), BridgeStatus::Ok);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(rest[0], 5);
    EXPECT_EQ(rest[5], 10);
}

struct PurgeCase {
    bool Receive;
    bool Transmit;
    uint32_t QueuedAfter;  // of the 10 received bytes
};

class TtyBridgePurgeTest : public TtyBridgeTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(TtyBridgePurgeTest, DiscardsTheReceivedBytesOnlyWhenAskedTo) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    const BridgeHandle handle = OpenOrFail();
    bench.WriteFarEnd(tty, std::vector<uint8_t>(10, 0x55));
    ASSERT_EQ(WaitForQueued(handle, 10), 10u);

    EXPECT_EQ(bridge.Purge(handle, GetParam().Receive, GetParam().Transmit), BridgeStatus::Ok);
    uint32_t queued = 99;
    EXPECT_EQ(bridge.QueueStatus(handle, &queued), BridgeStatus::Ok);
    EXPECT_EQ(queued, GetParam().QueuedAfter);
}

INSTANTIATE_TEST_SUITE_P(Queues, TtyBridgePurgeTest,
                         ::testing::Values(PurgeCase{true, true, 0}, PurgeCase{true, false, 0},
                                           PurgeCase{false, true, 10},
                                           PurgeCase{false, false, 10}));

TEST_F(TtyBridgeTest, ReceiveWaitEndsAtItsTimeOutWhenNothingArrives) {
    bench.AddFtdi(1, 0, "Velmorant", "00123");
    const BridgeHandle handle = OpenOrFail();

    EXPECT_EQ(bridge.WaitForData(handle, 20), BridgeStatus::Ok);
    uint32_t queued = 99;
    EXPECT_EQ(bridge.QueueStatus(handle, &queued), BridgeStatus::Ok);
    EXPECT_EQ(queued, 0u);
}

TEST_F(TtyBridgeThreads, CloseWakesAThreadWaitingForData) {
    bench.AddFtdi(1, 0, "Velmorant", "00123");
    // On a busy machine the close may come before the waiter has begun to wait; that waiter finds
    // the handle closed. The case is tried again, with a longer head start, until a wait was
    // really woken.
    bool woken = false;
    for (int attempt = 1; attempt <= 10 && !woken; ++attempt) {
        const BridgeHandle handle = OpenOrFail();
        // Without the wake-up this wait would last a minute; with it the join follows the close.
        auto waiter =
            std::async(std::launch::async, [&] { return bridge.WaitForData(handle, 60000); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
        // Close waits for calls in progress to leave, so it too would hang without the wake-up.
        auto closer = std::async(std::launch::async, [&] { return bridge.Close(handle); });
        ASSERT_EQ(closer.wait_for(kWakePatience), std::future_status::ready);
        ASSERT_EQ(waiter.wait_for(kWakePatience), std::future_status::ready);
        EXPECT_EQ(closer.get(), BridgeStatus::Ok);
        const BridgeStatus waited = waiter.get();
        woken = waited == BridgeStatus::Ok;
        if (!woken) {
            EXPECT_EQ(waited, BridgeStatus::InvalidHandle) << "the close came first";
        }
        uint32_t queued = 0;
        EXPECT_EQ(bridge.QueueStatus(handle, &queued), BridgeStatus::InvalidHandle);
    }
    EXPECT_TRUE(woken) << "no wait was under way when its handle was closed";
}

TEST_F(TtyBridgeTest, WriteGivesUpAtTheWriteTimeOutWhenNothingDrains) {
    bench.AddFtdi(1, 0, "Velmorant", "00123");
    const BridgeHandle handle = OpenOrFail();
    ASSERT_EQ(bridge.SetTimeouts(handle, 500, 20), BridgeStatus::Ok);

    // The far end never reads, so the terminal's buffers fill long before a megabyte.
    const std::vector<uint8_t> bytes(1 << 20, 0xA5);
    uint32_t written = 0;
    EXPECT_EQ(bridge.Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &written),
              BridgeStatus::Ok);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, bytes.size());
}

TEST_F(TtyBridgeTest, DeviceInfoNamesTheOpenDevice) {
    bench.AddFtdi(1, 0, "Velmorant", "00123");
    const BridgeHandle handle = OpenOrFail();

    std::string serial;
    std::string description;
    ASSERT_EQ(bridge.DeviceInfo(handle, &serial, &description), BridgeStatus::Ok);
    EXPECT_EQ(serial, "00123");
    EXPECT_EQ(description, "Velmorant");
}

TEST_F(TtyBridgeTest, UnpluggedDeviceMakesEveryCallFailPromptly) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    const BridgeHandle handle = OpenOrFail();
    bench.Unplug(tty);

    std::string serial;
    std::string description;
    EXPECT_EQ(bridge.DeviceInfo(handle, &serial, &description), BridgeStatus::DeviceNotFound);
    uint32_t queued = 0;
    EXPECT_EQ(bridge.QueueStatus(handle, &queued), BridgeStatus::IoError);
    EXPECT_EQ(bridge.WaitForData(handle, 20), BridgeStatus::IoError);
    uint8_t buffer[8] = {};
    uint32_t read = 0;
    EXPECT_EQ(bridge.Read(handle, buffer, sizeof buffer, &read), BridgeStatus::IoError);
    EXPECT_NE(bridge.LastError().find("disconnected"), std::string::npos) << bridge.LastError();
    const uint8_t byte = 0x01;
    uint32_t written = 0;
    EXPECT_EQ(bridge.Write(handle, &byte, 1, &written), BridgeStatus::IoError);
    EXPECT_NE(bridge.LastError(), "");
    EXPECT_EQ(bridge.Close(handle), BridgeStatus::Ok);
}

TEST_F(TtyBridgeTest, DeviceInfoFailsOnceTheDeviceHasLeftTheTree) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    const BridgeHandle handle = OpenOrFail();
    // Its entries are gone although the tty has not (yet) hung up.
    bench.RemoveFromTree(tty);

    std::string serial;
    std::string description;
    EXPECT_EQ(bridge.DeviceInfo(handle, &serial, &description), BridgeStatus::DeviceNotFound);
    EXPECT_EQ(bridge.LastError(), "/dev/ttyUSB0 has been disconnected");
}

TEST_F(TtyBridgeThreads, CloseEndsAWaitOnAnUnpluggedDevice) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    const BridgeHandle handle = OpenOrFail();
    bench.Unplug(tty);

    // An unplugged device's wait sleeps out its time-out rather than returning at once (a caller
    // polling the queue would spin), yet a close still ends it.
    auto waiter = std::async(std::launch::async, [&] { return bridge.WaitForData(handle, 60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto closer = std::async(std::launch::async, [&] { return bridge.Close(handle); });
    ASSERT_EQ(closer.wait_for(kWakePatience), std::future_status::ready);
    ASSERT_EQ(waiter.wait_for(kWakePatience), std::future_status::ready);
    EXPECT_EQ(waiter.get(), BridgeStatus::IoError);
    EXPECT_EQ(closer.get(), BridgeStatus::Ok);
}

TEST_F(TtyBridgeTest, OpenKeepsTheSpeedAndRestoresTheSettingsAtClose) {
    const FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    const int farEnd = bench.FarEnd(tty);
    termios before{};
    ASSERT_EQ(tcgetattr(farEnd, &before), 0);
    cfsetspeed(&before, B115200);
    ASSERT_EQ(tcsetattr(farEnd, TCSANOW, &before), 0);

    const BridgeHandle handle = OpenOrFail();
    termios open{};
    ASSERT_EQ(tcgetattr(farEnd, &open), 0);
    EXPECT_EQ(cfgetospeed(&open), speed_t{B115200});
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(open.c_oflag & OPOST, 0u);

    ASSERT_EQ(bridge.Close(handle), BridgeStatus::Ok);
    termios after{};
    ASSERT_EQ(tcgetattr(farEnd, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(TtyOpenErrorText, RefusedAccessNamesTheGroupThatOwnsTheNode) {
    test::ScratchDir scratch;
    const std::string node = scratch.WriteText("node", "");
    const char* path = node.c_str();
    // A group other than root owns the node: the test's own, or for root the first one there is.
    gid_t gid = getegid();
    for (const char* name : {"dialout", "users", "nogroup"}) {
        const group* candidate = getgrnam(name);
        if (gid == 0 && candidate != nullptr &&
            chown(path, static_cast<uid_t>(-1), candidate->gr_gid) == 0) {
            gid = candidate->gr_gid;
        }
    }
    const group* owner = getgrgid(gid);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(gid, 0u) << "no group to give the node to";

    const std::string text = OpenErrorText(EACCES, path);
    unlink(path);
    EXPECT_EQ(text, std::string("Permission denied opening ") + path + ": add your user to the " +
                        owner->gr_name + " group or install the udev rule for the bridge");
}

TEST(TtyOpenErrorText, RefusedAccessToARootGroupNodeOnlyPointsToTheRule) {
    // No udev rule has touched such a node; joining root is no advice to give.
    EXPECT_EQ(OpenErrorText(EACCES, "/etc/passwd"),
              "Permission denied opening /etc/passwd: install the udev rule for the bridge");
}

TEST(TtyOpenErrorText, OtherFailuresKeepTheSystemsWords) {
    EXPECT_EQ(OpenErrorText(ENOENT, "/dev/ttyUSB7"),
              "No such file or directory opening /dev/ttyUSB7");
}

// Another program's exclusive open (TIOCEXCL) reads as the lock's refusal does.
TEST(TtyOpenErrorText, ABusyNodeIsInUseByAnotherProgram) {
    EXPECT_EQ(OpenErrorText(EBUSY, "/dev/ttyUSB7"),
              OperatorText(TextId::BridgeInUse, {"/dev/ttyUSB7"}));
}

TEST_F(TtyBridgeTest, CallsOnAnUnknownHandleAreRefused) {
    constexpr BridgeHandle kUnknown = 42;
    uint8_t byte = 0;
    uint32_t count = 0;
    std::string text;
    EXPECT_EQ(bridge.SetTimeouts(kUnknown, 500, 500), BridgeStatus::InvalidHandle);
    EXPECT_EQ(bridge.Purge(kUnknown, true, true), BridgeStatus::InvalidHandle);
    EXPECT_EQ(bridge.Write(kUnknown, &byte, 1, &count), BridgeStatus::InvalidHandle);
    EXPECT_EQ(bridge.QueueStatus(kUnknown, &count), BridgeStatus::InvalidHandle);
    EXPECT_EQ(bridge.Read(kUnknown, &byte, 1, &count), BridgeStatus::InvalidHandle);
    EXPECT_EQ(bridge.WaitForData(kUnknown, 10), BridgeStatus::InvalidHandle);
    EXPECT_EQ(bridge.DeviceInfo(kUnknown, &text, &text), BridgeStatus::InvalidHandle);
    EXPECT_EQ(bridge.Reset(kUnknown), BridgeStatus::InvalidHandle);
    EXPECT_EQ(bridge.Close(kUnknown), BridgeStatus::InvalidHandle);
}

}  // namespace
}  // namespace korvalin
