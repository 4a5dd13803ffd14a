// korvalin-cli write --all --wait on a simulated bench whose file is edited while it runs: each
// plug (the plugged key turned from no to yes) is written once, a device whose firmware was
// running comes up in its boot loader when replugged and is written then, and a malformed edit is
// warned about once and changes nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/support/program_runner.h"

namespace korvalin::test {
namespace {

using nlohmann::json;
using std::chrono::seconds;

constexpr size_t kSmallImage = 6000;  // two 4 KB sectors on every map
// Only a guard against a hang: each wait ends when the awaited event has been printed.
constexpr seconds kGuard{30};
constexpr auto kPoll = std::chrono::milliseconds(10);

// The bench file's text with plugged = no in the sections of these serials.
std::string Unplugged(std::string text, const std::vector<std::string>& serials) {
    for (const std::string& serial : serials) {
        const std::string header = "[device-" + serial + "]\n";
        const auto at = text.find(header);
        EXPECT_NE(at, std::string::npos) << header;
        text.insert(at + header.size(), "plugged = no\n");
    }
    return text;
}

// The done events printed so far for serial, from whole lines only.
std::vector<json> DoneFor(const std::string& out, const std::string& serial) {
    std::vector<json> done;
    for (const json& event : Events(JsonLines(out.substr(0, out.rfind('\n') + 1)), "done")) {
        if (event["serial"] == serial) {
            done.push_back(event);
        }
    }
    return done;
}

bool WaitUntil(const std::function<bool()>& happened) {
    const auto giveUp = std::chrono::steady_clock::now() + kGuard;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (happened()) {
            return true;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

bool WaitForDone(RunningProgram& program, const std::string& serial, size_t count) {
    return WaitUntil([&] { return DoneFor(program.OutSoFar(), serial).size() >= count; });
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(CliBenchFollow, EachPlugInTheBenchFileIsWrittenOnce) {
    ScratchDir dir;
    std::vector<BenchDevice> devices = FourDevices();
    devices.resize(3);
    devices[1].Mode = "application";  // told to start its loader, then written after a replug
    const std::string& rewritten = devices[0].Serial;
    const std::string& started = devices[1].Serial;
    const std::string& marker = devices[2].Serial;  // shows that the run has seen an edit
    const std::string bench = WriteBench(dir, devices);
    const std::string all = dir.ReadText("bench.ini");
    dir.WriteText("bench.ini", Unplugged(all, {marker}));
    const std::string image = WriteImage(dir, "image.eraw", kSmallImage);

    RunningProgram program({KORVALIN_CLI,
                            {"write", image, "--all", "--wait", "--json", "--simulate"},
                            {"KORVALIN_SIM=" + bench, "KORVALIN_HISTORY=" + dir.File("h.sqlite")},
                            dir.Path("run")});
    ASSERT_TRUE(WaitForDone(program, rewritten, 1)) << program.OutSoFar();
    ASSERT_TRUE(program.WaitForOut("\"loader_started\":true", kGuard)) << program.OutSoFar();

    // A malformed edit: warned about on stderr (the runner's file of it), the bench left alone.
    const std::string warning = "plugged: plugged must be 'yes' or 'no'; the bench stays as it was";
    dir.WriteText("bench.ini", Unplugged(all, {marker}) + "[added]\nserial = 1\nplugged = maybe\n");
    ASSERT_TRUE(WaitUntil(
        [&] { return dir.ReadText("run/program.err").find(warning) != std::string::npos; }));

    // Both unplugged, the marker plugged: rewritten in place.
    dir.WriteText("bench.ini", Unplugged(all, {rewritten, started}));
    ASSERT_TRUE(WaitForDone(program, marker, 1)) << program.OutSoFar();

    // Both plugged again, the marker unplugged: replaced by a rename, as editors save.
    dir.WriteText("bench.ini.new", Unplugged(all, {marker}));
    std::filesystem::rename(dir.Path("bench.ini.new"), bench);
    ASSERT_TRUE(WaitForDone(program, rewritten, 2)) << program.OutSoFar();
    ASSERT_TRUE(WaitForDone(program, started, 1)) << program.OutSoFar();

    program.Signal(SIGTERM);
    const ToolRun run = program.Finish(kGuard);
    EXPECT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    EXPECT_EQ(Occurrences(run.Err, warning), 1u) << run.Err;
    // Done events: the first device plugged twice, the started one written after its replug only,
    // the marker plugged once.
    const std::vector<size_t> expected = {2, 1, 1};
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(devices[i].Serial);
        const std::vector<json> done = DoneFor(run.Out, devices[i].Serial);
        EXPECT_EQ(done.size(), expected[i]) << run.Out;
        for (const json& event : done) {
            EXPECT_EQ(event["ok"], true) << event;
        }
        EXPECT_TRUE(FlashHoldsImage(dir, devices[i], ImagePayload(kSmallImage)));
    }
}

}  // namespace
}  // namespace korvalin::test
