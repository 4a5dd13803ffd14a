// The real program, started without the simulated bench: it finds an emulated ftdi_sio device,
// identifies it and writes the image named on its command line, then ends on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "image/container_builder.h"
#include "tests/bridge/fake_ftdi_bench.h"
#include "tests/flash/sim_far_end.h"
#include "tests/support/scratch_dir.h"

extern char** environ;

namespace korvalin::test {
namespace {

constexpr uint32_t kFirstWritableAddress =
    0xA000;  // of the LPC1768's map: sectors 0 to 9 are the loader's
// Guards against a program that never gets there, not measures of its speed.
constexpr auto kWriteGuard = std::chrono::seconds(60);
constexpr auto kExitGuard = std::chrono::seconds(20);

std::vector<uint8_t> RandomImage() {
    std::minstd_rand random(29);
    std::vector<uint8_t> image(24000);
    for (auto& b : image) {
        b = static_cast<uint8_t>(random());
    }
    std::fill_n(image.begin() + 9000, 5000, uint8_t{0xFF});
    return image;
}

std::vector<uint8_t> OldFlash() {
    std::minstd_rand random(5);
    std::vector<uint8_t> flash(kFlashSize);
    for (auto& b : flash) {
        b = static_cast<uint8_t>(random());
    }
    return flash;
}

// Starts the program with the test's environment (the fake devices' preload and directory come
// with it) and the given overrides.
pid_t StartProgram(const ScratchDir& dir, const std::string& imagePath) {
    const std::string program = dir.File("korvalin");
    std::filesystem::copy_file(KORVALIN_PROGRAM, program);
    // ALSA's own configuration scans every sound card's node; under the fake /dev each failed open
    // costs the preload library a slot of a small table, and the job's tones would run it out.
    // A configuration of its own with a silent default device does no scan.
    const std::string alsaConfig = dir.File("alsa.conf");
    std::ofstream(alsaConfig) << "pcm.!default { type null }\n";
    std::vector<std::string> settings = {"ALSA_CONFIG_PATH=" + alsaConfig,
                                         "QT_QPA_PLATFORM=offscreen", "HOME=" + dir.Path().string(),
                                         "XDG_CONFIG_HOME=" + dir.File("config"),
                                         "XDG_RUNTIME_DIR=" + dir.Path().string()};
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('=') + 1);
        if (name != "QT_QPA_PLATFORM=" && name != "HOME=" && name != "XDG_CONFIG_HOME=" &&
            name != "XDG_RUNTIME_DIR=" && name != "ALSA_CONFIG_PATH=") {
            environment.push_back(*variable);
        }
    }
    for (std::string& setting : settings) {
        environment.push_back(setting.data());
    }
    environment.push_back(nullptr);
    std::string autowrite = "autowrite";
    std::string nomessages = "nomessages";
    std::string image = imagePath;
    char* const arguments[] = {const_cast<char*>(program.c_str()), autowrite.data(),
                               nomessages.data(), image.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        execve(program.c_str(), arguments, environment.data());
        _exit(127);
    }
    return child;
}

// Waits for the program's end within the guard; kills it when it does not end.
int WaitForExit(pid_t child) {
    const auto giveUp = std::chrono::steady_clock::now() + kExitGuard;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the program did not end after SIGTERM";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

TEST(ProgramOverTty, FindsIdentifiesAndWritesTheEmulatedDevice) {
    ScratchDir dir;
    ASSERT_FALSE(dir.Path().string().empty());
    const std::vector<uint8_t> image = RandomImage();
    const BuildResult container = BuildContainer("TAVI-2.19", "09.10.2012 18:02:35", image);
    ASSERT_EQ(container.Fault, BuildFault::None);
    const std::string imagePath = dir.File("image.eraw");
    {
        std::ofstream out(imagePath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(container.Bytes.data()),
                  static_cast<std::streamsize>(container.Bytes.size()));
        ASSERT_TRUE(out.good());
    }

    testing::FakeFtdiBench bench;
    const testing::FakeTty tty = bench.AddFtdi(1, 0, "Velmorant", "00123");
    SimDeviceConfig config;
    config.PartId = 0x26013F37;
    config.Latency = SimLatency::None;
    SimFarEnd device(bench, tty, config);
    device.LoadFlash(OldFlash());
    device.Start();

    const pid_t child = StartProgram(dir, imagePath);
    ASSERT_GT(child, 0);
    // The job closes the tty once it has ended; the image in the flash alone could still be
    // followed by the job's last steps.
    const auto giveUp = std::chrono::steady_clock::now() + kWriteGuard;
    bool written = false;
    while (!written && std::chrono::steady_clock::now() < giveUp) {
        written = device.FlashHolds(image, kFirstWritableAddress) && device.ToolClosedTheTty();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGTERM);
    const int status = WaitForExit(child);
    device.Stop();

    EXPECT_TRUE(device.ToolSpoke()) << "the program never talked to the device";
    EXPECT_TRUE(written) << "the device's flash did not come to hold the image";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(device.FlashHolds(image, kFirstWritableAddress));
}

}  // namespace
}  // namespace korvalin::test
