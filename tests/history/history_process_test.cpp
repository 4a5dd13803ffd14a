// The history across processes: a job killed mid-way stays unfinished, and several processes
// writing at once lose no row.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "history/history_db.h"
#include "tests/history/history_fixture.h"

// POSIX leaves this declaration to the program; StartWriter passes it on so that the writer runs
// with the test's own environment.
extern char** environ;

namespace korvalin {
namespace {

// Starts the writer with args; its stdout is read through *out when out is not null.
pid_t StartWriter(const std::vector<std::string>& args, int* out) {
    std::vector<char*> argv;
    std::string program = KORVALIN_HISTORY_JOB_WRITER;
    argv.push_back(program.data());
    // posix_spawn takes char* arguments, so args is copied into strings that can be written. argv
    // points into program and copies, which must stay unchanged until the spawn.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::array<int, 2> pipeEnds{-1, -1};
    if (out != nullptr) {
        if (::pipe(pipeEnds.data()) != 0) {
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a writer that dies before printing ends the caller's
    // read with 0 instead of leaving it waiting.
    if (out != nullptr) {
        ::close(pipeEnds[1]);
        *out = pipeEnds[0];
    }
    return pid;
}

// Waits for the process and reaps it. A death by signal becomes 128 plus its number, so SIGKILL
// (9) gives 137, apart from the writer's own 0, 1 and 2.
int ExitStatus(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<HistoryRow> AllRows(const std::string& path) {
    std::string error;
    auto db = HistoryDb::Open(path, "t").Db;
    EXPECT_NE(db, nullptr);
    if (db == nullptr) {
        return {};
    }
    auto rows = db->Query({}, &error);
    EXPECT_TRUE(rows.has_value()) << error;
    return rows.value_or(std::vector<HistoryRow>{});
}

TEST(HistoryProcessTest, JobKilledMidWayLeavesAnUnfinishedRow) {
    test::ScratchFolder folder;
    const std::string path = folder.File("h.sqlite");
    int out = -1;
    const pid_t pid = StartWriter({path, "hang"}, &out);
    ASSERT_GT(pid, 0);
    std::array<char, 16> line{};
    const ssize_t got = ::read(out, line.data(), line.size() - 1);  // the row is written first
    ::close(out);
    ::kill(pid, SIGKILL);
    // The writer is killed and reaped before an ASSERT on its output can return, so no paused
    // process is left behind.
    EXPECT_EQ(ExitStatus(pid), 128 + SIGKILL);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(line.data()), "started\n");

    const std::vector<HistoryRow> rows = AllRows(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Start.Serial, "00123");
    EXPECT_FALSE(rows[0].End.has_value());
}

TEST(HistoryProcessTest, FourProcessesWritingAtOnceLoseNoRow) {
    constexpr int kProcesses = 4;
    constexpr int kJobsEach = 50;
    test::ScratchFolder folder;
    const std::string path = folder.File("h.sqlite");  // made by whichever process comes first
    std::vector<pid_t> writers;
    for (int n = 0; n < kProcesses; ++n) {
        writers.push_back(StartWriter({path, "jobs", std::to_string(kJobsEach)}, nullptr));
        ASSERT_GT(writers.back(), 0);
    }
    // All four are started before the first wait, so their writes can overlap. A writer exits with
    // 0 only if every job got its row and nothing was warned of.
    for (const pid_t pid : writers) {
        EXPECT_EQ(ExitStatus(pid), 0);
    }
    const std::vector<HistoryRow> rows = AllRows(path);
    EXPECT_EQ(rows.size(), static_cast<size_t>(kProcesses * kJobsEach));
    size_t finished = 0;
    for (const HistoryRow& row : rows) {
        finished += row.End.has_value() && row.End->Result == "written" ? 1u : 0u;
    }
    // 200 rows are expected above; counting ends apart from rows also catches a job whose start
    // was kept but whose finish was lost.
    EXPECT_EQ(finished, rows.size());
}

}  // namespace
}  // namespace korvalin
