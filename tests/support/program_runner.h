// Starting a built program under test with its output captured in files, and waiting for it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace korvalin::test {

struct ToolRun {
    int ExitCode = -1;  // 128 + signal number when killed by a signal
    std::string Out;
    std::string Err;
};

// Where a program's stdout goes: the capture file, or an output that cannot be written.
enum class StdoutKind {
    Captured,    // a file read back as ToolRun::Out
    Full,        // /dev/full: every write fails with "no space"
    ClosedPipe,  // a pipe whose reader is gone before the program starts: EPIPE and SIGPIPE
    Closed,      // no descriptor 1 at all
};

struct ProgramSpec {
    std::string Program;
    std::vector<std::string> Args;
    // NAME=value over this process's environment; KORVALIN_LANG=ru unless named here
    std::vector<std::string> Environment;
    std::filesystem::path Scratch;  // stdout and stderr go to files here
    StdoutKind Stdout = StdoutKind::Captured;
};

// A started program. Its stdout and stderr can be read while it runs.
class RunningProgram {
  public:
    explicit RunningProgram(const ProgramSpec& spec);
    ~RunningProgram();  // kills the program if it was not waited for
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    std::string OutSoFar() const;
    // Polls the output until it holds text; false when the program ended first or guard passed.
    bool WaitForOut(const std::string& text, std::chrono::seconds guard);
    void Signal(int number) const;
    // Waits for the end; a program still running after guard (a hang, not a measure of speed) is
    // killed and reported as a failure of the test.
    ToolRun Finish(std::chrono::seconds guard);

  private:
    pid_t pid_ = -1;
    std::filesystem::path outPath_;
    std::filesystem::path errPath_;
    bool ended_ = false;
    int status_ = 0;
};

// This process's environment with the given entries in place of inherited ones of the same name,
// and KORVALIN_LANG=ru unless given.
std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& added);

// Starts the program and waits for its end.
ToolRun RunProgram(const ProgramSpec& spec);

}  // namespace korvalin::test
