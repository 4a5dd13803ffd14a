// korvalin-bind-bench: korvalin-image's peak memory while it binds a large image into a program
// and takes it out again. The bind streams through a buffer, so the figures stay near the tool's
// own size whatever the image's size; holding the image whole would show it in `bind_peak_kib`.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/own_program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Measured {
    int ExitCode = -1;
    long PeakKib = 0;
};

// Runs korvalin-image with `args`, its output thrown away; its exit code and peak resident memory.
Measured RunTool(std::vector<std::string> args) {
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

// A small program file that carries the marker the tool binds beside.
void WriteProgram(const fs::path& path) {
    std::vector<char> bytes(4000, static_cast<char>(0x90));
    const char magic[] = {0x7F, 'E', 'L', 'F'};
    std::copy(std::begin(magic), std::end(magic), bytes.begin());
    std::copy(korvalin::kProgramMarkerText.begin(), korvalin::kProgramMarkerText.end(),
              bytes.data() + 100);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const long imageMib = argc > 1 ? std::atol(argv[1]) : 256;
    const fs::path dir =
        fs::temp_directory_path() / ("korvalin-bind-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    WriteProgram(dir / "program");
    { std::ofstream(dir / "payload", std::ios::binary).put('\0'); }
    fs::resize_file(dir / "payload", static_cast<uintmax_t>(imageMib) << 20);  // sparse
    const Measured pack = RunTool({"pack", "--label", "TAVI-2.19", (dir / "payload").string(), "-o",
                                   (dir / "large.eraw").string()});
    const Measured bind = RunTool({"bind", (dir / "program").string(),
                                   (dir / "large.eraw").string(), "-o", (dir / "bound").string()});
    const Measured removed =
        RunTool({"bind", "--remove", (dir / "bound").string(), "-o", (dir / "unbound").string()});
    fs::remove_all(dir);
    if (pack.ExitCode != 0 || bind.ExitCode != 0 || removed.ExitCode != 0) {
        std::fprintf(stderr, "korvalin-bind-bench: the tool failed (pack %d, bind %d, remove %d)\n",
                     pack.ExitCode, bind.ExitCode, removed.ExitCode);
        return 1;
    }
    std::printf("image_kib %ld\n", imageMib * 1024);
    std::printf("bind_peak_kib %ld\n", bind.PeakKib);
    std::printf("remove_peak_kib %ld\n", removed.PeakKib);
    return 0;
}
