// korvalin-cli's jobs in the job history, read back with SQLite apart from the program: a complete
// row for each job, refusal and failure, an unfinished row for a killed process, an interrupted
// one for a second signal, no row lost when several processes write at once, and a history that
// cannot be used warning once while the devices are written all the same.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>

#include "image/container.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/history_rows.h"
#include "tests/support/program_runner.h"

namespace korvalin::test {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// Also the value expected in image_length, which counts the payload and not the whole image file.
constexpr size_t kSmallImage = 6000;
// Ordering by id lets a test match rows[i] to the i-th job it ran; columns are then looked up by
// name, so their order does not matter.
constexpr const char* kAllRows = "SELECT * FROM jobs ORDER BY id";
// "Firmware history" in Russian. It is only a part of the warning, so tests search for it inside a
// line or message instead of comparing the whole text.
constexpr const char* kHistoryWarning = "История прошивок";

// Expects WriteBench to have put bench.ini into dir already. The run's scratch folder is always
// dir's "run", so a second program that runs at the same time needs another Scratch, as
// OneDeviceHasOneWriterAcrossPrograms sets.
ProgramSpec WriteSpec(const ScratchDir& dir, const std::string& history,
                      std::vector<std::string> args) {
    args.push_back("--simulate");
    return {KORVALIN_CLI,
            args,
            {"KORVALIN_SIM=" + dir.File("bench.ini"), "KORVALIN_HISTORY=" + history},
            dir.Path("run")};
}

// SHA-256 by OpenSSL's one-shot call, in lower-case hex.
std::string Sha256Of(const std::vector<uint8_t>& bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(bytes.data(), bytes.size(), digest.data());
    std::string hex;
    for (unsigned char byte : digest) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // High half first: the byte 0xA7 gives 'a' (0xA7 >> 4 = 10) and then '7'. The order
        // matters because the result is compared as text with payload_sha256.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// Reads the checksum from the image file with the project's own parser, so the test checks that
// the row carries the value stated in the image; it does not compute the checksum anew.
uint16_t StatedChecksumOf(const ScratchDir& dir, const std::string& name) {
    CurrentImage image;
    EXPECT_TRUE(ParseFirmwareImage(image, dir.Read(name)));
    return image.StatedChecksum;
}

std::string HostName() {
    // The array is zeroed and its last byte is held back from the call, so the name ends in a null
    // even if gethostname had to cut it short.
    std::array<char, 256> name{};
    ::gethostname(name.data(), name.size() - 1);
    return name.data();
}

// An SQL NULL and a column that is not in the row both read as "<NULL>", while an empty string
// stays empty; a misspelt column name therefore looks like NULL. The result refers into row or to
// the static text, so a row made on the spot may be used only within the same full expression.
const std::string& Field(const SqlRow& row, const std::string& column) {
    static const std::string kNull = "<NULL>";
    const auto found = row.find(column);
    return found == row.end() || !found->second ? kNull : *found->second;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
        return line.find(text) != std::string::npos;
    }));
}

// "2026-12-16T06:19:33.503Z": digits where the shape has 9, the rest as it stands.
bool IsUtcStamp(const std::string& text) {
    // Only the shape is checked, not the ranges: month 99 would pass, while a space in place of
    // the T fails at index 10. The equal lengths, tested first, keep both indexes in range.
    constexpr std::string_view kShape = "9999-99-99T99:99:99.999Z";
    if (text.size() != kShape.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == '9' ? !digit : text[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

// The counterpart of JsonLines for output meant for a person, where no line has to parse.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Checks the row against sources outside the history: the events the program printed, the image
// file, the host name and the flash file. Column by column, this is what a finished job must
// leave.
TEST(CliHistory, AWriteJobLeavesOneCompleteRow) {
    ScratchDir dir;
    std::vector<BenchDevice> devices = FourDevices();
    devices.resize(1);
    WriteBench(dir, devices);
    WriteImage(dir, "image.eraw", kSmallImage);
    const std::string history = dir.File("h.sqlite");

    const ToolRun run =
        RunProgram(WriteSpec(dir, history, {"write", dir.File("image.eraw"), "--json"}));

    ASSERT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    EXPECT_EQ(run.Out.find(kHistoryWarning), std::string::npos) << run.Out;
    const std::vector<json> lines = JsonLines(run.Out);
    // at(0) throws when the event is missing, which GoogleTest reports as a failure, where an
    // index would read past the end.
    const json identified = Events(lines, "identified").at(0);
    const json done = Events(lines, "done").at(0);
    std::string error;
    const std::vector<SqlRow> rows = SqlRows(history, kAllRows, &error);
    ASSERT_EQ(rows.size(), 1U) << error;
    const SqlRow& row = rows[0];
    EXPECT_TRUE(IsUtcStamp(Field(row, "started_at"))) << Field(row, "started_at");
    EXPECT_TRUE(IsUtcStamp(Field(row, "finished_at"))) << Field(row, "finished_at");
    // Comparing as text is enough: both stamps have the fixed width just checked, with the largest
    // unit first, so text order is time order.
    EXPECT_LE(Field(row, "started_at"), Field(row, "finished_at"));
    EXPECT_EQ(Field(row, "station"), HostName());
    EXPECT_FALSE(Field(row, "program_version").empty());
    EXPECT_EQ(Field(row, "source"), "cli");
    EXPECT_EQ(Field(row, "serial"), "00101");
    EXPECT_EQ(Field(row, "device_firmware"), identified["firmware"]);
    EXPECT_EQ(Field(row, "boot_loader"), identified["loader"]);
    // The row holds the id in decimal: the bench's 0x26013F37 has to appear as 637615927.
    EXPECT_EQ(Field(row, "part_id"), std::to_string(identified["part_id"].get<uint32_t>()));
    EXPECT_EQ(Field(row, "sector_map"), "SectorMap30");
    EXPECT_EQ(Field(row, "image_label"), "TAVI-2.19");
    // Empty, not NULL: Field would give "<NULL>" for a column that was never filled.
    EXPECT_EQ(Field(row, "image_date"), "");
    EXPECT_EQ(Field(row, "image_length"), std::to_string(kSmallImage));
    EXPECT_EQ(Field(row, "image_checksum"), std::to_string(StatedChecksumOf(dir, "image.eraw")));
    EXPECT_EQ(Field(row, "payload_sha256"), Sha256Of(ImagePayload(kSmallImage)));
    EXPECT_EQ(Field(row, "result"), "written");
    EXPECT_EQ(Field(row, "last_status"), "128");
    EXPECT_EQ(Field(row, "message"), done["message"]);
    EXPECT_GT(std::stoi(Field(row, "blocks_written")), 0);
    EXPECT_EQ(Field(row, "retries"), "0");
    EXPECT_GT(std::stod(Field(row, "seconds")), 0.0);
    EXPECT_EQ(Field(row, "slot"), "device-00101");  // the bench section's name
    EXPECT_TRUE(FlashHoldsImage(dir, devices[0], ImagePayload(kSmallImage)));
}

// --station-file gives a write's rows the station's name, operator and lot (the command line's
// operator and lot win), and history sync the station's own central database. Without it,
// KORVALIN_STATION names the station.
TEST(CliHistory, AStationFileNamesTheStationItsOperatorLotAndCentral) {
    // Three writes share one history: with the station file, with the file and an operator on the
    // command line, and without the file. The syncs come afterwards because they need those three
    // rows waiting.
    ScratchDir dir;
    std::vector<BenchDevice> devices = FourDevices();
    devices.resize(1);
    WriteBench(dir, devices);
    WriteImage(dir, "image.eraw", kSmallImage);
    const std::string history = dir.File("h.sqlite");
    // The remarks after ';' must not end up in the values, since the rows below expect exactly
    // "Bench 3" and "Ivanova". The central value has '=' signs of its own, which belong to it.
    const std::string station =
        dir.WriteText("station.ini",
                      "[station]\n"
                      "name = Bench 3       ; the window's title\n"
                      "operator = Ivanova   ; into every row\n"
                      "lot = 2026-118\n"
                      "central = host=" +
                          dir.File("no-server") + " connect_timeout=2  ; unreachable\n");
    // Does not use WriteSpec because KORVALIN_STATION is needed too. It is set for all three
    // writes, so the first two also show that the file's name wins over the environment's.
    const auto write = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"write", dir.File("image.eraw")});
        args.push_back("--simulate");
        return RunProgram({KORVALIN_CLI,
                           args,
                           {"KORVALIN_SIM=" + dir.File("bench.ini"), "KORVALIN_HISTORY=" + history,
                            "KORVALIN_STATION=Line 2"},
                           dir.Path("run")});
    };
    ASSERT_EQ(write({"--station-file", station}).ExitCode, 0);
    ASSERT_EQ(write({"--station-file", station, "--operator", "Petrova"}).ExitCode, 0);
    ASSERT_EQ(write({}).ExitCode, 0);

    std::string error;
    const std::vector<SqlRow> rows = SqlRows(history, kAllRows, &error);
    ASSERT_EQ(rows.size(), 3U) << error;
    // Station, operator and lot in the order of the writes. The second changes only the operator
    // and keeps the file's lot; the third has the environment's station and leaves the other two
    // empty, not NULL.
    const std::vector<std::vector<std::string>> expected = {
        {"Bench 3", "Ivanova", "2026-118"}, {"Bench 3", "Petrova", "2026-118"}, {"Line 2", "", ""}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((std::vector<std::string>{Field(rows[i], "station"), Field(rows[i], "operator"),
                                            Field(rows[i], "lot")}),
                  expected[i]);
    }

    // The station's central database is tried: it cannot be reached (8), where without the file
    // none is configured (2).
    const auto sync = [&](std::vector<std::string> args) {
        // The history is the only variable passed here, so a central database can come from the
        // station file alone.
        args.insert(args.begin(), {"history", "sync"});
        return RunProgram({KORVALIN_CLI, args, {"KORVALIN_HISTORY=" + history}, dir.Path("run")});
    };
    const ToolRun synced = sync({"--station-file", station});
    EXPECT_EQ(synced.ExitCode, 8) << synced.Err;
    EXPECT_NE(synced.Out.find("3"), std::string::npos) << synced.Out;  // rows that wait
    EXPECT_EQ(sync({}).ExitCode, 2);
    // A station file that cannot be read is named, and nothing is written.
    const ToolRun missing = write({"--station-file", dir.File("none.ini")});
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_NE(missing.Err.find(dir.File("none.ini")), std::string::npos) << missing.Err;
    // Still the three rows from before: the write that could not read its station file added none.
    EXPECT_EQ(SqlRows(history, kAllRows).size(), 3U);
}

// Each way a device's turn can end in a write, and the row it leaves.
TEST(CliHistory, RefusalsAndFailuresAreRowsWithTheirMessage) {
    // One row of the table per outcome. A refusal carries its text under "reason" in a refused
    // event, the other outcomes under "message" in a done event, so both names are part of the
    // case.
    struct Case {
        const char* Name;
        std::string Label;   // of the image
        std::string Faults;  // of the device
        const char* Result;
        const char* LastStatus;
        const char* Event;  // whose message the row holds
        const char* MessageKey;
    };
    // The refused image differs from the written one only in its label, OTHR against the TAVI of
    // the device's boot loader, and no status is recorded for it (0). In the last case the status
    // set by the fault script, 133, has to come back as last_status.
    const Case cases[] = {
        {"written", "TAVI-2.19", "", "written", "128", "done", "message"},
        {"refused by the family rule", "OTHR-2.19", "", "refused", "0", "refused", "reason"},
        {"failed at a block", "TAVI-2.19", "write#3:status=133", "failed", "133", "done",
         "message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case gives it an empty history and untouched flash, so exactly one
        // row can be expected.
        ScratchDir dir;
        std::vector<BenchDevice> devices = FourDevices();
        devices.resize(1);
        devices[0].Faults = c.Faults;
        WriteBench(dir, devices);
        WriteImage(dir, "image.eraw", kSmallImage, c.Label);
        const std::string history = dir.File("h.sqlite");

        const ToolRun run =
            RunProgram(WriteSpec(dir, history, {"write", dir.File("image.eraw"), "--json"}));

        const std::vector<json> events = Events(JsonLines(run.Out), c.Event);
        // An ASSERT that fails here leaves the whole test, so the cases after it do not run; the
        // trace names the one that failed.
        ASSERT_EQ(events.size(), 1U) << run.Out << run.Err;
        const std::vector<SqlRow> rows = SqlRows(history, kAllRows);
        ASSERT_EQ(rows.size(), 1U) << run.Out;
        EXPECT_EQ(Field(rows[0], "result"), c.Result);
        EXPECT_EQ(Field(rows[0], "last_status"), c.LastStatus);
        EXPECT_EQ(Field(rows[0], "message"), events[0][c.MessageKey]);
        EXPECT_EQ(Field(rows[0], "image_label"), c.Label);
        // A refused job is closed as well: only a job cut off from outside may keep finished_at
        // NULL.
        EXPECT_NE(Field(rows[0], "finished_at"), "<NULL>");
    }
}

// A job long enough to be cut short: realistic reply times and a 64 KB image, under --wait.
struct LongJob {
    // The order of the members matters. History is built from Dir, so Dir must come first; and as
    // members are destroyed in reverse, Program goes before the folder it works in.
    ScratchDir Dir;
    std::string History = Dir.File("h.sqlite");
    std::unique_ptr<RunningProgram> Program;

    // The bench and the image must be in the folder before the program starts, which is why
    // Program is made here and not in its initialiser. Under --wait the program stays after the
    // job, so a test has to signal it before Finish can return.
    LongJob() {
        std::vector<BenchDevice> devices = FourDevices();
        devices.resize(1);
        devices[0].Latency = "realistic";
        WriteBench(Dir, devices);
        WriteImage(Dir, "image.eraw", 0x10000);
        Program = std::make_unique<RunningProgram>(
            WriteSpec(Dir, History, {"write", Dir.File("image.eraw"), "--wait", "--json"}));
    }
    // The job is under way: its first row is in the file by then.
    bool WaitForProgress() { return Program->WaitForOut("\"progress\"", seconds(30)); }
};

// SIGKILL cannot be caught, so the program gets no chance to complete its row. What is found
// afterwards must have been stored while the job was still running.
TEST(CliHistory, AProcessKilledMidJobLeavesAnUnfinishedRow) {
    LongJob job;
    ASSERT_TRUE(job.WaitForProgress()) << job.Program->OutSoFar();
    job.Program->Signal(SIGKILL);
    const ToolRun run = job.Program->Finish(seconds(30));
    // 128 plus the signal's number, the shell's convention: 128 + 9 = 137.
    EXPECT_EQ(run.ExitCode, 128 + SIGKILL);

    const std::vector<SqlRow> rows = SqlRows(job.History, kAllRows);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(Field(rows[0], "serial"), "00101");
    // The image's hash is there although the job never ended, so an unfinished row still tells
    // what was being written to which device.
    EXPECT_EQ(Field(rows[0], "payload_sha256"), Sha256Of(ImagePayload(0x10000)));
    EXPECT_EQ(Field(rows[0], "finished_at"), "<NULL>");
    EXPECT_EQ(Field(rows[0], "result"), "<NULL>");
}

// Another process holds the history when the job ends: the job is not held up (its done comes
// while the file is still held) and its end is written once the file is free, while the station
// runs on; no warning, no unfinished row.
TEST(CliHistory, AJobsEndWaitsForABusyFileAndIsWrittenWhenItIsFree) {
    LongJob job;
    ASSERT_TRUE(job.WaitForProgress()) << job.Program->OutSoFar();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(job.History.c_str(), &holder), SQLITE_OK);
    // The program may be writing to the history at this moment; the holder then waits up to 5 s
    // for the lock instead of failing at once.
    sqlite3_busy_timeout(holder, 5000);
    // IMMEDIATE takes the write lock straight away, where a plain BEGIN would take none before its
    // first statement. Readers are not shut out, so SqlRows can look at the row while the lock is
    // held.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(job.Program->WaitForOut("\"done\"", seconds(60))) << job.Program->OutSoFar();
    // The done event is already out but the row is still open: this shows that the job did not
    // wait for the history.
    EXPECT_EQ(Field(SqlRows(job.History, kAllRows).at(0), "finished_at"), "<NULL>");
    // Nothing was changed in this transaction, so the commit only gives up the lock.
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    const auto guard = std::chrono::steady_clock::now() + seconds(10);
    // Ends when the row is complete or after 10 s; the check after the loop tells which. SIGTERM
    // is sent only after that, so the row must have been completed by the running program and not
    // by its shutdown.
    while (Field(SqlRows(job.History, kAllRows).at(0), "result") != "written" &&
           std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Field(SqlRows(job.History, kAllRows).at(0), "result"), "written");
    job.Program->Signal(SIGTERM);
    const ToolRun run = job.Program->Finish(seconds(30));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out.find(kHistoryWarning), std::string::npos) << run.Out;
    EXPECT_EQ(Field(SqlRows(job.History, kAllRows).at(0), "message"),
              Events(JsonLines(run.Out), "done").at(0)["message"]);
}

// Two programs on one simulated device: the second is refused as a second opener of a real bridge
// is, and says why; the first writes the whole image. Only the first has a row.
TEST(CliHistory, OneDeviceHasOneWriterAcrossPrograms) {
    LongJob job;
    ASSERT_TRUE(job.WaitForProgress()) << job.Program->OutSoFar();

    // Both commands must run while the first program still has the device, hence the long job and
    // the wait for its progress.
    for (const char* command : {"write", "identify"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command};
        if (std::string(command) == "write") {
            args.push_back(job.Dir.File("image.eraw"));
        }
        args.push_back("--json");
        ProgramSpec second = WriteSpec(job.Dir, job.History, args);
        // The first program is still using the folder "run", so each later one gets its own.
        second.Scratch = job.Dir.Path(std::string("second-") + command);
        const ToolRun refused = RunProgram(second);
        // Both commands end with the same code; only for write is a done event with the reason
        // required as well.
        EXPECT_EQ(refused.ExitCode, 4) << refused.Out << refused.Err;
        const std::vector<json> done = Events(JsonLines(refused.Out), "done");
        if (std::string(command) == "write") {
            ASSERT_EQ(done.size(), 1U) << refused.Out;
            EXPECT_EQ(done[0]["ok"], false);
            // In English: "00101 is busy: another program has already opened it".
            EXPECT_NE(done[0]["message"].get<std::string>().find(
                          "00101 занят: его уже открыла другая программа"),
                      std::string::npos)
                << done[0];
        }
    }

    ASSERT_TRUE(job.Program->WaitForOut("\"done\"", seconds(60))) << job.Program->OutSoFar();
    job.Program->Signal(SIGTERM);
    const ToolRun run = job.Program->Finish(seconds(30));
    EXPECT_EQ(Events(JsonLines(run.Out), "done").at(0)["ok"], true) << run.Out;
    // LongJob does not keep its device list. A new one serves as well, because only the serial,
    // first address and old byte are needed, and LongJob changed just the latency.
    std::vector<BenchDevice> devices = FourDevices();
    EXPECT_TRUE(FlashHoldsImage(job.Dir, devices[0], ImagePayload(0x10000)));
    const std::vector<SqlRow> rows = SqlRows(job.History, kAllRows);
    // The refused write used the same history, so a row of its own would make this two.
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(Field(rows[0], "result"), "written");
}

// One SIGTERM lets the running job finish, a second one cuts it short. Either way the program
// itself completes the row and prints a done event with the same message, unlike after SIGKILL.
TEST(CliHistory, SignalsEndTheRowAsWrittenOrInterrupted) {
    struct Case {
        int Signals;
        const char* Result;
    };
    int wholeJobBlocks = 0;
    // The order is needed: the first case stores the block count of a whole job, and the second is
    // compared with it.
    for (const Case c : {Case{1, "written"}, Case{2, "interrupted"}}) {
        SCOPED_TRACE(c.Result);
        LongJob job;
        ASSERT_TRUE(job.WaitForProgress()) << job.Program->OutSoFar();
        for (int i = 0; i < c.Signals; ++i) {
            job.Program->Signal(SIGTERM);
            // Waits until the program has reported each signal before sending the next. Equal
            // signals that are pending together merge into one, so two sent in a row could count
            // as a single one.
            ASSERT_TRUE(job.Program->WaitForOut("\"count\":" + std::to_string(i + 1), seconds(30)));
        }
        const ToolRun run = job.Program->Finish(seconds(60));
        const std::vector<json> done = Events(JsonLines(run.Out), "done");
        ASSERT_EQ(done.size(), 1U) << run.Out;

        const std::vector<SqlRow> rows = SqlRows(job.History, kAllRows);
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(Field(rows[0], "result"), c.Result);
        EXPECT_EQ(Field(rows[0], "message"), done[0]["message"]);
        EXPECT_NE(Field(rows[0], "finished_at"), "<NULL>");
        // The interrupted job says how far it got: fewer blocks than the whole job.
        const int blocks = std::stoi(Field(rows[0], "blocks_written"));
        if (c.Signals == 1) {
            wholeJobBlocks = blocks;
        } else {
            EXPECT_LT(blocks, wholeJobBlocks);
        }
    }
}

// stdout full, its reader gone or not there at all: the job runs to its end and is recorded, and
// the exit code says the output was lost.
TEST(CliHistory, LostOutputNeverStopsAJob) {
    struct Case {
        const char* Name;
        StdoutKind Stdout;
        bool Json;
    };
    // Each kind of lost stdout is tried with JSON lines; a full and a broken one also with the
    // text for a person, in case the two outputs handle errors differently.
    const Case cases[] = {
        {"full", StdoutKind::Full, true},
        {"full, for a person", StdoutKind::Full, false},
        {"reader gone", StdoutKind::ClosedPipe, true},
        {"reader gone, for a person", StdoutKind::ClosedPipe, false},
        {"closed", StdoutKind::Closed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        std::vector<BenchDevice> devices = FourDevices();
        devices.resize(1);
        WriteBench(dir, devices);
        WriteImage(dir, "image.eraw", kSmallImage);
        const std::string history = dir.File("h.sqlite");
        std::vector<std::string> args = {"write", dir.File("image.eraw")};
        if (c.Json) {
            args.push_back("--json");
        }
        ProgramSpec spec = WriteSpec(dir, history, args);
        spec.Stdout = c.Stdout;

        const ToolRun run = RunProgram(spec);

        // The code differs from 0 although the device was written: a caller that reads stdout
        // learns that it did not get everything, while the row and the flash show the job was
        // done.
        EXPECT_EQ(run.ExitCode, 7) << run.Err;
        // In English: "standard output not written". It is looked for on stderr, the stream still
        // left to carry it.
        EXPECT_NE(run.Err.find("стандартный вывод не записан"), std::string::npos) << run.Err;
        const std::vector<SqlRow> rows = SqlRows(history, kAllRows);
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(Field(rows[0], "result"), "written");
        EXPECT_NE(Field(rows[0], "finished_at"), "<NULL>");
        EXPECT_TRUE(FlashHoldsImage(dir, devices[0], ImagePayload(kSmallImage)));
    }
}

// Four programs at once, each writing its own four devices at once, five times over: every job has
// its complete row.
TEST(CliHistory, FourProgramsAtOnceLoseNoRow) {
    // 4 programs with 4 devices over 5 rounds make 80 rows: 16 serials with 5 rows each.
    constexpr int kPrograms = 4;
    constexpr int kRounds = 5;
    ScratchDir shared;
    const std::string history = shared.File("h.sqlite");
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    for (int p = 0; p < kPrograms; ++p) {
        dirs.push_back(std::make_unique<ScratchDir>());
        std::vector<BenchDevice> devices = FourDevices();
        for (BenchDevice& device : devices) {
            // Program 1 turns 00101 into 100101 and program 2 into 200101. Without this, the count
            // per serial at the end would mix the programs' jobs.
            device.Serial = std::to_string(p + 1) + device.Serial;  // unique across programs
        }
        WriteBench(*dirs.back(), devices);
        WriteImage(*dirs.back(), "image.eraw", kSmallImage);
    }
    // Each program has its own bench folder but all share one history. All four are started before
    // the first is waited for, so they compete for the file; the next round begins only when all
    // have ended.
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<RunningProgram>> programs;
        for (const auto& dir : dirs) {
            programs.push_back(std::make_unique<RunningProgram>(
                WriteSpec(*dir, history, {"write", dir->File("image.eraw"), "--all", "--json"})));
        }
        for (auto& program : programs) {
            const ToolRun run = program->Finish(seconds(120));
            EXPECT_EQ(run.ExitCode, 0) << run.Err << run.Out;
            EXPECT_EQ(run.Out.find(kHistoryWarning), std::string::npos) << run.Out;
        }
    }

    const std::vector<SqlRow> rows = SqlRows(history, kAllRows);
    // The total alone could hide a lost row behind a doubled one, so the rows are also counted for
    // each serial below.
    EXPECT_EQ(rows.size(), static_cast<size_t>(kPrograms * 4 * kRounds));
    std::map<std::string, int> perSerial;
    for (const SqlRow& row : rows) {
        EXPECT_EQ(Field(row, "result"), "written");
        ++perSerial[Field(row, "serial")];
    }
    EXPECT_EQ(perSerial.size(), static_cast<size_t>(kPrograms * 4));
    for (const auto& [serial, count] : perSerial) {
        EXPECT_EQ(count, kRounds) << serial;
    }
}

// The folder the history would go in cannot take a file: as root (who writes past permissions)
// sysfs's kernel folder, which refuses root too; else a folder made read-only.
std::string UnwritableHistory(const ScratchDir& dir) {
    // Root is not held back by a folder's mode bits, so the read-only folder would not make the
    // history fail there.
    if (::geteuid() == 0) {
        return "/sys/kernel/korvalin-history.sqlite";
    }
    std::filesystem::create_directory(dir.Path("locked"));
    // Replaces the whole mode: the owner can still list and enter the folder but cannot create a
    // file in it.
    std::filesystem::permissions(dir.Path("locked"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
    return dir.File("locked/h.sqlite");
}

TEST(CliHistory, AnUnusableHistoryWarnsOnceAndTheDevicesAreWritten) {
    struct Case {
        const char* Name;
        bool Corrupt;  // else unwritable
        bool Json;
    };
    const Case cases[] = {
        {"unwritable, human", false, false},
        {"unwritable, json", false, true},
        {"corrupt, human", true, false},
        {"corrupt, json", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        std::vector<BenchDevice> devices = FourDevices();
        // With two devices, a warning given for each job would show up as two.
        devices.resize(2);  // two jobs, still one warning
        WriteBench(dir, devices);
        WriteImage(dir, "image.eraw", kSmallImage);
        const std::string history = c.Corrupt ? dir.File("h.sqlite") : UnwritableHistory(dir);
        if (c.Corrupt) {
            // 4096 bytes of 'x' lack the header that every SQLite file starts with, so the file
            // exists and can be read but is no database.
            dir.WriteText("h.sqlite", std::string(4096, 'x'));
        }
        std::vector<std::string> args{"write", dir.File("image.eraw"), "--all"};
        if (c.Json) {
            args.push_back("--json");
        }

        const ToolRun run = RunProgram(WriteSpec(dir, history, args));

        // A history that cannot be used does not count as a failure of the run: the code stays 0
        // and both devices hold the image.
        EXPECT_EQ(run.ExitCode, 0) << run.Err << run.Out;
        for (const BenchDevice& device : devices) {
            EXPECT_TRUE(FlashHoldsImage(dir, device, ImagePayload(kSmallImage)));
        }
        if (c.Json) {
            // With --json the warning is an event on stdout and stderr stays empty; otherwise it
            // is a line on stderr and must not appear on stdout. Other warnings may be present, so
            // only those with the history's text are counted.
            std::vector<std::string> warnings;
            for (const json& event : Events(JsonLines(run.Out), "warning")) {
                // The warning concerns the whole run, so it must not name a device.
                EXPECT_FALSE(event.contains("serial")) << event;
                warnings.push_back(event["message"]);
            }
            EXPECT_EQ(CountContaining(warnings, kHistoryWarning), 1U) << run.Out;
            EXPECT_EQ(run.Err, "");
        } else {
            EXPECT_EQ(CountContaining(Lines(run.Err), kHistoryWarning), 1U) << run.Err;
            EXPECT_EQ(CountContaining(Lines(run.Out), kHistoryWarning), 0U) << run.Out;
        }
        if (c.Corrupt) {
            // Moved aside, and a fresh file holds both jobs.
            size_t aside = 0;
            // Looks for the prefix only, as the rest of the name is left to the program. Exactly
            // one such file means the second job went into the fresh history and did not move it
            // aside again.
            for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
                aside +=
                    entry.path().filename().string().starts_with("h.sqlite.corrupt-") ? 1U : 0U;
            }
            EXPECT_EQ(aside, 1U);
            EXPECT_EQ(SqlRows(history, kAllRows).size(), devices.size());
        }
    }
}

}  // namespace
}  // namespace korvalin::test
