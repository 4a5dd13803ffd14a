// korvalin-image bind writes exactly the bytes it always wrote: small made-up programs (Linux,
// Windows with a checksum, Windows signed) bound, bound again and unbound, each output compared
// by its SHA-256 with the one the tool wrote when it held the whole file in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/bound_image.h"
#include "image/container_builder.h"
#include "image/little_endian.h"
#include "image/own_program.h"
#include "image/sha256.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/tool_runner.h"

namespace korvalin::test {
namespace {

// Bytes that change from one offset to the next, so that a byte out of place changes the digest.
void FillPattern(std::vector<uint8_t>& bytes, size_t from, uint8_t seed) {
    for (size_t i = from; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 31u + seed + (i >> 8));
    }
}

void PutMarker(std::vector<uint8_t>& bytes, size_t at) {
    std::copy(kProgramMarkerText.begin(), kProgramMarkerText.end(), bytes.data() + at);
}

// An ELF start, the marker, an odd length: the image then needs padding.
std::vector<uint8_t> LinuxProgram() {
    std::vector<uint8_t> bytes(70001);
    FillPattern(bytes, 0, 1);
    const uint8_t magic[] = {0x7F, 'E', 'L', 'F'};
    std::copy(std::begin(magic), std::end(magic), bytes.begin());
    PutMarker(bytes, 5000);
    return bytes;
}

// A PE32+ program whose linker set a checksum, signed when `signature` is not empty.
constexpr size_t kSecurityEntry = 0x40 + 4 + 20 + 112 + 4 * 8;
constexpr size_t kChecksumField = 0x40 + 4 + 20 + 64;
std::vector<uint8_t> WindowsProgram(size_t signature) {
    std::vector<uint8_t> bytes(90003);
    FillPattern(bytes, 0x200, 2);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    WriteU32Le(bytes.data() + 0x3C, 0x40);
    const uint8_t pe[] = {'P', 'E', 0, 0};
    std::copy(std::begin(pe), std::end(pe), bytes.data() + 0x40);
    WriteU16Le(bytes.data() + 0x44 + 16, 240);  // size of the optional header
    WriteU16Le(bytes.data() + 0x44 + 20, 0x20B);
    WriteU32Le(bytes.data() + 0x44 + 20 + 108, 16);  // directories
    WriteU32Le(bytes.data() + kChecksumField, 0x5A5A);
    PutMarker(bytes, 7000);
    if (signature > 0) {
        bytes.resize(AlignedEnd(bytes.size()), 0);
        WriteU32Le(bytes.data() + kSecurityEntry, static_cast<uint32_t>(bytes.size()));
        WriteU32Le(bytes.data() + kSecurityEntry + 4, static_cast<uint32_t>(signature));
        bytes.insert(bytes.end(), signature, 0xAB);
    }
    return bytes;
}

std::vector<uint8_t> Image(size_t payloadSize, std::string_view label) {
    std::vector<uint8_t> payload(payloadSize);
    FillPattern(payload, 0, 3);
    return BuildContainer(label, "01.02.2013 04:05:06", payload).Bytes;
}

std::string DigestOf(const std::vector<uint8_t>& bytes) {
    const std::optional<Sha256Digest> digest = Sha256(bytes);
    return digest ? DigestHex(*digest) : "no digest";
}

TEST(BindOutput, IsByteForByteWhatTheToolAlwaysWrote) {
    const ScratchDir dir;
    const std::string image = dir.Write("a.eraw", Image(100003, "TAVI-2.19"));
    const std::string other = dir.Write("b.eraw", Image(65530, "ZELT-9.13"));
    const std::string linux = dir.Write("linux", LinuxProgram());
    const std::string windows = dir.Write("windows", WindowsProgram(0));
    const std::string signedWindows = dir.Write("signed", WindowsProgram(40));
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        const char* Output;
        const char* Digest;
    };
    // In order: later cases bind into what earlier ones wrote.
    const Case cases[] = {
        {"a Linux program",
         {"bind", linux, image, "-o", dir.File("l1")},
         "l1",
         "c4b0a8c55e69fef460b798f05d7879dfd56ae4307b0ab941b02c2f99fd0e444e"},
        {"a Linux program bound again",
         {"bind", dir.File("l1"), other, "-o", dir.File("l2")},
         "l2",
         "7ec9b70c77bf429912715d00863050383328e727cad99b868231716242ded25b"},
        {"a Linux program's image removed",
         {"bind", "--remove", dir.File("l2"), "-o", dir.File("l3")},
         "l3",
         "68798cae573ed5d2740ccac0996da9528efa6c79881d9f367bb28a5545a14cd4"},
        {"a Windows program with a checksum",
         {"bind", windows, image, "-o", dir.File("w1")},
         "w1",
         "2dca38132f01166b86e4eed7bac1e566e5d0ced39b513599fd3e8b8b958f69ec"},
        {"a Windows program bound again",
         {"bind", dir.File("w1"), other, "-o", dir.File("w2")},
         "w2",
         "921cdb422279b1e37cd62ac65e7ad009511bc8e1eaa2bbb2653624149ab7f645"},
        {"a Windows program's image removed",
         {"bind", "--remove", dir.File("w2"), "-o", dir.File("w3")},
         "w3",
         "3ff58e0064f7f84b99a1f631f57da6e92599bcf4c8295029d70552f27b822214"},
        {"a signed Windows program",
         {"bind", signedWindows, image, "-o", dir.File("s1")},
         "s1",
         "f6427649f83672e43d9dc6926a70cb19c5b34462cdd0960bca4a5a01d648093a"},
        {"a once signed Windows program's image removed",
         {"bind", "--remove", dir.File("s1"), "-o", dir.File("s2")},
         "s2",
         "18ea6743a020a4e5ac1d4ff3ce7d0d4c749626cdd32e333e79819143889abfa0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const ToolRun run = RunTool(c.Args, dir.Path());
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(DigestOf(dir.Read(c.Output)), c.Digest);
    }
}

}  // namespace
}  // namespace korvalin::test
