// korvalin-cli as a test executive runs it, on the simulated bench: several devices at once,
// failures that stay with their device, each exit code, interruption by signals, and the trace.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "tests/cli/cli_fixtures.h"
#include "tests/support/program_runner.h"

namespace korvalin::test {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// 6000 bytes fill one 4096-byte sector and 1904 bytes of the next, so a job crosses a sector
// boundary and still stays short.
constexpr size_t kSmallImage = 6000;  // two 4 KB sectors on every map

// Builds one run of the program on the given bench file. The arguments come by value, so the
// caller's list is left alone. Runs made with the same scratch folder share one history file, and
// a test may still edit the returned spec before running it.
ProgramSpec CliSpec(const ScratchDir& dir, const std::string& bench,
                    std::vector<std::string> args) {
    // Appended last on purpose: the history test removes this switch again by popping the last
    // argument.
    args.push_back("--simulate");
    // The jobs' history goes to the test's folder, not beside the program.
    return {KORVALIN_CLI,
            args,
            {"KORVALIN_SIM=" + bench, "KORVALIN_HISTORY=" + dir.File("history.sqlite")},
            dir.Path("run")};
}

// Indexes the done events by serial, so that a test can look up each device's outcome whatever
// order the devices finished in. A repeated serial fails the test, and the later event replaces
// the earlier one. A device with no done event only makes the map smaller, so callers compare its
// size with the number of devices.
std::map<std::string, json> DoneBySerial(const std::vector<json>& lines) {
    std::map<std::string, json> done;
    for (const json& event : Events(lines, "done")) {
        // Checked before the assignment below, which would itself create the entry and make the
        // count 1.
        EXPECT_EQ(done.count(event["serial"]), 0U) << "a second done for " << event["serial"];
        done[event["serial"]] = event;
    }
    return done;
}

TEST(CliProgram, WritesFourDevicesOnDifferentMapsAtOnce) {
    ScratchDir dir;
    const std::vector<BenchDevice> devices = FourDevices();
    const std::string bench = WriteBench(dir, devices);
    const std::string image = WriteImage(dir, "image.eraw", kSmallImage);

    // With four devices attached, write needs --all; without a choice it ends with exit code 2, as
    // the exit code test shows.
    const ToolRun run = RunProgram(CliSpec(dir, bench, {"write", image, "--all", "--json"}));

    EXPECT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    const std::vector<json> lines = JsonLines(run.Out);
    for (const json& line : lines) {
        EXPECT_TRUE(line["time"].is_string()) << line;
    }
    const std::map<std::string, json> done = DoneBySerial(lines);
    // Fatal, because done.at in the loop below throws for a serial that has no done event.
    ASSERT_EQ(done.size(), devices.size()) << run.Out;
    std::map<std::string, std::string> maps;
    std::map<std::string, std::string> reasons;
    // The map and the reason for choosing it are announced in the identified event, not in done,
    // so they are collected separately and matched up by serial.
    for (const json& identified : Events(lines, "identified")) {
        maps[identified["serial"]] = identified["sector_map"];
        reasons[identified["serial"]] = identified["sector_map_reason"];
    }
    for (const BenchDevice& device : devices) {
        SCOPED_TRACE(device.Serial);
        const json& event = done.at(device.Serial);
        EXPECT_EQ(event["ok"], true);
        // The status alone does not prove success: the failing-device test expects the same 128
        // together with an unplug message. Hence ok and the message are checked as well.
        EXPECT_EQ(event["status"], 128);
        EXPECT_EQ(event["message"], "Прошивка завершена успешно");
        EXPECT_EQ(maps[device.Serial], device.MapName);
        // A bench device whose part id is "0" must report that its map was chosen without a part
        // id; the others must report the part id as the reason.
        EXPECT_EQ(reasons[device.Serial], device.PartId == "0" ? "suffix_no_part_id" : "part_id");
        EXPECT_TRUE(FlashHoldsImage(dir, device, ImagePayload(kSmallImage)));
    }
    const std::vector<json> summary = Events(lines, "summary");
    ASSERT_EQ(summary.size(), 1U);
    EXPECT_EQ(summary[0]["written"].size(), 4U);
    EXPECT_EQ(summary[0]["exit_code"], 0);
    // The summary closes the stream: a reader may stop at it, so no event of a device may come
    // after it.
    EXPECT_EQ(lines.back()["event"], "summary");
}

// KORVALIN_TRACE records every device's exchanges, each line tagged with the device's serial, so
// that the links of several devices can be told apart in one file.
TEST(CliProgram, TheTraceRecordsEachDevicesExchangesUnderItsSerial) {
    ScratchDir dir;
    const std::vector<BenchDevice> devices = FourDevices();
    const std::string bench = WriteBench(dir, devices);
    const std::string image = WriteImage(dir, "image.eraw", kSmallImage);
    ProgramSpec spec = CliSpec(dir, bench, {"write", image, "--all", "--json"});
    // Added to the variables CliSpec has already set, so the bench and the history file stay in
    // force.
    spec.Environment.push_back("KORVALIN_TRACE=" + dir.File("trace.txt"));

    const ToolRun run = RunProgram(spec);

    EXPECT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    std::ifstream trace(dir.File("trace.txt"));
    std::map<std::string, int> sentBySerial;
    for (std::string line; std::getline(trace, line);) {
        // A line carries its serial as " [00101] " followed by the direction. The search starts at
        // the space, so the serial begins two characters later: with open at 5 and close at 12 it
        // is the 12 - 5 - 2 = 5 characters from position 7.
        const size_t open = line.find(" [");
        const size_t close = line.find("] ", open);
        // Both positions must be real before they are used in arithmetic: npos + 2 would wrap
        // round to 1 and compare the wrong part of the line.
        ASSERT_NE(open, std::string::npos) << line;
        ASSERT_NE(close, std::string::npos) << line;
        // Only lines with the "-> " direction are counted. The position is within the line even
        // when nothing follows the tag, since "] " was found there in full.
        if (line.compare(close + 2, 3, "-> ") == 0) {
            ++sentBySerial[line.substr(open + 2, close - open - 2)];
        }
    }
    for (const BenchDevice& device : devices) {
        // Indexing creates a zero for a serial that the trace never mentions, so a missing device
        // fails this check instead of throwing.
        EXPECT_GT(sentBySerial[device.Serial], 0) << device.Serial;
    }
}

// Each device's events name its slot, the bench port it sits in; so do list's lines and the
// history's rows.
TEST(CliProgram, EveryEventThatNamesADeviceCarriesItsSlot) {
    ScratchDir dir;
    std::vector<BenchDevice> devices = FourDevices();
    devices[0].Port = "A1";
    devices[1].Port = "1-1.4";
    devices[2].Port = "0x2141";
    // Makes one of the four jobs fail, which is why the write below must end with exit code 4 and
    // the summary must have a failed entry.
    devices[2].Faults = "write#1:status=133";  // a failure names its slot too
    // devices[3] without a port: its section's name
    const std::map<std::string, std::string> slots = {
        {"00101", "A1"}, {"00202", "1-1.4"}, {"00303", "0x2141"}, {"00404", "device-00404"}};
    const std::string bench = WriteBench(dir, devices);
    const std::string image = WriteImage(dir, "image.eraw", kSmallImage);

    const ToolRun list = RunProgram(CliSpec(dir, bench, {"list", "--json"}));
    ASSERT_EQ(list.ExitCode, 0) << list.Err << list.Out;
    const std::vector<json> listed = Events(JsonLines(list.Out), "device");
    ASSERT_EQ(listed.size(), devices.size()) << list.Out;
    for (const json& device : listed) {
        // slots.at throws on a serial that is not in the table, so an unexpected device fails the
        // test too.
        EXPECT_EQ(device["slot"], slots.at(device["serial"])) << device;
    }
    const ToolRun human = RunProgram(CliSpec(dir, bench, {"list"}));
    // The plain listing is matched with its exact spacing and line end: two spaces between the
    // columns and nothing after the last one.
    EXPECT_NE(human.Out.find("00202  1-1.4  ------\n"), std::string::npos) << human.Out;

    const ToolRun write = RunProgram(CliSpec(dir, bench, {"write", image, "--all", "--json"}));
    EXPECT_EQ(write.ExitCode, 4) << write.Err << write.Out;
    size_t named = 0;
    for (const json& line : JsonLines(write.Out)) {
        if (line["event"] == "summary") {
            // The summary has no serial of its own; its devices are nested in two arrays. With one
            // device failing, both arrays have entries, so both are checked.
            for (const char* outcome : {"written", "failed"}) {
                for (const json& device : line[outcome]) {
                    EXPECT_EQ(device["slot"], slots.at(device["serial"])) << device;
                    ++named;
                }
            }
        } else if (line.contains("serial")) {
            EXPECT_EQ(line["slot"], slots.at(line["serial"])) << line;
            ++named;
        }
    }
    // A floor of 16, not an exact number, since progress may come many times for a device. It
    // keeps the loop above from passing when hardly any line names a device.
    EXPECT_GE(named, 4U * 4U);  // device, identified, progress and done, and the summary

    ProgramSpec historySpec = CliSpec(dir, bench, {"history", "--json"});
    // Works because CliSpec puts the switch last. The environment still names the history file
    // that the write above filled.
    historySpec.Args.pop_back();  // history takes no --simulate
    const ToolRun history = RunProgram(historySpec);
    ASSERT_EQ(history.ExitCode, 0) << history.Err;
    const std::vector<json> rows = JsonLines(history.Out);
    // One row for each job of the single write, the failed one included; the two list runs must
    // add none.
    ASSERT_EQ(rows.size(), devices.size()) << history.Out;
    for (const json& row : rows) {
        EXPECT_EQ(row["slot"], slots.at(row["serial"])) << row;
    }
}

const std::string kLoaderSilent =
    "Загрузчик не ответил: прибор не опознан, карта секторов не выбрана. Отключите прибор и "
    "подключите заново.";

// Gives the second of four devices a fault and leaves the other three as they are. Every case must
// end with exit code 4, one done event per device, the expected message for the faulty one and a
// complete image in the others.
TEST(CliProgram, AFailingDeviceFailsAloneWithItsMessage) {
    struct Case {
        const char* Name;
        std::string Faults;
        std::string Mode;
        std::string Protected;
        std::string Message;
        // Zero has a second use here: it tells the loop that no job was started, so the device's
        // flash must be unchanged.
        int Status;
        bool Unplugged = false;  // a warning event says so, once
    };
    const Case cases[] = {
        {"refused block", "write#3:status=133", "loader", "", "Ошибка 133 при прошивке", 133},
        // The done event names the cause, not the exchange that failed for want of a device.
        {"unplugged mid-job", "write#5:unplug", "loader", "", "Устройство отключено", 128, true},
        {"unplugged at its first erase", "erase#1:noreply,unplug", "loader", "",
         "Устройство отключено", 128, true},
        // Identified only after a replug: no job runs.
        {"firmware running", "", "application", "", "Отключите прибор и подключите заново.", 0},
        // A question never answered chooses no map: no job, nothing written.
        {"boot loader silent to its version", "loader:noreply", "loader", "", kLoaderSilent, 0},
        {"boot loader's version lost", "loader:lostreply", "loader", "", kLoaderSilent, 0},
        {"boot loader silent to the part code", "partid:noreply", "loader", "", kLoaderSilent, 0},
        {"part code lost", "partid:lostreply", "loader", "", kLoaderSilent, 0},
        // Gone while identified, or before its job opened it: said as an unplug is.
        {"unplugged after its firmware version", "firmware#1:unplug", "loader", "",
         "Устройство отключено", 0, true},
        {"unplugged after its loader version", "loader:unplug", "loader", "",
         "Устройство отключено", 0, true},
        {"unplugged at its firmware-version question", "firmware#1:noreply,unplug", "loader", "",
         "Устройство отключено", 0, true},
        {"unplugged after its part code", "partid:unplug", "loader", "", "Устройство отключено", 0,
         true},
        // The walk ends, but the image is not whole.
        {"protected sector", "", "loader", "11",
         "Образ записан не полностью: защищённые сектора 11 не записаны", 131},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, so that flash files and history from one case cannot satisfy
        // the checks of the next.
        ScratchDir dir;
        std::vector<BenchDevice> devices = FourDevices();
        devices[1].Faults = c.Faults;
        devices[1].Mode = c.Mode;
        devices[1].Protected = c.Protected;
        const std::string bench = WriteBench(dir, devices);
        const std::string image = WriteImage(dir, "image.eraw", kSmallImage);

        const ToolRun run = RunProgram(CliSpec(dir, bench, {"write", image, "--all", "--json"}));

        EXPECT_EQ(run.ExitCode, 4) << run.Err << run.Out;
        const std::vector<json> warnings = Events(JsonLines(run.Out), "warning");
        // Fatal, as warnings[0] is read next. The exact size also catches an unplug that is
        // reported twice and a warning in a case that should have none.
        ASSERT_EQ(warnings.size(), c.Unplugged ? 1U : 0U) << run.Out;
        if (c.Unplugged) {
            EXPECT_EQ(warnings[0]["serial"], devices[1].Serial);
            EXPECT_EQ(warnings[0]["message"], "Устройство отключено");
        }
        const std::map<std::string, json> done = DoneBySerial(JsonLines(run.Out));
        ASSERT_EQ(done.size(), devices.size()) << run.Out;
        for (const BenchDevice& device : devices) {
            SCOPED_TRACE(device.Serial);
            const bool failing = device.Serial == devices[1].Serial;
            EXPECT_EQ(done.at(device.Serial)["ok"], !failing);
            if (failing) {
                EXPECT_EQ(done.at(device.Serial)["message"], c.Message);
                EXPECT_EQ(done.at(device.Serial)["status"], c.Status);
                if (c.Status == 0) {  // no job ran: the flash is as it was
                    const std::vector<uint8_t> flash = dir.Read("flash-" + device.Serial + ".bin");
                    // The flash starts out filled with OldByte, so a count equal to its size means
                    // that not one byte was erased or written.
                    EXPECT_EQ(std::count(flash.begin(), flash.end(), device.OldByte),
                              static_cast<std::ptrdiff_t>(flash.size()));
                }
            } else {
                EXPECT_TRUE(FlashHoldsImage(dir, device, ImagePayload(kSmallImage)));
            }
        }
    }
}

TEST(CliProgram, EachExitCodeHasItsCase) {
    ScratchDir dir;
    std::vector<BenchDevice> two = FourDevices();
    // Two devices are the fewest that make a write without --serial or --all ambiguous.
    two.resize(2);
    const std::string bench = WriteBench(dir, two);
    const std::string image = WriteImage(dir, "image.eraw", kSmallImage);
    // A well-formed image of another family: it gets past the image checks and is refused only
    // when compared with the device, hence exit code 1 and not 5.
    const std::string otherFamily = WriteImage(dir, "zelt.eraw", kSmallImage, "ZELT-9.13");
    std::vector<uint8_t> broken = dir.Read("image.eraw");
    // Flipping all eight bits changes the byte whatever its value was.
    broken[20] ^= 0xFF;  // the checksum no longer matches
    const std::string bad = dir.Write("broken.eraw", broken);

    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        int Code;
        // An empty text is found at position 0 of any output, so the cases that leave it empty
        // demand nothing of stderr.
        std::string Said;  // on stderr
    };
    const Case cases[] = {
        {"listed", {"list"}, 0, ""},
        {"identified", {"identify", "--all"}, 0, ""},
        {"written", {"write", image, "--serial", "101"}, 0, ""},
        {"refused by the family rule", {"write", otherFamily, "--serial", "00101"}, 1, ""},
        {"several without a choice", {"write", image}, 2, "--serial"},
        {"unknown switch", {"write", image, "--bogus"}, 2, "--bogus"},
        {"serial not attached", {"write", image, "--serial", "999"}, 3, "999"},
        {"invalid image", {"write", bad, "--all"}, 5, "Не корректный файл прошивки"},
        {"missing image",
         {"write", dir.Path("none.eraw").string(), "--all"},
         5,
         "Не корректный файл прошивки"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ToolRun run = RunProgram(CliSpec(dir, bench, c.Args));
        EXPECT_EQ(run.ExitCode, c.Code) << run.Err << run.Out;
        EXPECT_NE(run.Err.find(c.Said), std::string::npos) << run.Err;
        // Output to a file: plain lines, no terminal control codes.
        EXPECT_EQ(run.Out.find('\x1b'), std::string::npos) << run.Out;
    }

    const std::string malformed = dir.WriteText("malformed.ini", "[device]\nlocked = maybe\n");
    // The bad value stands on the second line of the file, and the message must say so. A
    // malformed bench file shares exit code 2 with the usage errors above.
    const ToolRun run = RunProgram(CliSpec(dir, malformed, {"list"}));
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("line 2"), std::string::npos) << run.Err;
}

TEST(CliProgram, TheOperatorTextsOfARefusalAndAFailureReachTheSummary) {
    ScratchDir dir;
    std::vector<BenchDevice> devices = FourDevices();
    devices.resize(2);
    devices[0].Faults = "erase:status=138";
    const std::string bench = WriteBench(dir, devices);
    const std::string image = WriteImage(dir, "image.eraw", kSmallImage);

    // Run without --json, so the checks below are on the text an operator reads. Their spacing and
    // line ends are part of what is matched.
    const ToolRun run = RunProgram(CliSpec(dir, bench, {"write", image, "--all"}));

    EXPECT_EQ(run.ExitCode, 4) << run.Err;
    EXPECT_NE(run.Out.find("итог: прошито 1, с ошибкой 1\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("  00101  ошибка  Прибор заблокирован\n"), std::string::npos);
    EXPECT_NE(run.Out.find("  00202  прошит  Прошивка завершена успешно\n"), std::string::npos);
}

// A job long enough to be interrupted: realistic reply times and a 64 KB image.
struct SignalledRun {
    ToolRun Run;
    std::vector<json> Lines;
};

// Starts a write on one device, sends SIGTERM the given number of times and returns the finished
// run with its parsed events. The first signal waits for a progress event, so it lands inside a
// running job and not before it.
SignalledRun WriteAndSignal(const ScratchDir& dir, int signals) {
    std::vector<BenchDevice> devices = FourDevices();
    devices.resize(1);
    devices[0].Latency = "realistic";
    const std::string bench = WriteBench(dir, devices);
    const std::string image = WriteImage(dir, "image.eraw", 0x10000);
    // With --wait the program goes on looking for devices after the job, so it is the signal that
    // brings the run to its end.
    RunningProgram program(CliSpec(dir, bench, {"write", image, "--wait", "--json"}));
    EXPECT_TRUE(program.WaitForOut("\"progress\"", seconds(30))) << program.OutSoFar();
    for (int i = 0; i < signals; ++i) {
        program.Signal(SIGTERM);
        // Each signal must be acknowledged, first with count 1 and then with count 2, before the
        // next is sent. Standard signals do not queue: a second SIGTERM sent while the first is
        // still pending would merge with it.
        EXPECT_TRUE(program.WaitForOut("\"count\":" + std::to_string(i + 1), seconds(30)));
    }
    // The lines are parsed afterwards from the stored output, because the complete output exists
    // only once the program has ended.
    SignalledRun result{program.Finish(seconds(60)), {}};
    result.Lines = JsonLines(result.Run.Out);
    return result;
}

TEST(CliProgram, AFirstSigtermLetsTheJobFinishAndExitsWithZero) {
    ScratchDir dir;
    const SignalledRun run = WriteAndSignal(dir, 1);
    EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err;
    const std::vector<json> done = Events(run.Lines, "done");
    ASSERT_EQ(done.size(), 1U) << run.Run.Out;
    EXPECT_EQ(done[0]["ok"], true);
    // FourDevices is called afresh just to describe the device; its first entry is the one
    // WriteAndSignal wrote to in this folder.
    EXPECT_TRUE(FlashHoldsImage(dir, FourDevices()[0], ImagePayload(0x10000)));
}

TEST(CliProgram, ASecondSigtermEndsTheJobAtOnceAndExitsWith130) {
    ScratchDir dir;
    const SignalledRun run = WriteAndSignal(dir, 2);
    EXPECT_EQ(run.Run.ExitCode, 130) << run.Run.Err;
    const std::vector<json> done = Events(run.Lines, "done");
    // A job that is cut off still reports its end exactly once, so a reader of the events is not
    // left with an open job.
    ASSERT_EQ(done.size(), 1U) << run.Run.Out;
    EXPECT_EQ(done[0]["ok"], false);
    // The summary must come even after the second signal and carry the same code as the process.
    // at(0) throws if it is missing, which fails the test.
    EXPECT_EQ(Events(run.Lines, "summary").at(0)["exit_code"], 130);
}

}  // namespace
}  // namespace korvalin::test
