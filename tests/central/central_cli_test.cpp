// korvalin-cli and the central database, as processes: eight stations in station mode uploading
// the jobs of their replugged devices, a station killed between the server's commit and its own
// mark, sync against a server that cannot be reached or used, init-central run twice, and
// --central queries across stations.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "central/central_schema.h"
#include "tests/central/central_support.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/support/program_runner.h"

namespace korvalin::test {
namespace {

// What init-central says of a database brought to this program's schema.
const std::string kInitDone =
    "центральная база готова, версия схемы " + std::to_string(CentralSchemaVersion()) + "\n";
// A schema one version newer than this program's.
const std::string kNewerVersion =
    "UPDATE korvalin_schema SET version = " + std::to_string(CentralSchemaVersion() + 1);

using nlohmann::json;
using std::chrono::seconds;

constexpr size_t kSmallImage = 6000;
constexpr int kStations = 8;
// Each plug round plugs one pair of a station's four devices in and the other pair out: 8
// stations x 2 devices x 13 rounds = 208 jobs.
constexpr size_t kPlugRounds = 13;
// Guards against a hang only: every wait ends on the awaited event. The stations' whole run gets
// more, for the sanitizers' slower builds.
constexpr auto kGuard = seconds(120);
constexpr auto kStationsGuard = seconds(400);
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr const char* kUnreachable = "Центральная база недоступна, записи ждут на станции";

// One station: its bench of four devices, its image and its history file.
struct Station {
    std::string Name;
    std::unique_ptr<ScratchDir> Dir = std::make_unique<ScratchDir>();
    std::string History() const { return Dir->File("history.sqlite"); }
};

Station MakeStation(const std::string& name) {
    Station station{name};
    WriteBench(*station.Dir, FourDevices());
    WriteImage(*station.Dir, "image.eraw", kSmallImage);
    return station;
}

// The program's stdout and stderr go to a folder of their own, away from the watched bench file.
ProgramSpec Cli(const Station& station, const std::string& central, std::vector<std::string> args,
                std::vector<std::string> environment = {}) {
    environment.insert(
        environment.end(),
        {"KORVALIN_SIM=" + station.Dir->File("bench.ini"), "KORVALIN_HISTORY=" + station.History(),
         "KORVALIN_STATION=" + station.Name, "KORVALIN_CENTRAL=" + central});
    return {KORVALIN_CLI, std::move(args), std::move(environment), station.Dir->Path("run")};
}

std::vector<std::string> WriteAll(const Station& station, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"write", station.Dir->File("image.eraw"), "--all",
                                     "--simulate", "--json"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

size_t Count(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// The two pairs of a station's devices that take turns on its bench.
const std::vector<std::string> kPairs[] = {{"00101", "00202"}, {"00303", "00404"}};

// The bench file's text with one pair plugged in and the other unplugged.
std::string BenchWithPair(std::string text, size_t pair) {
    for (const std::string& serial : kPairs[1 - pair]) {
        const std::string header = "[device-" + serial + "]\n";
        const auto at = text.find(header);
        EXPECT_NE(at, std::string::npos) << header;
        text.insert(at + header.size(), "plugged = no\n");
    }
    return text;
}

// The device and done events a running station has printed, read as they come: the whole lines
// added since the last look (progress lines passed over unparsed).
class EventFeed {
  public:
    explicit EventFeed(std::filesystem::path out) : out_(std::move(out)) {}

    void Read() {
        std::ifstream file(out_, std::ios::binary);
        file.seekg(offset_);
        const std::string added((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        offset_ += static_cast<std::streamoff>(added.size());
        partial_ += added;
        for (size_t end = partial_.find('\n'); end != std::string::npos;
             end = partial_.find('\n')) {
            const std::string line = partial_.substr(0, end);
            partial_.erase(0, end + 1);
            if (line.find("\"event\":\"progress\"") == std::string::npos) {
                const json event = json::parse(line, nullptr, false);
                EXPECT_TRUE(event.is_object()) << line;
                if (!event.is_object()) {
                    continue;
                }
                ++counts_[{event.value("event", ""), event.value("serial", "")}];
            }
        }
    }
    size_t Count(const std::string& event, const std::string& serial) const {
        const auto found = counts_.find({event, serial});
        return found == counts_.end() ? 0 : found->second;
    }

  private:
    std::filesystem::path out_;
    std::streamoff offset_ = 0;
    std::string partial_;
    std::map<std::pair<std::string, std::string>, size_t> counts_;
};

// A station in station mode whose bench the test replugs round after round.
struct PluggedStation {
    Station Bench;
    std::string AllPlugged;  // the bench file's text with every device plugged in
    std::unique_ptr<RunningProgram> Program;
    std::unique_ptr<EventFeed> Feed;
    size_t Round = 0;                     // round r has pair r % 2 plugged in
    std::map<std::string, size_t> Plugs;  // plugs of each serial so far
    bool Interrupted = false;

    const std::vector<std::string>& Pair() const { return kPairs[Round % 2]; }
    bool PairSeen(const std::string& event) const {
        return std::all_of(Pair().begin(), Pair().end(), [&](const std::string& serial) {
            return Feed->Count(event, serial) >= Plugs.at(serial);
        });
    }
    void PlugPair() {
        for (const std::string& serial : Pair()) {
            ++Plugs[serial];
        }
    }
};

// Polls until the condition holds; false after the guard.
template <typename Condition>
bool WaitUntil(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + kGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// A station with the first pair plugged in, not yet running.
PluggedStation MakePluggedStation(const std::string& name) {
    PluggedStation station;
    station.Bench = MakeStation(name);
    station.AllPlugged = station.Bench.Dir->ReadText("bench.ini");
    station.Bench.Dir->WriteText("bench.ini", BenchWithPair(station.AllPlugged, 0));
    station.PlugPair();
    return station;
}

// Starts korvalin-cli write --all --wait on the station, its events followed.
void StartStation(PluggedStation& station, const std::string& central) {
    station.Program = std::make_unique<RunningProgram>(
        Cli(station.Bench, central,
            WriteAll(station.Bench, {"--wait", "--operator", "Иванова", "--lot", "L-7"})));
    station.Feed = std::make_unique<EventFeed>(station.Bench.Dir->Path("run/program.out"));
}

// Waits until the plugged pair's jobs have ended.
bool PairDone(PluggedStation& station) {
    return WaitUntil([&] {
        station.Feed->Read();
        return station.PairSeen("done");
    });
}

// The next round: the pair whose jobs have ended unplugged, the other plugged in; odd rounds
// rewrite the file in place, even ones replace it by a rename, as editors save.
void NextRound(PluggedStation& station) {
    ++station.Round;
    const std::string text = BenchWithPair(station.AllPlugged, station.Round % 2);
    const ScratchDir& dir = *station.Bench.Dir;
    if (station.Round % 2 == 1) {
        dir.WriteText("bench.ini", text);
    } else {
        dir.WriteText("bench.ini.new", text);
        std::filesystem::rename(dir.Path("bench.ini.new"), dir.Path("bench.ini"));
    }
    station.PlugPair();
}

// Eight stations in station mode, each on its own bench, history file and name, upload to one
// server while the test replugs their devices; each ends with SIGINT, its last jobs finishing.
// The server then holds every job once, each column equal to the station's own row.
TEST(CentralStations, EightStationsUploadEveryJobExactlyOnce) {
    const std::string central = Server().AdminConnection(NewCentralDatabase("stations"));
    std::vector<PluggedStation> stations;
    for (int s = 0; s < kStations; ++s) {
        stations.push_back(MakePluggedStation("line-" + std::to_string(s + 1)));
    }
    for (PluggedStation& station : stations) {
        StartStation(station, central);
    }

    // A pair's done events show that the edit which plugged it in (and the other pair out) was
    // taken, so the next edit can never merge with it. The last pair's turns have begun when
    // SIGINT comes: their jobs end before the station does.
    const auto giveUp = std::chrono::steady_clock::now() + kStationsGuard;
    size_t interrupted = 0;
    while (interrupted < stations.size() && std::chrono::steady_clock::now() < giveUp) {
        for (PluggedStation& station : stations) {
            station.Feed->Read();
            if (station.Interrupted) {
                continue;
            }
            if (station.Round + 1 < kPlugRounds && station.PairSeen("done")) {
                NextRound(station);
            } else if (station.Round + 1 == kPlugRounds && station.PairSeen("device")) {
                station.Program->Signal(SIGINT);
                station.Interrupted = true;
                ++interrupted;
            }
        }
        std::this_thread::sleep_for(kPoll);
    }
    ASSERT_EQ(interrupted, stations.size()) << "the stations did not reach their last round";

    size_t total = 0;
    size_t firstSerialJobs = 0;
    for (PluggedStation& station : stations) {
        SCOPED_TRACE(station.Bench.Name);
        const ToolRun run = station.Program->Finish(kGuard);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");  // the server answered: the uploader said nothing
        const std::vector<json> lines = JsonLines(run.Out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["event"], "summary");
        EXPECT_EQ(lines.back()["exit_code"], 0);
        // Each plug gave one turn and one written job, the last ones too.
        size_t jobs = 0;
        for (const auto& [serial, plugs] : station.Plugs) {
            std::vector<json> done;
            for (const json& event : Events(lines, "done")) {
                if (event["serial"] == serial) {
                    EXPECT_EQ(event["ok"], true) << event;
                    done.push_back(event);
                }
            }
            EXPECT_EQ(done.size(), plugs) << serial;
            jobs += plugs;
        }
        firstSerialJobs += station.Plugs.at(kPairs[0][0]);
        for (const BenchDevice& device : FourDevices()) {
            EXPECT_TRUE(FlashHoldsImage(*station.Bench.Dir, device, ImagePayload(kSmallImage)));
        }

        const auto local = LocalRows(station.Bench.History());
        ASSERT_EQ(local.size(), jobs);
        EXPECT_EQ(ReportedCount(station.Bench.History()), static_cast<int64_t>(jobs));
        for (const auto& [jobId, row] : local) {
            EXPECT_EQ(row.Start.Station, station.Bench.Name);
            EXPECT_EQ(row.Start.Operator, "Иванова");
            EXPECT_EQ(row.Start.Lot, "L-7");
            EXPECT_EQ(row.Start.Slot, "device-" + row.Start.Serial);  // the bench port
            EXPECT_EQ(row.End.value_or(JobEndRow{}).Result, "written");
        }
        total += jobs;
    }
    EXPECT_GE(total, 200u);
    EXPECT_EQ(CentralCount(central), static_cast<int64_t>(total));
    const CentralTable server = ServerColumns(central);
    EXPECT_EQ(server.Rows.size(), total);
    for (const PluggedStation& station : stations) {
        EXPECT_TRUE(CentralHoldsEveryColumn(StationColumns(station.Bench.History()), server))
            << station.Bench.Name;
    }

    // One device's jobs from every station, newest first.
    const ToolRun query = RunProgram(
        Cli(stations[0].Bench, central, {"history", "--central", "--serial", "101", "--json"}));
    ASSERT_EQ(query.ExitCode, 0) << query.Err;
    const std::vector<json> lines = JsonLines(query.Out);
    ASSERT_EQ(lines.size(), firstSerialJobs);
    std::set<std::string> seen;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["serial"], "00101");
        seen.insert(lines[i]["station"].get<std::string>());
        if (i > 0) {
            EXPECT_GE(lines[i - 1]["started_at"].get<std::string>(),
                      lines[i]["started_at"].get<std::string>());
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kStations));
}

// The station dies right after the server committed its row and before it marked the row
// reported: the job is in its file, and the next run sends the row again without a second copy.
TEST(CentralStations, StationKilledBetweenCommitAndMark) {
    const std::string central = Server().AdminConnection(NewCentralDatabase("killed"));
    const Station station = MakeStation("line-k");
    ProgramSpec killedRun =
        Cli(station, central,
            {"write", station.Dir->File("image.eraw"), "--serial", "101", "--simulate", "--json"});
    killedRun.Program = KORVALIN_CLI_KILLED_AFTER_COMMIT;
    const ToolRun killed = RunProgram(killedRun);
    EXPECT_EQ(killed.ExitCode, 128 + 9) << killed.Err << killed.Out;
    EXPECT_TRUE(FlashHoldsImage(*station.Dir, FourDevices()[0], ImagePayload(kSmallImage)));
    const auto first = LocalRows(station.History());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.begin()->second.End.value_or(JobEndRow{}).Result, "written");
    EXPECT_EQ(ReportedCount(station.History()), 0);
    EXPECT_EQ(CentralCount(central), 1);

    const ToolRun next = RunProgram(Cli(station, central, WriteAll(station)));
    ASSERT_EQ(next.ExitCode, 0) << next.Err;
    const auto local = LocalRows(station.History());
    EXPECT_EQ(local.size(), 5u);
    EXPECT_EQ(ReportedCount(station.History()), 5);
    EXPECT_EQ(CentralCount(central), 5);
    EXPECT_TRUE(CentralHoldsEveryRow(local, CentralRows(central)));
    EXPECT_TRUE(CentralHoldsEveryColumn(StationColumns(station.History()), ServerColumns(central)));
}

// The server goes away under a running station and comes back: the devices plugged meanwhile are
// written as ever, one line says the server is gone, one that it is back, and then every job is
// on the server once.
TEST(CentralStations, ServerStoppedUnderARunningStationAndStartedAgain) {
    const std::string central = Server().AdminConnection(NewCentralDatabase("restarted"));
    // Whatever happens here, the next tests find the server running.
    const std::unique_ptr<void, void (*)(void*)> restart(&Server(),
                                                         [](void*) { Server().Start(); });
    PluggedStation station = MakePluggedStation("line-r");
    StartStation(station, central);
    const std::string history = station.Bench.History();
    ASSERT_TRUE(PairDone(station)) << station.Program->OutSoFar();
    ASSERT_TRUE(WaitUntil([&] { return ReportedCount(history) == 2; }));

    ASSERT_TRUE(Server().Stop());
    const auto err = [&station] { return station.Bench.Dir->ReadText("run/program.err"); };
    for (int round = 0; round < 2; ++round) {
        NextRound(station);
        ASSERT_TRUE(PairDone(station)) << station.Program->OutSoFar();
    }
    ASSERT_TRUE(WaitUntil([&] { return err().find(kUnreachable) != std::string::npos; })) << err();
    EXPECT_EQ(ReportedCount(history), 2);

    ASSERT_TRUE(Server().Start()) << Server().Error();
    NextRound(station);
    ASSERT_TRUE(PairDone(station)) << station.Program->OutSoFar();
    ASSERT_TRUE(WaitUntil([&] { return ReportedCount(history) == 8; }));
    station.Program->Signal(SIGINT);
    const ToolRun run = station.Program->Finish(kGuard);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(Count(run.Err, "\n"), 2u) << run.Err;
    EXPECT_EQ(Count(run.Err, kUnreachable), 1u) << run.Err;
    EXPECT_EQ(Count(run.Err, "Центральная база снова доступна, отправлено записей: "), 1u)
        << run.Err;
    for (const json& done : Events(JsonLines(run.Out), "done")) {
        EXPECT_EQ(done["ok"], true) << done;
    }

    const auto local = LocalRows(history);
    EXPECT_EQ(local.size(), 8u);
    for (const auto& [jobId, row] : local) {
        EXPECT_EQ(row.End.value_or(JobEndRow{}).Result, "written");
    }
    EXPECT_EQ(ReportedCount(history), 8);
    EXPECT_EQ(CentralCount(central), 8);
    EXPECT_TRUE(CentralHoldsEveryColumn(StationColumns(history), ServerColumns(central)));
}

// The same history file goes up twice (a backup put back after its rows went up): sync says what
// it sent each time, and the server keeps each job once.
TEST(CentralStations, TheSameHistoryFileUploadedTwiceKeepsEachJobOnce) {
    const std::string central = Server().AdminConnection(NewCentralDatabase("twice"));
    const Station station = MakeStation("line-t");
    const std::string unreachable = "host=" + station.Dir->File("") + " port=1 dbname=none";
    const ToolRun write = RunProgram(Cli(station, unreachable, WriteAll(station)));
    ASSERT_EQ(write.ExitCode, 0) << write.Err;
    std::filesystem::copy_file(station.History(), station.Dir->File("backup.sqlite"));

    for (int upload = 0; upload < 2; ++upload) {
        SCOPED_TRACE(upload);
        const ToolRun sync = RunProgram(Cli(station, central, {"history", "sync"}));
        EXPECT_EQ(sync.ExitCode, 0) << sync.Err;
        // The second time the server holds every row already, each as the station sent it.
        EXPECT_EQ(sync.Out, upload == 0
                                ? "отправлено записей: 4, ждут отправки: 0\nиз них новых: 4, "
                                  "уже были в центральной базе: 0, из них отличаются: 0\n"
                                : "отправлено записей: 4, ждут отправки: 0\nиз них новых: 0, "
                                  "уже были в центральной базе: 4, из них отличаются: 0\n");
        EXPECT_EQ(sync.Err, "");
        EXPECT_EQ(ReportedCount(station.History()), 4);
        EXPECT_EQ(CentralCount(central), 4);
        EXPECT_TRUE(
            CentralHoldsEveryColumn(StationColumns(station.History()), ServerColumns(central)));
        std::filesystem::copy_file(station.Dir->File("backup.sqlite"), station.History(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The station goes on from the backup: its next jobs join the ones already up.
    const ToolRun next = RunProgram(Cli(station, central, WriteAll(station)));
    ASSERT_EQ(next.ExitCode, 0) << next.Err;
    EXPECT_EQ(next.Err, "");
    EXPECT_EQ(LocalRows(station.History()).size(), 8u);
    EXPECT_EQ(ReportedCount(station.History()), 8);
    EXPECT_EQ(CentralCount(central), 8);
    EXPECT_TRUE(CentralHoldsEveryColumn(StationColumns(station.History()), ServerColumns(central)));
}

// What the operator sees when the server cannot be reached or used: the jobs are written all the
// same, one line says why, and sync says how many rows wait and ends with its own exit code.
struct UnusableCase {
    const char* Name;
    std::string (*Connection)(const Station& station, const std::string& database);
    const char* Line;  // a piece of the operator's line
    int SyncCode;
};

const UnusableCase kUnusable[] = {
    {"unreachable",
     [](const Station& s, const std::string&) {
         return "host=" + s.Dir->File("") + " port=1 dbname=none";
     },
     kUnreachable, 8},
    {"wrong password",
     [](const Station& s, const std::string& database) {
         const std::string passFile =
             s.Dir->WriteText("pgpass", "127.0.0.1:*:*:station_w:Wrong-3\n");
         std::filesystem::permissions(
             passFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
         return Server().TcpConnection(database, "station_w", passFile);
     },
     "password authentication failed", 8},
    {"table missing",
     [](const Station&, const std::string& database) { return Server().AdminConnection(database); },
     "korvalin-cli history init-central", 8},
    {"password in the string",
     [](const Station&, const std::string& database) {
         return Server().AdminConnection(database) + " password=Secret-4";
     },
     "~/.pgpass", 2},
    {"password hidden by an empty one after it",
     [](const Station&, const std::string& database) {
         return Server().AdminConnection(database) + " password=Secret-4 password=";
     },
     "~/.pgpass", 2},
};

TEST(CentralStations, AnUnusableServerLeavesRowsWaitingWithOneLine) {
    ASSERT_TRUE(Server().Sql("postgres",
                             "DROP ROLE IF EXISTS station_w; "
                             "CREATE ROLE station_w LOGIN PASSWORD 'Right-3'"));
    for (const UnusableCase& c : kUnusable) {
        SCOPED_TRACE(c.Name);
        const std::string database = Server().NewDatabase("unusable");  // no tables
        const Station station = MakeStation("line-u");
        const std::string connection = c.Connection(station, database);

        for (int round = 0; round < 2; ++round) {
            const ToolRun write = RunProgram(Cli(station, connection, WriteAll(station)));
            EXPECT_EQ(write.ExitCode, 0) << write.Err;
            EXPECT_EQ(Count(write.Err, c.Line), 1u) << write.Err;
            EXPECT_EQ(Count(write.Err, "\n"), 1u) << write.Err;
            EXPECT_EQ(write.Err.find("Secret-4"), std::string::npos);
        }
        EXPECT_EQ(LocalRows(station.History()).size(), 8u);
        EXPECT_EQ(ReportedCount(station.History()), 0);

        const ToolRun sync = RunProgram(Cli(station, connection, {"history", "sync"}));
        EXPECT_EQ(sync.ExitCode, c.SyncCode) << sync.Err << sync.Out;
        EXPECT_NE(sync.Err.find(c.Line), std::string::npos) << sync.Err;
        EXPECT_EQ(sync.Err.find("Secret-4"), std::string::npos);
        EXPECT_EQ(sync.Out.find("Secret-4"), std::string::npos);
        if (c.SyncCode == 8) {
            EXPECT_EQ(sync.Out, "отправлено записей: 0, ждут отправки: 8\n");
        }

        // Made usable: the tables, and the admin's socket login. Nothing was lost or doubled.
        const std::string usable = Server().AdminConnection(database);
        const ToolRun init = RunProgram(Cli(station, usable, {"history", "init-central"}));
        EXPECT_EQ(init.ExitCode, 0) << init.Err;
        EXPECT_EQ(init.Out, kInitDone);
        const ToolRun after = RunProgram(Cli(station, usable, {"history", "sync"}));
        EXPECT_EQ(after.ExitCode, 0) << after.Err;
        EXPECT_EQ(after.Out,
                  "отправлено записей: 8, ждут отправки: 0\nиз них новых: 8, уже были в "
                  "центральной базе: 0, из них отличаются: 0\n");
        EXPECT_EQ(CentralCount(usable), 8);
        EXPECT_TRUE(CentralHoldsEveryRow(LocalRows(station.History()), CentralRows(usable)));
    }
}

TEST(CentralStations, InitCentralTwiceAndWithoutAServerConfigured) {
    const Station station = MakeStation("line-i");
    const std::string central = Server().AdminConnection(Server().NewDatabase("twice"));
    for (int run = 0; run < 2; ++run) {
        const ToolRun init = RunProgram(Cli(station, central, {"history", "init-central"}));
        EXPECT_EQ(init.ExitCode, 0) << init.Err;
        EXPECT_EQ(init.Out, kInitDone);
        EXPECT_EQ(init.Err, "");
    }
    ProgramSpec none = Cli(station, "", {"history", "sync"});
    const ToolRun unset = RunProgram(none);
    EXPECT_EQ(unset.ExitCode, 2);
    EXPECT_NE(unset.Err.find("центральная база не задана"), std::string::npos) << unset.Err;
}

// Three stations' rows through sync, read back with the filters of a station's own history plus
// the station and the slot.
TEST(CentralStations, CentralQueriesFilterAcrossStations) {
    const std::string database = NewCentralDatabase("query");
    const std::string central = Server().AdminConnection(database);
    std::vector<Station> stations;
    for (int s = 0; s < 3; ++s) {
        stations.push_back(MakeStation("line-" + std::to_string(s + 1)));
        FillHistory(stations.back().History(), stations.back().Name, 10, {"00123", "456"});
        const ToolRun sync = RunProgram(Cli(stations.back(), central, {"history", "sync"}));
        ASSERT_EQ(sync.ExitCode, 0) << sync.Err;
    }
    ASSERT_TRUE(Server().Sql(database,
                             "UPDATE korvalin_jobs SET slot = '3' WHERE "
                             "station = 'line-2' AND local_id <= 4"));
    struct QueryCase {
        std::vector<std::string> Args;
        size_t Rows;
    };
    const QueryCase cases[] = {
        {{}, 30},
        {{"--serial", "123"}, 15},
        {{"--serial", "0456"}, 15},
        {{"--station", "line-2"}, 10},
        {{"--slot", "3"}, 4},
        {{"--slot", "A6"}, 3},       // as each station uploaded it: its seventh row
        {{"--slot", "Место 4"}, 3},  // the name the station file gave that slot: its fifth row
        {{"--station", "line-2'; DROP TABLE korvalin_jobs; --"}, 0},
        {{"--result", "failed", "--station", "line-3"}, 2},
        {{"--since", "2026-12-16T07:00:00.005Z", "--until", "2026-12-16T07:00:00.008Z"}, 9},
        {{"--limit", "4"}, 4},
    };
    for (const QueryCase& c : cases) {
        std::vector<std::string> args = {"history", "--central", "--json"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const ToolRun run = RunProgram(Cli(stations[0], central, args));
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const std::vector<json> lines = JsonLines(run.Out);
        EXPECT_EQ(lines.size(), c.Rows) << args.back();
        for (size_t i = 1; i < lines.size(); ++i) {
            EXPECT_GE(lines[i - 1]["started_at"].get<std::string>(),
                      lines[i]["started_at"].get<std::string>());
        }
    }
    EXPECT_EQ(CentralCount(central), 30);
    // The table and CSV come from the same rows.
    const ToolRun csv = RunProgram(Cli(stations[0], central, {"history", "--central", "--csv"}));
    ASSERT_EQ(csv.ExitCode, 0) << csv.Err;
    EXPECT_EQ(csv.Out.find("id,started_at,"), 0u);
    const ToolRun table = RunProgram(Cli(stations[0], central, {"history", "--central"}));
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
    EXPECT_EQ(Count(table.Out, "line-"), 30u);
}

// A device whose firmware label holds a byte that is not UTF-8, written by an operator whose name
// holds one: the job's row goes up at once with U+FFFD in their place, nothing waits, and the
// station's own row keeps the bytes.
TEST(CentralStations, TextsThatAreNotUtf8NeverStopTheUpload) {
    const std::string central = Server().AdminConnection(NewCentralDatabase("utf8"));
    const Station station = MakeStation("line-8");
    std::string bench = station.Dir->ReadText("bench.ini");
    const std::string header = "[device-00101]\n";
    bench.insert(bench.find(header) + header.size(), "firmware = TAVI-2.18\xff\n");
    station.Dir->WriteText("bench.ini", bench);

    for (const char* serial : {"101", "202"}) {
        const ToolRun write = RunProgram(Cli(station, central,
                                             {"write", station.Dir->File("image.eraw"), "--serial",
                                              serial, "--simulate", "--operator",
                                              "bad\xff"
                                              "name"}));
        EXPECT_EQ(write.ExitCode, 0) << write.Err;
        EXPECT_EQ(write.Err, "");
    }
    EXPECT_EQ(ReportedCount(station.History()), 2);
    const auto local = LocalRows(station.History());
    const auto server = CentralRows(central);
    ASSERT_EQ(server.size(), 2u);
    for (const auto& [jobId, row] : local) {
        EXPECT_EQ(row.Start.Operator,
                  "bad\xff"
                  "name");
        EXPECT_EQ(server.at(jobId).Start.Operator,
                  "bad\xEF\xBF\xBD"
                  "name");
        if (row.Start.Serial == "00101") {
            EXPECT_EQ(row.Start.DeviceFirmware, "TAVI-2.18\xff");
            EXPECT_EQ(server.at(jobId).Start.DeviceFirmware, "TAVI-2.18\xEF\xBF\xBD");
        }
    }
    const ToolRun sync = RunProgram(Cli(station, central, {"history", "sync"}));
    EXPECT_EQ(sync.ExitCode, 0) << sync.Err;
    EXPECT_EQ(sync.Out, "отправлено записей: 0, ждут отправки: 0\n");
    // The filter goes as UTF-8 too, and finds the rows as they were stored.
    const ToolRun query = RunProgram(
        Cli(station, central, {"history", "--central", "--json", "--station", "line-8"}));
    EXPECT_EQ(query.ExitCode, 0) << query.Err;
    EXPECT_EQ(JsonLines(query.Out).size(), 2u);
}

// Rows the server refuses for what they hold: sync sends the others, counts the refused ones,
// names each on stderr and ends well; they stay in the station's file, and go once allowed.
TEST(CentralStations, SyncSetsAsideTheRowsTheServerRefuses) {
    const std::string database = NewCentralDatabase("refuses");
    const std::string central = Server().AdminConnection(database);
    ASSERT_TRUE(Server().Sql(database,
                             "ALTER TABLE korvalin_jobs ADD CONSTRAINT no_bad "
                             "CHECK (serial NOT LIKE 'BAD%')"));
    const Station station = MakeStation("line-b");
    FillHistory(station.History(), station.Name, 6, {"00123", "BAD-1", "00456"});

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const ToolRun sync = RunProgram(Cli(station, central, {"history", "sync"}));
        EXPECT_EQ(sync.ExitCode, 0) << sync.Err;
        EXPECT_EQ(sync.Out, run == 0 ? "отправлено записей: 4, ждут отправки: 0\n"
                                       "из них новых: 4, уже были в центральной базе: 0, из них "
                                       "отличаются: 0\n"
                                       "отложено записей, которые центральная база не "
                                       "принимает: 2\n"
                                     : "отправлено записей: 0, ждут отправки: 0\n"
                                       "отложено записей, которые центральная база не "
                                       "принимает: 2\n");
        EXPECT_EQ(Count(sync.Err, "korvalin-cli: Центральная база не приняла запись "), 2u)
            << sync.Err;
        EXPECT_EQ(Count(sync.Err, "(серийный номер BAD-1), она отложена на станции: "), 2u);
        EXPECT_EQ(Count(sync.Err, "no_bad"), 2u) << sync.Err;
        EXPECT_EQ(CentralCount(central), 4);
    }
    ASSERT_TRUE(Server().Sql(database, "ALTER TABLE korvalin_jobs DROP CONSTRAINT no_bad"));
    const ToolRun sync = RunProgram(Cli(station, central, {"history", "sync"}));
    EXPECT_EQ(sync.ExitCode, 0) << sync.Err;
    EXPECT_EQ(sync.Err, "");
    EXPECT_EQ(ReportedCount(station.History()), 6);
    EXPECT_TRUE(CentralHoldsEveryRow(LocalRows(station.History()), CentralRows(central)));
}

// The table held by another connection's LOCK TABLE: a write ends soon after its job, with one
// line (the lock's bound, or the end's own few seconds); sync and --central give up after the
// lock bound (here the connection string's own, shorter one), say what they waited for, and end
// with the central database's exit code.
TEST(CentralStations, ALockOnTheTableHoldsNoProgramUp) {
    const std::string bare = Server().AdminConnection(NewCentralDatabase("lock"));
    const std::string central = bare + " options='-c lock_timeout=300'";
    const Station station = MakeStation("line-l");
    const std::string waited =
        "таблицы Korvalin держит другое соединение, ожидание прервано через 0.3 с";
    const TableLock lock(bare);

    const ToolRun write = RunProgram(
        Cli(station, central,
            {"write", station.Dir->File("image.eraw"), "--serial", "101", "--simulate", "--json"}));
    EXPECT_EQ(write.ExitCode, 0) << write.Err;
    EXPECT_EQ(write.Err,
              "korvalin-cli: Центральная база занята, записи ждут на станции: " + waited + "\n");
    EXPECT_EQ(LocalRows(station.History()).size(), 1u);
    // Our own bounds alone: the end waits its few seconds, not the lock's.
    const ToolRun ending = RunProgram(
        Cli(station, bare,
            {"write", station.Dir->File("image.eraw"), "--serial", "202", "--simulate", "--json"}));
    EXPECT_EQ(ending.ExitCode, 0) << ending.Err;
    EXPECT_EQ(ending.Err,
              "korvalin-cli: Центральная база занята, записи ждут на станции: программа "
              "завершается и не ждёт дольше 3 с\n");

    const ToolRun sync = RunProgram(Cli(station, central, {"history", "sync"}));
    EXPECT_EQ(sync.ExitCode, 8) << sync.Err;
    EXPECT_EQ(sync.Out, "отправлено записей: 0, ждут отправки: 2\n");
    EXPECT_EQ(sync.Err,
              "korvalin-cli: Центральная база занята, записи ждут на станции: " + waited + "\n");

    const ToolRun query = RunProgram(Cli(station, central, {"history", "--central"}));
    EXPECT_EQ(query.ExitCode, 8) << query.Err;
    EXPECT_EQ(query.Out, "");
    EXPECT_EQ(query.Err, "korvalin-cli: Центральная база занята: " + waited + "\n");
    EXPECT_EQ(ReportedCount(station.History()), 0);
}

// Tables that are not ours or of a newer program: nothing goes up and nothing is read, each
// command says what to do, and only where rows were to go up does it say that they wait.
TEST(CentralStations, TablesNotOursOrNewerAreRefusedByEveryCommand) {
    struct Case {
        const char* Name;
        const char* Sql;  // on a database with our tables made
        const char* Said;
    };
    const Case cases[] = {
        {"not ours", "DROP TABLE korvalin_schema", "не сделана Korvalin"},
        {"newer", kNewerVersion.c_str(), "обновите Korvalin на этой станции"},
        {"no tables",
         "DROP TABLE korvalin_schema; DROP TABLE korvalin_jobs; DROP TABLE korvalin_stations; "
         "DROP TABLE korvalin_yield_jobs; DROP TABLE korvalin_yield_counts; DROP FUNCTION "
         "korvalin_ring, korvalin_count_job, korvalin_recount_changed, korvalin_count_jobs, "
         "korvalin_add_counts, korvalin_uncount_jobs, korvalin_half_hour_counts, "
         "korvalin_half_hour",
         "выполните korvalin-cli history init-central"},
    };
    constexpr const char* kWait = "записи ждут на станции";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string database = NewCentralDatabase("state");
        ASSERT_TRUE(Server().Sql(database, c.Sql)) << Server().Error();
        const std::string central = Server().AdminConnection(database);
        const Station station = MakeStation("line-s");
        FillHistory(station.History(), station.Name, 3);

        const ToolRun sync = RunProgram(Cli(station, central, {"history", "sync"}));
        EXPECT_EQ(sync.ExitCode, 8) << sync.Err;
        EXPECT_EQ(sync.Out, "отправлено записей: 0, ждут отправки: 3\n");
        EXPECT_NE(sync.Err.find(c.Said), std::string::npos) << sync.Err;
        EXPECT_NE(sync.Err.find(kWait), std::string::npos) << sync.Err;

        const ToolRun query = RunProgram(Cli(station, central, {"history", "--central"}));
        EXPECT_EQ(query.ExitCode, 8) << query.Err;
        EXPECT_NE(query.Err.find(c.Said), std::string::npos) << query.Err;
        EXPECT_EQ(query.Err.find(kWait), std::string::npos) << query.Err;

        const ToolRun init = RunProgram(Cli(station, central, {"history", "init-central"}));
        EXPECT_EQ(init.Err.find(kWait), std::string::npos) << init.Err;
        if (std::string(c.Name) != "no tables") {
            EXPECT_EQ(init.ExitCode, 8) << init.Err;
            EXPECT_NE(init.Err.find(c.Said), std::string::npos) << init.Err;
        }
        EXPECT_EQ(CentralCount(central), 0);  // nothing went up
    }
}

}  // namespace
}  // namespace korvalin::test
