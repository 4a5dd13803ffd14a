// korvalin-image bind holds a buffer, not the files: binding a large image into a program keeps
// the tool's peak memory well under the image's size. And the marker search reads in pieces too,
// so it must find a marker split between two of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/own_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/tool_runner.h"
#include "tools/image_tool/program_marker.h"

extern char** environ;

namespace korvalin::test {
namespace {

// Runs the tool, its output thrown away; its exit code and peak resident memory in KiB.
struct Measured {
    int ExitCode = -1;
    long PeakKib = 0;
};
Measured RunMeasured(std::vector<std::string> args) {
    args.insert(args.begin(), KORVALIN_IMAGE_TOOL);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Measured measured;
    int status = 0;
    struct rusage usage {};
    if (spawned == 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
        measured.ExitCode = WEXITSTATUS(status);
        measured.PeakKib = usage.ru_maxrss;
    }
    return measured;
}

std::vector<uint8_t> ProgramWithMarker() {
    std::vector<uint8_t> bytes(4000, 0x90);
    const uint8_t magic[] = {0x7F, 'E', 'L', 'F'};
    std::copy(std::begin(magic), std::end(magic), bytes.begin());
    std::copy(kProgramMarkerText.begin(), kProgramMarkerText.end(), bytes.data() + 100);
    return bytes;
}

TEST(BindMemory, ALargeImageIsBoundWithinABufferNotWhole) {
    constexpr size_t kPayloadSize = size_t{64} << 20;
    constexpr long kMostKib = 32 * 1024;  // half the image: holding it once would pass it
    const ScratchDir dir;
    const std::string program = dir.Write("program", ProgramWithMarker());
    // Made by the tool from a sparse payload: the measure starts from this process's own peak
    // (the spawned child shares its memory until it runs the tool), which must stay small.
    std::filesystem::resize_file(dir.Write("payload", {}), kPayloadSize);
    const std::string image = dir.File("large.eraw");
    ASSERT_EQ(
        RunTool({"pack", "--label", "TAVI-2.19", dir.File("payload"), "-o", image}, dir.Path())
            .ExitCode,
        0);

    const Measured bind = RunMeasured({"bind", program, image, "-o", dir.File("bound")});

    ASSERT_EQ(bind.ExitCode, 0);
    EXPECT_LT(bind.PeakKib, kMostKib);
    const Measured removed = RunMeasured({"bind", "--remove", dir.File("bound"), "-o", program});
    ASSERT_EQ(removed.ExitCode, 0);
    EXPECT_LT(removed.PeakKib, kMostKib);
}

TEST(BindMemory, TheMarkerIsFoundAcrossThePiecesOfTheSearch) {
    for (const size_t at : {kStreamChunkSize - kProgramMarkerText.size(), kStreamChunkSize - 7,
                            kStreamChunkSize - 1, kStreamChunkSize, 2 * kStreamChunkSize}) {
        std::vector<uint8_t> file(2 * kStreamChunkSize + 100, 0);
        std::copy(kProgramMarkerText.begin(), kProgramMarkerText.end(), file.data() + at);
        EXPECT_EQ(image_tool::HoldsProgramMarker(SpanSource(file)), std::optional<bool>(true))
            << "at " << at;
        file[at + 3] ^= 0x01u;
        EXPECT_EQ(image_tool::HoldsProgramMarker(SpanSource(file)), std::optional<bool>(false))
            << "at " << at;
    }
}

}  // namespace
}  // namespace korvalin::test
