// The conversation trace: line format and what the link writes to it.
#include "link/trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/packet.h"
#include "link/transport.h"
#include "tests/link/fake_bridge.h"
#include "tests/support/boot_loader_reply.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A trace file name of the test's own, in a folder no other test process shares.
struct TraceFile {
    ScratchDir dir;
    std::filesystem::path path = dir.Path("trace.txt");
};

TEST(TraceFormat, HexBytesAreLowerCaseAndSpaceSeparated) {
    const uint8_t bytes[] = {0x0E, 0x00, 0xAB, 0xFF};
    EXPECT_EQ(HexBytes(bytes, sizeof bytes), "0e 00 ab ff");
    EXPECT_EQ(HexBytes(bytes, 0), "");
    EXPECT_EQ(FormatTraceLine(1234, "close"), "1234 close\n");
}

TEST(TraceLink, RecordsOpenSendReceiveAndClose) {
    TraceFile file;
    {
        uint64_t now = 7;
        TraceLog trace(file.path.string(), [&now] { return now++; });
        ASSERT_TRUE(trace.IsOpen());
        VirtualClock clock;
        FakeBridge bridge{clock};
        bridge.Devices = {{"Velmorant", "00123"}};
        DeviceLink link{bridge, clock, &trace};

        ASSERT_TRUE(link.OpenDevice());
        const uint8_t request[] = {0x0E, 0x00, 0x0E, 0x00, 0x04, 0x00, 0x0A,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00};
        bridge.Responder = [](const Bytes&) { return Bytes{0x80, 0x01}; };
        ASSERT_TRUE(link.SendPacket(request, sizeof request));
        uint8_t buffer[16];
        EXPECT_EQ(link.ReceivePacket(buffer, sizeof buffer, 100), 2);
        bridge.Responder = nullptr;
        ASSERT_TRUE(link.SendPacket(request, 2));
        EXPECT_EQ(link.ReceivePacket(buffer, sizeof buffer, 100), -1);
        link.CloseDevice();
    }
    EXPECT_EQ(ReadAll(file.path),
              "7 open Velmorant 00123\n"
              "8 -> 0e 00 0e 00 04 00 0a 00 00 00 00 00 2a 00\n"
              "9 <- 80 01\n"
              "10 -> 0e 00\n"
              "11 <- none\n"
              "12 close\n");
}

// Bytes that came but were not handed over as a reply are shown as they came, not as "none".
TEST(TraceLink, ShowsBytesThatCameButWereNoReply) {
    TraceFile file;
    {
        uint64_t now = 1;
        TraceLog trace(file.path.string(), [&now] { return now++; });
        VirtualClock clock;
        FakeBridge bridge{clock};
        bridge.Devices = {{"Velmorant", "00123"}};
        DeviceLink link{bridge, clock, &trace};
        ASSERT_TRUE(link.OpenDevice());
        // A block's reply with three bytes behind it that its Size does not state: 17 bytes for a
        // receive that takes 14.
        const Bytes reply = ReplyBytes({kPacketHeaderSize, kPacketHeaderSize, stOk, 10, 0xA000, 0},
                                       {0xAA, 0xBB, 0xCC});
        bridge.Responder = [&reply](const Bytes&) { return reply; };
        const Bytes request = BuildRequest(cmdWriteBlock, 10, 0xA000, Bytes(kWriteBlockSize));
        // After an earlier request too: then the receive reads what fits, to look for left-overs.
        for (int exchange = 0; exchange < 2; ++exchange) {
            ASSERT_TRUE(link.SendPacket(request.data(), static_cast<uint32_t>(request.size())));
            uint8_t buffer[kPacketHeaderSize];
            EXPECT_EQ(link.ReceivePacket(buffer, sizeof buffer, 100), -1);
        }
        link.CloseDevice();
    }
    const std::string refused = "<- refused 0e 00 0e 00 80 00 0a 00 00 a0 00 00 00 00 aa bb cc\n";
    const std::string text = ReadAll(file.path);
    EXPECT_EQ(text.find("none"), std::string::npos) << text;
    const auto first = text.find(refused);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(refused, first + 1), std::string::npos) << text;
}

// A trace file that opens but takes no bytes: the loss is said once, not once per line.
TEST(TraceLink, AFileThatRefusesWritesIsReportedOnce) {
    testing::internal::CaptureStderr();
    {
        TraceLog trace("/dev/full");
        ASSERT_TRUE(trace.IsOpen());
        trace.Closed();
        trace.Note("second line");
        trace.Closed();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string warning = "cannot write the trace file /dev/full named in KORVALIN_TRACE";
    const auto first = err.find(warning);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(warning, first + 1), std::string::npos) << err;
}

TEST(TraceLink, AppendsToAnExistingFile) {
    TraceFile file;
    {
        std::ofstream(file.path) << "earlier\n";
        TraceLog trace(file.path.string(), [] { return uint64_t{5}; });
        trace.Closed();
    }
    EXPECT_EQ(ReadAll(file.path), "earlier\n5 close\n");
}

TEST(TraceLink, UnopenableFileIsSkipped) {
    const ScratchDir scratch;
    TraceLog trace(scratch.File("no-such-dir/t.txt"));
    EXPECT_FALSE(trace.IsOpen());
    trace.Closed();  // writes nothing, fails nothing
}

TEST(TraceLink, AFifoOrAFolderIsRefusedWithoutWaiting) {
    const ScratchDir scratch;
    const std::filesystem::path dir = scratch.Path();
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no reader: a blocking open would hang
    for (const std::filesystem::path& path : {dir / "fifo", dir}) {
        SCOPED_TRACE(path.string());
        TraceLog trace(path.string());
        EXPECT_FALSE(trace.IsOpen());
        EXPECT_FALSE(trace.OpenError().empty());
    }
    EXPECT_TRUE(TraceLog("/dev/null").IsOpen()) << "a character device is taken";
}

}  // namespace
}  // namespace korvalin::test
