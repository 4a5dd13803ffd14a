// Spawning a program under test with its output captured in files.
#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

// Runs a program under test as a child process and collects its output and exit code. The
// constructor prepares arguments, environment and descriptors and spawns the child; the other
// methods follow it by polling waitpid and rereading the output files. They share ended_ and
// status_: once the child is reaped, ended_ is true, its result stays in status_, and the pid must
// not be signalled or waited for again. RunProgram goes through the whole course in one call.
extern char** environ;

namespace korvalin::test {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);

// A file that cannot be opened reads as empty text.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The pointers hold only while strings is left unchanged; the closing null marks the end of the
// list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// NAME of "NAME=value".
std::string_view VariableName(std::string_view entry) {
    // Without a '=', find gives npos and the whole entry is the name.
    return entry.substr(0, entry.find('='));
}

}  // namespace

std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& added) {
    // The texts tests compare are Russian, the source language, whatever the machine's locale;
    // a test that wants another language names it.
    std::vector<std::string> given = {"KORVALIN_LANG=ru"};
    given.insert(given.end(), added.begin(), added.end());
    // A program reads the first entry of a name, so an inherited one would hide the test's.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name = VariableName(*entry);
        if (std::none_of(given.begin(), given.end(),
                         [name](const std::string& g) { return VariableName(g) == name; })) {
            entries.emplace_back(*entry);
        }
    }
    // Of two given entries of one name, the later wins.
    for (size_t i = 0; i < given.size(); ++i) {
        // An entry stays only if no later one has its name. With KORVALIN_LANG=en added, given
        // holds ru and then en: ru is dropped here, en is kept.
        const std::string_view name = VariableName(given[i]);
        if (std::none_of(given.begin() + static_cast<std::ptrdiff_t>(i) + 1, given.end(),
                         [name](const std::string& g) { return VariableName(g) == name; })) {
            entries.push_back(given[i]);
        }
    }
    return entries;
}

// If the spawn fails, pid_ stays -1 and Started() is false; Finish() then reports it in Err.
RunningProgram::RunningProgram(const ProgramSpec& spec)
    : outPath_(spec.Scratch / "program.out"), errPath_(spec.Scratch / "program.err") {
    std::filesystem::create_directories(spec.Scratch);
    std::vector<std::string> argvStrings = {spec.Program};
    argvStrings.insert(argvStrings.end(), spec.Args.begin(), spec.Args.end());
    std::vector<std::string> envStrings = ProgramEnvironment(spec.Environment);
    std::vector<char*> argv = Pointers(argvStrings);
    std::vector<char*> envp = Pointers(envStrings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeEnds[2] = {-1, -1};
    switch (spec.Stdout) {
        case StdoutKind::Captured:
            posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case StdoutKind::Full:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case StdoutKind::ClosedPipe:
            // The reader is closed before the program starts, so that its first write fails.
            if (pipe2(pipeEnds, O_CLOEXEC) == 0) {
                close(pipeEnds[0]);
                // The copy on descriptor 1 does not inherit O_CLOEXEC, so it survives the exec
                // while the original pipe ends close.
                posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
            }
            break;
        case StdoutKind::Closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    // The path is used as given, without a search of PATH. argv and envp point into the local
    // vectors above, which live until the call has returned.
    if (posix_spawn(&pid, spec.Program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy; this process's write end is no longer needed.
    if (pipeEnds[1] != -1) {
        close(pipeEnds[1]);
    }
}

// The wait after the kill reaps the child, so no zombie is left behind.
RunningProgram::~RunningProgram() {
    if (Started() && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
}

std::string RunningProgram::OutSoFar() const {
    return ReadWhole(outPath_);
}

bool RunningProgram::WaitForOut(const std::string& text, std::chrono::seconds guard) {
    const auto giveUp = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (OutSoFar().find(text) != std::string::npos) {
            return true;
        }
        // Reaping the child here stores its status for a later Finish().
        if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
            // The program may have written text between the last read and its end, so the file is
            // read once more.
            return OutSoFar().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return false;
}

void RunningProgram::Signal(int number) const {
    // After reaping, the pid may belong to another process, so nothing is sent.
    if (Started() && !ended_) {
        kill(pid_, number);
    }
}

ToolRun RunningProgram::Finish(std::chrono::seconds guard) {
    ToolRun run;
    if (!Started()) {
        run.Err = "cannot start the program";
        return run;
    }
    const auto giveUp = std::chrono::steady_clock::now() + guard;
    // Skipped when WaitForOut() already reaped the child; status_ then holds the result.
    while (!ended_) {
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
        } else if (std::chrono::steady_clock::now() > giveUp) {
            // ADD_FAILURE does not leave the function, so the child is still killed and its output
            // returned.
            ADD_FAILURE() << "the program did not end";
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            ended_ = true;
        } else {
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
    run.ExitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    run.Out = ReadWhole(outPath_);
    run.Err = ReadWhole(errPath_);
    return run;
}

ToolRun RunProgram(const ProgramSpec& spec) {
    RunningProgram program(spec);
    return program.Finish(std::chrono::seconds(60));
}

}  // namespace korvalin::test
