// The real program ended by SIGTERM or SIGINT in each state it can be in: a message box at start
// (a refused bench file, an image on the command line that is missing), a message box at exit,
// the identification of a silent device, the identification's box of a device in its application,
// a flashing job under way, the box of a job's outcome. Each time it ends within the bound with
// exit code 0 and its settings written; a job under way is finished first.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "image/container_builder.h"
#include "tests/support/scratch_dir.h"

namespace korvalin::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// From the signal to the program's end, for a program that has no job to finish.
constexpr milliseconds kSignalBound{1000};
// A job under way is finished before the window closes: the small image takes about a second on
// the simulated bench; the bound adds that to the signal's.
constexpr milliseconds kJobBound{3000};
// How long a program may take to reach the state under test; a guard, not a measure.
constexpr milliseconds kStateGuard{20000};
// A box has no outside sign: the program is given this long to show it.
constexpr milliseconds kBoxSettle{700};
// A program that never ends is killed after this.
constexpr milliseconds kExitGuard{20000};

// The LPC1768's first writable address, where the image lands in the flash file.
constexpr uint32_t kFirstWritableAddress = 0xA000;

std::vector<uint8_t> SmallImage() {
    std::vector<uint8_t> image(20000);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return image;
}

// Starts the copy of the program in dir on the simulated bench described by bench.ini there,
// tracing its conversation; its settings file is the one beside it.
pid_t StartProgram(const ScratchDir& dir, std::vector<std::string> words) {
    const std::string program = dir.File("korvalin");
    std::filesystem::copy_file(KORVALIN_PROGRAM, program);
    dir.WriteText("alsa.conf", "pcm.!default { type null }\n");
    std::vector<std::string> settings = {"QT_QPA_PLATFORM=offscreen",
                                         "HOME=" + dir.Path().string(),
                                         "XDG_CONFIG_HOME=" + dir.File("config"),
                                         "XDG_RUNTIME_DIR=" + dir.Path().string(),
                                         "ALSA_CONFIG_PATH=" + dir.File("alsa.conf"),
                                         "KORVALIN_SIM=" + dir.File("bench.ini"),
                                         "KORVALIN_TRACE=" + dir.File("trace.txt")};
    std::vector<char*> environment;
    for (std::string& setting : settings) {
        environment.push_back(setting.data());
    }
    environment.push_back(nullptr);
    words.insert(words.begin(), program);
    std::vector<char*> arguments;
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execve(program.c_str(), arguments.data(), environment.data());
        _exit(127);
    }
    return child;
}

// True while the child has not ended; its status is left to be collected.
bool Running(pid_t child) {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// Kills the child if a failed check leaves it running.
class ChildGuard {
  public:
    explicit ChildGuard(pid_t child) : child_(child) {}
    ~ChildGuard() {
        if (child_ > 0 && Running(child_)) {
            kill(child_, SIGKILL);
            int status = 0;
            waitpid(child_, &status, 0);
        }
    }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;

  private:
    pid_t child_;
};

// Waits until ready() or the program's end; true when ready() came first.
bool WaitForState(pid_t child, const std::function<bool()>& ready) {
    const auto giveUp = Clock::now() + kStateGuard;
    while (Clock::now() < giveUp && Running(child)) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
}

struct Ending {
    int Status = -1;
    milliseconds Took{0};
};

// Sends the signal and waits for the end; a program that does not end is killed.
Ending Terminate(pid_t child, int signalNumber) {
    const auto sent = Clock::now();
    kill(child, signalNumber);
    Ending ending;
    while (waitpid(child, &ending.Status, WNOHANG) == 0) {
        if (Clock::now() - sent > kExitGuard) {
            kill(child, SIGKILL);
            waitpid(child, &ending.Status, 0);
            break;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    ending.Took = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
    return ending;
}

struct SignalCase {
    const char* Name;
    int Signal;
    std::function<void(const ScratchDir&)> Prepare;
    std::vector<std::string> Words;
    // True once the program is in the state; null: it is given kBoxSettle.
    std::function<bool(const ScratchDir&)> Reached;
    milliseconds Bound;
    // What must hold after the end besides the settings; null: nothing more.
    std::function<void(const ScratchDir&)> Check;
    // What the settings file holds once written at the end; null: it cannot be written.
    const char* SettingsWritten = "LastFile=";
};

bool TraceHas(const ScratchDir& dir, const std::string& text) {
    return dir.ReadText("trace.txt").find(text) != std::string::npos;
}

void WriteImage(const ScratchDir& dir) {
    const BuildResult container = BuildContainer("TAVI-2.19", "09.10.2012 18:02:35", SmallImage());
    ASSERT_EQ(container.Fault, BuildFault::None);
    dir.WriteText("image.eraw", std::string(container.Bytes.begin(), container.Bytes.end()));
}

// The reply of a device's application to the boot-loader start, as the trace shows its bytes.
constexpr const char* kStartedReply = "53 54 41 52 54 45 44";  // "STARTED"

// A box that follows a state has no outside sign: it is given its time once the state is there.
bool BoxSettled() {
    std::this_thread::sleep_for(kBoxSettle);
    return true;
}

bool FlashHoldsTheImage(const ScratchDir& dir) {
    const std::string flash = dir.ReadText("bench-1.bin");
    const std::vector<uint8_t> image = SmallImage();
    return flash.size() >= kFirstWritableAddress + image.size() &&
           std::equal(image.begin(), image.end(), flash.begin() + kFirstWritableAddress,
                      [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

// The whole image in the flash file, as the job wrote it before the window closed.
void ExpectTheImageWritten(const ScratchDir& dir) {
    EXPECT_TRUE(FlashHoldsTheImage(dir)) << "the job was not finished before the window closed";
}

TEST(ProgramSignals, ASignalEndsTheProgramInEveryStateWithExitCodeZero) {
    const SignalCase cases[] = {
        {"a box at start: the bench file is refused",
         SIGTERM,
         [](const ScratchDir& dir) { dir.WriteText("bench.ini", "[bench-1]\nlocked = maybe\n"); },
         {"simulate"},
         nullptr,
         kSignalBound,
         nullptr,
         // Refused before the window exists: there are no settings of this run to write.
         nullptr},
        {"a box at start: the image named on the command line is missing",
         SIGTERM,
         [](const ScratchDir& dir) {
             dir.WriteText("bench.ini", "");
             dir.WriteText("Korvalin.ini", "[COMMON]\nMainForm=50\n");
         },
         {"simulate", "imgae.eraw"},
         nullptr,
         kSignalBound,
         nullptr,
         // The unusable image is not the last file; the half position is written whole.
         "MainForm=0,0"},
        {"a box at exit: the settings file cannot be written",
         SIGINT,
         [](const ScratchDir& dir) {
             dir.WriteText("bench.ini", "");
             std::filesystem::create_directory(dir.File("Korvalin.ini"));
         },
         {"simulate"},
         nullptr,
         kSignalBound,
         nullptr,
         nullptr},
        {"identification of a device that stays silent",
         SIGTERM,
         [](const ScratchDir& dir) {
             dir.WriteText("bench.ini", "[bench-1]\nmode = application\nfaults = start:noreply\n");
         },
         {"simulate"},
         [](const ScratchDir& dir) { return TraceHas(dir, " open "); },
         kSignalBound,
         nullptr},
        {"the identification's box: a device in its application",
         SIGINT,
         [](const ScratchDir& dir) {
             dir.WriteText("bench.ini", "[bench-1]\nmode = application\n");
         },
         {"simulate"},
         // The reply "STARTED", then the box has its time to open.
         [](const ScratchDir& dir) { return TraceHas(dir, kStartedReply) && BoxSettled(); },
         kSignalBound,
         nullptr},
        {"a job under way: it is finished, then the window closes",
         SIGTERM,
         [](const ScratchDir& dir) {
             WriteImage(dir);
             dir.WriteText("bench.ini", "[bench-1]\nflash = bench-1.bin\n");
         },
         {"simulate", "autowrite", "nomessages", "image.eraw"},
         // A block write on its way: 526 bytes, code 7.
         [](const ScratchDir& dir) { return TraceHas(dir, "-> 0e 02 0e 00 07 00"); },
         kJobBound,
         ExpectTheImageWritten},
        {"the box of a job's outcome",
         SIGTERM,
         [](const ScratchDir& dir) {
             WriteImage(dir);
             dir.WriteText("bench.ini", "[bench-1]\nflash = bench-1.bin\n");
         },
         {"simulate", "autowrite", "image.eraw"},
         [](const ScratchDir& dir) { return FlashHoldsTheImage(dir) && BoxSettled(); },
         kSignalBound,
         ExpectTheImageWritten},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        ASSERT_FALSE(dir.Path().string().empty());
        c.Prepare(dir);
        // The program's own word for the image: relative to its folder.
        std::vector<std::string> words = c.Words;
        for (std::string& word : words) {
            if (word == "image.eraw") {
                word = dir.File(word);
            }
        }
        const pid_t child = StartProgram(dir, words);
        ASSERT_GT(child, 0);
        const ChildGuard guard(child);
        if (c.Reached) {
            EXPECT_TRUE(WaitForState(child, [&] { return c.Reached(dir); }))
                << "the program did not reach the state";
        } else {
            std::this_thread::sleep_for(kBoxSettle);
        }
        ASSERT_TRUE(Running(child)) << "the program ended before the signal";

        const Ending ending = Terminate(child, c.Signal);

        // Every state is tried, also after one has failed.
        EXPECT_TRUE(WIFEXITED(ending.Status)) << "status " << ending.Status;
        EXPECT_EQ(WIFEXITED(ending.Status) ? WEXITSTATUS(ending.Status) : -1, 0);
        EXPECT_LE(ending.Took.count(), c.Bound.count());
        if (c.SettingsWritten != nullptr) {
            EXPECT_NE(dir.ReadText("Korvalin.ini").find(c.SettingsWritten), std::string::npos)
                << "the settings were not written";
        }
        if (c.Check) {
            c.Check(dir);
        }
    }
}

}  // namespace
}  // namespace korvalin::test
