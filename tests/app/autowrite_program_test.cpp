// The program run unattended: `korvalin simulate autowrite nomessages IMAGE.eraw` writes the
// simulated device named by KORVALIN_SIM without any operator action; after SIGTERM the device's
// saved flash holds the image at the first writable address.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "image/container_builder.h"

extern char** environ;

namespace korvalin::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFirstWritable = 0xA000;  // LPC1768, the simulated bench's default part
// The run needs about 1.5 s of the program's own real time (the first device search after 500 ms,
// the autowrite pause of 1000 ms); this only stops a broken program from hanging the suite.
constexpr auto kHangGuard = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(20);

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

bool HoldsAt(const std::vector<uint8_t>& flash, const std::vector<uint8_t>& image, uint32_t at) {
    return flash.size() >= at + image.size() &&
           std::equal(image.begin(), image.end(), flash.begin() + at);
}

class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "korvalin_cli_XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

// Starts the program in folder with these parameters and extra environment entries; its output
// goes to a file there.
pid_t Spawn(const fs::path& program, const fs::path& folder,
            const std::vector<std::string>& parameters, const std::vector<std::string>& environment,
            const fs::path& output) {
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), parameters.begin(), parameters.end());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env(environment);
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST(AutowriteCommandLine, WritesTheSimulatedDeviceWithoutTheOperator) {
    const Folder folder;
    const fs::path dir = folder.Path();
    // A copy of the program, so that its settings file is written beside it in this folder.
    const fs::path program = dir / "korvalin";
    fs::copy_file(KORVALIN_PROGRAM, program);

    std::minstd_rand random(5);
    std::vector<uint8_t> payload(70000);
    for (auto& b : payload) {
        b = static_cast<uint8_t>(random());
    }
    std::fill_n(payload.begin() + 8192, 4096, uint8_t{0xFF});  // an all-0xFF sector inside
    const BuildResult container = BuildContainer("TAVI-2.19", "09.10.2012 18:02:35", payload);
    ASSERT_EQ(container.Fault, BuildFault::None);
    WriteAll(dir / "image.eraw", container.Bytes);
    // The device held something else before.
    WriteAll(dir / "device.bin", std::vector<uint8_t>(0x80000, 0x5A));
    std::ofstream(dir / "bench.ini") << "[device]\nserial = 00123\nlatency = none\n"
                                        "flash = device.bin\n";

    const pid_t pid =
        Spawn(program, dir, {"simulate", "autowrite", "nomessages", "image.eraw"},
              {"QT_QPA_PLATFORM=offscreen", "KORVALIN_SIM=" + (dir / "bench.ini").string()},
              dir / "output.txt");
    ASSERT_GT(pid, 0);
    // The completion of the job saves the device's flash; wait for the image to show in it.
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    bool written = false;
    int status = 0;
    bool exited = false;
    while (!written && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPoll);
        written = HoldsAt(ReadAll(dir / "device.bin"), payload, kFirstWritable);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
    }
    EXPECT_FALSE(exited) << "the program ended by itself";
    EXPECT_TRUE(written) << ReadAll(dir / "output.txt").size() << " bytes of output";
    if (!exited) {
        kill(pid, SIGTERM);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto flash = ReadAll(dir / "device.bin");
    ASSERT_EQ(flash.size(), 0x80000u);
    EXPECT_TRUE(HoldsAt(flash, payload, kFirstWritable));
    // Below the first writable sector nothing changed.
    EXPECT_EQ(flash[0], 0x5A);
    EXPECT_EQ(flash[kFirstWritable - 1], 0x5A);
}

}  // namespace
}  // namespace korvalin::test
