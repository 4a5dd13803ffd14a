// The conversation trace: line format and what the link writes to it.
#include "link/trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/transport.h"
#include "link/virtual_clock.h"
#include "tests/link/fake_bridge.h"
#include "tests/support/scratch_dir.h"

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
    ScratchDir dir;
    TraceLog trace((dir.Path("no-such-dir") / "t.txt").string());
    EXPECT_FALSE(trace.IsOpen());
    trace.Closed();  // writes nothing, fails nothing
}

TEST(TraceLink, AFifoOrAFolderIsRefusedWithoutWaiting) {
    ScratchDir scratch;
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
