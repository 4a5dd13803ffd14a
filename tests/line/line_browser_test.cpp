// korvalin-line with the real parts: its own PostgreSQL server, two simulated stations
// (korvalin-cli write --wait on simulated benches) that write and publish, korvalin-line itself,
// and Debian's chromium, headless, reading its pages.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "central/central_connection.h"
#include "central/central_schema.h"
#include "tests/central/central_support.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/line/web_driver.h"
#include "tests/support/program_runner.h"

namespace korvalin::test {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// Drives the line server end to end. main registers LineEnvironment, which builds one shared Line:
// a database, a read-only role, two writing stations and then the server. LinePages reads the
// pages through a browser, and LineHttp talks to the server over plain HTTP. The tests share that
// database and build on one another: rows added by one are seen by those after it, so their order
// of definition matters, and the station stopped in the last page test stays stopped.
constexpr auto kGuard = seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(20);
// JobInsert writes the same length, 6000, into the rows it makes.
constexpr size_t kSmallImage = 6000;
// Put into a page as HTML, this would load a missing image and open an alert; put in as text, it
// is shown as it stands.
constexpr const char* kMarkupName = "<img src=x onerror=alert(1)>";
// Goes into the reference serials file, which keeps the unit out of the yield. The SQL of the
// yield test spells the value out, so the two change together.
constexpr const char* kReference = "REF-1";

template <typename Condition>
bool WaitUntil(Condition condition) {
    // The steady clock does not jump when the system time is set. The deadline is looked at
    // between calls, so a condition that already holds returns without a sleep, and a slow one can
    // run past the limit.
    const auto giveUp = std::chrono::steady_clock::now() + kGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// Opens a connection of its own for each query and returns the first column of the first row as
// text, or nothing when there is no row. A failed connection or query is recorded as a test
// failure and also gives nothing, so a polling caller goes on.
std::optional<std::string> One(const std::string& connection, const std::string& sql) {
    CentralFault fault;
    const auto central = CentralConnection::Connect(connection, &fault);
    EXPECT_NE(central, nullptr) << fault.Detail;
    if (central == nullptr) {
        return std::nullopt;
    }
    const PgResult result = central->Run(sql, {}, &fault);
    EXPECT_TRUE(result) << sql << ": " << fault.Detail;
    const auto rows = result ? CentralConnection::Rows(result) : std::vector<PgValues>{};
    return rows.empty() ? std::nullopt : rows[0][0];
}

// A simulated station in station mode: four devices, the first failing its first block.
struct Station {
    std::string Name;
    // Held by pointer, so a Station can be moved in a vector while its directory object stays put.
    // Members are destroyed in reverse order, so the program goes before the directory.
    std::unique_ptr<ScratchDir> Dir = std::make_unique<ScratchDir>();
    std::unique_ptr<RunningProgram> Program;
};

std::vector<BenchDevice> Devices(char first) {
    std::vector<BenchDevice> devices = FourDevices();
    for (BenchDevice& device : devices) {
        // Gives the two benches different serials: the first digit becomes 1 for line-a and 2 for
        // line-b. Without this the stations could report the same devices.
        device.Serial[0] = first;
    }
    // One failure among four devices is what the pages are later checked for: 3 written, 1 failed.
    devices[0].Faults = "write#1:status=133";
    return devices;
}

ProgramSpec StationRun(const Station& station, const std::string& central,
                       std::vector<std::string> args) {
    // Bench and history files lie in the station's own directory, so stations share nothing but
    // the central database. The name comes from the environment, which lets a second run pose as
    // an existing station.
    return {KORVALIN_CLI,
            std::move(args),
            {"KORVALIN_SIM=" + station.Dir->File("bench.ini"),
             "KORVALIN_HISTORY=" + station.Dir->File("history.sqlite"),
             "KORVALIN_STATION=" + station.Name, "KORVALIN_CENTRAL=" + central},
            station.Dir->Path("run")};
}

// A job row as a station uploads it, for the cases the simulated benches do not make.
std::string JobInsert(const std::string& station, const std::string& slot,
                      const std::string& serial, const std::string& result, int secondsAgo) {
    // The arguments are pasted into the SQL unescaped, so they must hold no single quote. The
    // closing semicolon lets several inserts be joined and passed to Ring. secondsAgo sets the
    // start time and with it the order of jobs: of 50 and 40, the row with 50 is the earlier
    // attempt.
    return "INSERT INTO korvalin_jobs (job_id, local_id, started_at, finished_at, station, "
           "program_version, source, serial, device_firmware, boot_loader, part_id, sector_map, "
           "image_label, image_date, image_length, image_checksum, payload_sha256, slot, result, "
           "message) VALUES (gen_random_uuid(), 1, now() - interval '" +
           std::to_string(secondsAgo) + " seconds', now(), '" + station + "', '0.1.0', 'cli', '" +
           serial +
           "', 'TAVI-2.18', 'TAVI-1.7', 1, 'SectorMap30', 'TAVI-2.19', '', 6000, 0, "
           "'ab', '" +
           slot + "', '" + result + "', 'Ошибка 133 при прошивке');";
}

// The whole setting, made once for the program's tests: stations, korvalin-line, the browser.
class Line {
  public:
    // The steps depend on each other: the tables must exist before rights on them are granted, and
    // the stations' jobs are awaited before the server starts. A constructor cannot report failure
    // here, so an early return leaves ready_ false and the fixtures' SetUp fails on it.
    Line() {
        database_ = Server().NewDatabase("line");
        const auto made = CentralConnection::Connect(Admin(), &fault_);
        if (made == nullptr || !InitCentral(*made, &fault_).has_value()) {
            return;
        }
        // The reader role of the README: it may read the tables and nothing else.
        Server().Sql(
            database_,
            "DROP ROLE IF EXISTS line_viewer; "
            "CREATE ROLE line_viewer LOGIN PASSWORD 'View-1'; "
            "GRANT CONNECT ON DATABASE " +
                database_ +
                " TO line_viewer; "
                "GRANT USAGE ON SCHEMA public TO line_viewer; "
                "GRANT SELECT ON korvalin_jobs, korvalin_stations, "
                "korvalin_schema, korvalin_yield_jobs, korvalin_yield_counts TO line_viewer;");
        // The password goes through a password file. libpq ignores such a file when group or
        // others may read it, hence mode 0600.
        viewer_ = Server().TcpConnection(
            database_, "line_viewer",
            Server().WriteFile("viewer.pgpass", "127.0.0.1:*:*:line_viewer:View-1\n", 0600));
        StartStations();
        port_ = UnusedPort();
        // line-never has no station behind it: it is there to be listed as one that has not been
        // in contact. The comment line checks that the list's reader skips such lines.
        dir_.WriteText("stations.txt", "line-a\nline-b\n# a comment\nline-never\n");
        dir_.WriteText("reference.txt", std::string(kReference) + "\n");
        line_ = std::make_unique<RunningProgram>(
            Spec({"--listen", "127.0.0.1:" + std::to_string(port_), "--stations",
                  dir_.File("stations.txt"), "--reference-serials", dir_.File("reference.txt")},
                 viewer_));
        // The address on standard output is the sign that the server has started; requests sent
        // earlier could find nobody listening.
        ready_ = line_->WaitForOut("http://", kGuard);
    }

    // Stops the stations first and waits for each, then the server, which has to leave with code 0
    // after SIGTERM. A station whose Program was reset by a test is passed over.
    ~Line() {
        for (Station& station : stations_) {
            if (station.Program != nullptr) {
                station.Program->Signal(SIGINT);
                station.Program->Finish(kGuard);
            }
        }
        if (line_ != nullptr) {
            line_->Signal(SIGTERM);
            const ToolRun end = line_->Finish(kGuard);
            EXPECT_EQ(end.ExitCode, 0) << end.Err;
        }
    }

    bool Ready() const { return ready_; }
    std::string Admin() const { return Server().AdminConnection(database_); }
    const std::string& Database() const { return database_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Port() const { return port_; }
    // A name other than line-a gives the second station, so a mistyped name is not noticed here.
    Station& StationNamed(const std::string& name) {
        return name == "line-a" ? stations_[0] : stations_[1];
    }
    // Started at the first call, so a run of the HTTP tests alone needs no browser. The language
    // "ru" is why the page tests look for Russian words.
    WebDriver& Browser() {
        if (browser_ == nullptr) {
            browser_ = std::make_unique<WebDriver>("ru");
        }
        return *browser_;
    }
    // The statements must end with a semicolon, as the NOTIFY is appended to them. It comes last
    // so that a server woken by it finds the new rows.
    bool Ring(const std::string& sql) {
        return Server().Sql(database_, sql + " NOTIFY korvalin_line, 'job';");
    }

    // korvalin-line's own run, with the central connection given.
    ProgramSpec Spec(std::vector<std::string> args, const std::string& central) {
        // Appended to the arguments of every start made through Spec, including the starts that
        // are to be refused.
        args.insert(args.end(), {"--web-root", KORVALIN_LINE_WEB});
        return {KORVALIN_LINE, std::move(args), {"KORVALIN_CENTRAL=" + central}, dir_.Path("line")};
    }
    ScratchDir& Dir() { return dir_; }

  private:
    void StartStations() {
        // Sized once before the loop: growing the vector later would invalidate the references
        // taken to its elements.
        stations_.resize(2);
        for (size_t i = 0; i < stations_.size(); ++i) {
            Station& station = stations_[i];
            station.Name = i == 0 ? "line-a" : "line-b";
            // '1' + i gives the leading serial digit, '1' for the first station and '2' for the
            // second.
            WriteBench(*station.Dir, Devices(static_cast<char>('1' + i)));
            WriteImage(*station.Dir, "image.eraw", kSmallImage);
            // With --wait the program stays after its four jobs, so the station is still online
            // when the pages are read. It runs until SIGINT.
            station.Program = std::make_unique<RunningProgram>(
                StationRun(station, Admin(),
                           {"write", station.Dir->File("image.eraw"), "--all", "--wait",
                            "--simulate", "--operator", "Иванова", "--lot", "L-7"}));
        }
        // Both benches' four jobs are up, and both stations' tiles show their outcomes.
        WaitUntil([&] {
            // Two stations with four devices make 8 in both queries. Jobs and tiles are in
            // different tables, so one count reaching 8 does not show that the other has. One
            // returns text, hence the comparison with a string.
            return One(Admin(), "SELECT count(*) FROM korvalin_jobs") == "8" &&
                   One(Admin(),
                       "SELECT count(*) FROM korvalin_stations, "
                       "jsonb_array_elements(slots) AS s "
                       "WHERE s->>'phase' IN ('written', 'failed')") == "8";
        });
    }

    CentralFault fault_;
    std::string database_;
    // The connection of the read-only role. The server refuses to start with one that may change
    // the jobs.
    std::string viewer_;
    // Declared before line_, so the directory with the server's files outlives the program object.
    ScratchDir dir_;
    std::vector<Station> stations_;
    int port_ = 0;
    std::unique_ptr<RunningProgram> line_;
    std::unique_ptr<WebDriver> browser_;
    // Set at the end of the constructor from the wait for the server, so it stays false when an
    // earlier step returned.
    bool ready_ = false;
};

// Owned by LineEnvironment and null outside its SetUp and TearDown. The fixtures use it without a
// check.
Line* shared = nullptr;

}  // namespace

// One setting for the whole program: the stations and the server take a while to start. It is
// made after the PostgreSQL server's environment and goes before it (see main).
class LineEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override { shared = new Line(); }
    void TearDown() override {
        delete shared;
        shared = nullptr;
    }
};

namespace {

class LinePages : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion in SetUp skips the test's body, so no test works with a half-made
        // setting. This check comes first because the next line starts the browser.
        ASSERT_TRUE(shared->Ready());
        ASSERT_TRUE(Browser().Error().empty()) << Browser().Error();
    }
    static WebDriver& Browser() { return shared->Browser(); }

    // Opens a page and waits for its data to have come.
    static void OpenPage(const std::string& path) {
        // Assertions here end this helper, not the test that called it: the test is marked as
        // failed but goes on with its next line.
        ASSERT_TRUE(Browser().Open(shared->Url(path)));
        ASSERT_TRUE(Browser().WaitFor("return Number(document.body.dataset.loaded ?? 0) >= 1"))
            << Browser().Run("return document.documentElement.outerHTML");
        SaveScreenshot(path);
    }

    // For the README: KORVALIN_LINE_SCREENSHOTS names the folder.
    static void SaveScreenshot(const std::string& path) {
        const char* folder = std::getenv("KORVALIN_LINE_SCREENSHOTS");
        if (folder == nullptr) {
            return;
        }
        // Takes the text between the slash and the first point: "/device.html?serial=30303" gives
        // "device" and the file line-device.png. A later test that opens the same page overwrites
        // the picture.
        const std::string name = path.substr(1, path.find('.') - 1);
        std::ofstream(std::string(folder) + "/line-" + name + ".png", std::ios::binary)
            << Browser().Screenshot();
    }
};

// The card of station name, as the page shows it: {online, text, tiles: [slot names]}.
std::string CardScript(const std::string& name) {
    // dump() turns the name into a quoted and escaped string literal, so a name with quotes or
    // markup does not break the script. The name is compared with the data attribute, which avoids
    // escaping it for a selector. A missing card gives null, hence the is_object checks in the
    // tests.
    return "const card = [...document.querySelectorAll('.card')].find(c => c.dataset.station === " +
           json(name).dump() +
           "); if (!card) return null; return {online: card.dataset.online, text: "
           "card.textContent, name: card.querySelector('h2').textContent, tiles: "
           "[...card.querySelectorAll('.tile')].map(t => t.dataset.slot)};";
}

TEST_F(LinePages, LineNowListsBothStationsWithTheirSlotsAndTheExpectedOne) {
    OpenPage("/now.html");
    for (const char* name : {"line-a", "line-b"}) {
        SCOPED_TRACE(name);
        const json card = Browser().Run(CardScript(name));
        ASSERT_TRUE(card.is_object());
        EXPECT_EQ(card["online"], "yes");
        EXPECT_EQ(card["tiles"].size(), 4U);
        const std::string text = card["text"].get<std::string>();
        // The operator and lot are those given to the stations' write command. The counts follow
        // from Devices: one of the four devices fails.
        for (const char* shown : {"на связи", "Прошит", "Ошибка", "Оператор: Иванова",
                                  "Партия: L-7", "TAVI-2.19", "прошито 3, ошибок 1"}) {
            EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
        }
    }
    // Known to the server from stations.txt alone, since no row carries this name.
    const json never = Browser().Run(CardScript("line-never"));
    ASSERT_TRUE(never.is_object());
    EXPECT_NE(never["text"].get<std::string>().find("ни разу не выходила на связь"),
              std::string::npos);
}

TEST_F(LinePages, AJobWrittenAfterThePageOpenedAppearsWithoutAReload) {
    OpenPage("/now.html");
    // A reload would throw this variable away, so finding 42 later proves that the same page was
    // updated in place.
    ASSERT_TRUE(Browser().Run("window.keptAcrossLoads = 42; return true;") == true);
    // Another device on line-a's machine, written by a one-off run.
    Station& station = shared->StationNamed("line-a");
    BenchDevice device = FourDevices()[1];
    // A serial not on line-a's bench, so the job counts as one more device written.
    device.Serial = "77777";
    Station oneOff;
    // The same name as the running station, but with a directory of its own, so the two runs do
    // not share a bench or a history file.
    oneOff.Name = "line-a";
    WriteBench(*oneOff.Dir, {device});
    const ToolRun run = RunProgram(
        StationRun(oneOff, shared->Admin(),
                   {"write", station.Dir->File("image.eraw"), "--serial", "77777", "--simulate"}));
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // The three written at the start and this one make 4, with the failure still 1. This holds as
    // long as no earlier test adds jobs for line-a.
    EXPECT_TRUE(
        Browser().WaitFor("const card = [...document.querySelectorAll('.card')].find(c => "
                          "c.dataset.station === 'line-a'); return card !== undefined && "
                          "card.textContent.includes('прошито 4, ошибок 1') && "
                          "window.keptAcrossLoads === 42;"));
}

TEST_F(LinePages, TheYieldGridEqualsTheFiguresSqlComputesFromTheSameRows) {
    // A serial that failed and was then written (first pass no, final yes), a job stopped by the
    // operator and a reference unit's failure: the last two are in no yield.
    ASSERT_TRUE(shared->Ring(JobInsert("line-b", "device-20202", "30303", "failed", 50) +
                             JobInsert("line-b", "device-20202", "30303", "written", 40) +
                             JobInsert("line-b", "device-20202", "40404", "interrupted", 30) +
                             JobInsert("line-b", "device-20202", kReference, "failed", 20)))
        << Server().Error();
    OpenPage("/yield.html");
    // Cells with an empty slot are left out, as the query has no such rows unless a job lacks its
    // slot. Each cell becomes one line of station, slot, serials and both yields. Sorting by code
    // unit matches the query's "C" collation for these names, so the two texts can be compared
    // whole.
    const json cells = Browser().Run(
        "return [...document.querySelectorAll('table.grid td[data-station]')]"
        ".filter(td => td.dataset.slot !== '').map(td => [td.dataset.station, td.dataset.slot, "
        "td.querySelector('.serials').textContent, td.querySelector('.fpy').textContent, "
        "td.querySelector('.final').textContent].join('|')).sort().join('\\n');");
    ASSERT_TRUE(cells.is_string());
    // Works the figures out anew: f holds the first job of each serial in a slot and l the last,
    // with job_id deciding between equal start times. Jobs count from midnight UTC, and
    // percentages are rounded to one decimal. The figures are then joined into the same lines as
    // the page's cells.
    const auto expected =
        One(shared->Admin(),
            "WITH j AS (SELECT station, coalesce(nullif(slot_name, ''), slot, '') AS slot, serial, "
            "result, started_at, job_id FROM korvalin_jobs WHERE result IN ('written', 'failed') "
            "AND serial <> 'REF-1' AND started_at >= date_trunc('day', now() AT TIME ZONE 'UTC') "
            "AT TIME ZONE 'UTC'), "
            "f AS (SELECT DISTINCT ON (station, slot, serial) station, slot, serial, result FROM j "
            "ORDER BY station, slot, serial, started_at, job_id), "
            "l AS (SELECT DISTINCT ON (station, slot, serial) station, slot, serial, result FROM j "
            "ORDER BY station, slot, serial, started_at DESC, job_id DESC), "
            "c AS (SELECT station, slot, count(*) AS n, "
            "count(*) FILTER (WHERE f.result = 'written') AS fw, "
            "count(*) FILTER (WHERE l.result = 'written') AS lw "
            "FROM f JOIN l USING (station, slot, serial) GROUP BY station, slot) "
            "SELECT string_agg(station || '|' || slot || '|' || n || '|' || "
            "to_char(round(100.0 * fw / n, 1), 'FM990.0') || ' %|' || "
            "to_char(round(100.0 * lw / n, 1), 'FM990.0') || ' %', E'\\n' ORDER BY "
            "station || '|' || slot COLLATE \"C\") FROM c");
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(cells.get<std::string>(), *expected);
    // Two serials count: 30303 and one from the bench that was written at its first attempt. First
    // pass is 1 of 2, 50.0 %, and final is 2 of 2, 100.0 %. This keeps the comparison above from
    // passing on two equally wrong texts.
    EXPECT_NE(cells.get<std::string>().find("line-b|device-20202|2|50.0 %|100.0 %"),
              std::string::npos);
    // The jobs left out of the yield are still named in the summary: the interrupted 40404 and the
    // failed reference unit.
    const json leftOut = Browser().Run("return document.getElementById('summary').textContent");
    EXPECT_NE(leftOut.get<std::string>().find("остановлено оператором 1, заданий эталонных "
                                              "приборов 1"),
              std::string::npos)
        << leftOut;
}

TEST_F(LinePages, ADevicesJobsAreListedNewestFirst) {
    // Relies on the two rows for 30303 that the yield test inserted.
    OpenPage("/device.html?serial=30303");
    // The eighth cell holds the result. The written job began 40 seconds before its insert and the
    // failed one 50, so written comes first.
    const json results = Browser().Run(
        "return [...document.querySelectorAll('tbody tr')].map(r => r.children[7].textContent)");
    EXPECT_EQ(results, json({"written", "failed"}));
    const json holds = Browser().Run("return document.querySelector('.holds').textContent");
    EXPECT_NE(holds.get<std::string>().find("TAVI-2.19"), std::string::npos) << holds;
}

TEST_F(LinePages, TextFromTheDatabaseIsShownAsText) {
    // Markup goes into the station name, host, slot, serial and reason, and into a job row too, so
    // that the yield page also has some to show.
    ASSERT_TRUE(shared->Ring(
        "INSERT INTO korvalin_stations (station, host, slots) VALUES ('" +
        std::string(kMarkupName) +
        "', '<b>host</b>', '[{\"name\": \"<i>A1</i>\", \"port\": \"1-1\", \"phase\": \"failed\", "
        "\"percent\": 0, \"serial\": \"<script>alert(2)</script>\", \"reason\": "
        "\"<img src=y onerror=alert(3)>\"}]');" +
        JobInsert(kMarkupName, "<i>A1</i>", "<u>5</u>", "failed", 10)))
        << Server().Error();
    OpenPage("/now.html");
    const json card = Browser().Run(CardScript(kMarkupName));
    ASSERT_TRUE(card.is_object());
    EXPECT_EQ(card["name"], kMarkupName);
    EXPECT_EQ(card["tiles"], json({"<i>A1</i>"}));
    // The pages load their own scripts through src, so an inline script would have come from the
    // data. The same goes for the other tags looked for here.
    EXPECT_EQ(Browser().Run("return document.querySelectorAll('img, script:not([src]), i, b, u')"
                            ".length"),
              0);
    // An alert would mean that text from a row had run as script.
    EXPECT_EQ(Browser().AlertText(), std::nullopt);
    OpenPage("/yield.html");
    EXPECT_EQ(Browser().Run("return document.querySelectorAll('img, i, u').length"), 0);
    EXPECT_EQ(Browser().AlertText(), std::nullopt);
}

// Last: the station stops for good. Its row is aged as the clock would age it.
TEST_F(LinePages, AStoppedStationTurnsOffline) {
    OpenPage("/now.html");
    Station& station = shared->StationNamed("line-b");
    station.Program->Signal(SIGINT);
    station.Program->Finish(kGuard);
    // Reset so that Line's destructor does not signal a program that has already ended.
    station.Program.reset();
    // Done after the program has ended, since a running station could set the time anew. Ageing
    // the row by 20 seconds saves the test the wait.
    ASSERT_TRUE(
        shared->Ring("UPDATE korvalin_stations SET updated_at = updated_at - "
                     "interval '20 seconds' WHERE station = 'line-b';"));
    // The card keeps its four tiles when offline, so the last known state of the slots can still
    // be read.
    EXPECT_TRUE(Browser().WaitFor(
        "const card = [...document.querySelectorAll('.card')].find(c => c.dataset.station === "
        "'line-b'); return card.dataset.online === 'no' && "
        "card.querySelector('.status').textContent.startsWith('нет связи с ') && "
        "card.querySelectorAll('.tile').length === 4;"));
}

// The server itself, without a browser: hosts, headers, CSV, the event stream.
class LineHttp : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(shared->Ready()); }
    static httplib::Client Client() {
        httplib::Client client("127.0.0.1", shared->Port());
        // Bounds the wait on a silent event stream: after 30 seconds without data the request
        // fails and the test does not hang.
        client.set_read_timeout(std::chrono::seconds(30));
        return client;
    }
};

TEST_F(LineHttp, AForeignHostIsRefusedAndOwnPagesCarryThePolicy) {
    httplib::Client client = Client();
    const std::string port = std::to_string(shared->Port());
    // The port belongs to the check: the right address with a wrong port is refused, and so is a
    // host name without one. 421 says that the request reached a server that does not answer for
    // that host.
    for (const auto& [host, status] :
         std::vector<std::pair<std::string, int>>{{"evil.example:" + port, 421},
                                                  {"evil.example", 421},
                                                  {"127.0.0.1:1", 421},
                                                  {"127.0.0.1:" + port, 200},
                                                  {"localhost:" + port, 200}}) {
        const auto result = client.Get("/now.html", {{"Host", host}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, status) << host;
    }
    const auto page = client.Get("/now.html");
    ASSERT_TRUE(page);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self';"),
              std::string::npos);
    // A path that climbs out of the web root must not reach files beside it.
    EXPECT_EQ(client.Get("/../CMakeLists.txt")->status, 404);
}

TEST_F(LineHttp, TheLanguageIsTheBrowsers) {
    httplib::Client client = Client();
    // German stands for a language without texts of its own, which falls back to English. The
    // second case prefers Russian although English is on its list.
    for (const auto& [accept, language, word] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"en-US,en;q=0.9", "en", "Yield"},
             {"ru-RU,ru;q=0.9,en;q=0.5", "ru", "Выход годных"},
             {"de", "en", "Yield"}}) {
        const json texts =
            json::parse(client.Get("/api/texts", {{"Accept-Language", accept}})->body);
        EXPECT_EQ(texts["language"], language) << accept;
        EXPECT_EQ(texts["texts"]["page_yield"], word) << accept;
    }
}

// Every column of every table the pages show has its heading in each language: a key without
// words would stand in the heading as it is ("few", "job_id").
TEST_F(LineHttp, EveryTablesColumnHasItsHeading) {
    httplib::Client client = Client();
    std::vector<json> answers;
    // The wide range takes in the jobs whatever day the test runs.
    for (const char* path : {"/api/yield?from=2000-01-01T00:00:00Z&to=2100-01-01T00:00:00Z",
                             "/api/device?serial=30303"}) {
        const auto answer = client.Get(path);
        ASSERT_TRUE(answer && answer->status == 200) << path;
        answers.push_back(json::parse(answer->body));
    }
    for (const char* accept : {"ru", "en"}) {
        const json texts =
            json::parse(client.Get("/api/texts", {{"Accept-Language", accept}})->body)["texts"];
        for (const json& answer : answers) {
            for (const auto& [name, part] : answer.items()) {
                // An answer also carries values that are not tables; a table is known by being an
                // object with a "columns" list.
                if (!part.is_object() || !part.contains("columns")) {
                    continue;
                }
                for (const json& column : part["columns"]) {
                    EXPECT_TRUE(texts.contains(column.get<std::string>()))
                        << accept << ": " << name << "." << column;
                }
            }
        }
    }
}

TEST_F(LineHttp, CsvCellsAreNeutralisedAsTheHistorysAre) {
    ASSERT_TRUE(shared->Ring(JobInsert("=SUM(1)", "\t@x", "00999", "written", 5)));
    httplib::Client client = Client();
    const auto csv =
        client.Get("/api/yield?from=2000-01-01T00:00:00Z&to=2100-01-01T00:00:00Z&csv=grid");
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
    // rfind with position 0 tests whether the body starts with this heading line.
    EXPECT_EQ(csv->body.rfind("station,slot,serials,first_pass_yield,final_yield,few\r\n", 0), 0U)
        << csv->body;
    // The apostrophe keeps a spreadsheet from taking =SUM(1) for a formula, and the tab comes out
    // as the four characters \x09. One serial written at its first attempt gives 1, 100.0 and
    // 100.0.
    EXPECT_NE(csv->body.find("'=SUM(1),\\x09@x,1,100.0,100.0,1\r\n"), std::string::npos)
        << csv->body;
}

// A stream read until its first change event; its id.
std::string FirstChangeId(httplib::Client& client, const std::string& lastSeen) {
    std::string received;
    httplib::Headers headers;
    // Without the header the request looks like a browser's first connection; with it, like one
    // that comes back after a break.
    if (!lastSeen.empty()) {
        headers.emplace("Last-Event-ID", lastSeen);
    }
    // Returning false ends the request, which would otherwise stay open. The whole text so far is
    // searched, because an event may arrive split over several calls.
    client.Get("/events", headers, [&](const char* data, size_t size) {
        received.append(data, size);
        return received.find("event: change") == std::string::npos;
    });
    const size_t id = received.find("id: ");
    // Cuts from behind "id: " to the end of the line: with "id: 7\n" at position 0 the newline is
    // at 5, and 5 - 0 - 4 leaves one character, "7".
    return id == std::string::npos ? "" : received.substr(id + 4, received.find('\n', id) - id - 4);
}

TEST_F(LineHttp, AStreamThatComesBackAfterAChangeHearsItAtOnce) {
    httplib::Client client = Client();
    const std::string first = FirstChangeId(client, "");
    ASSERT_FALSE(first.empty());
    // Sent while no stream is open, so the change can reach the client only through the id it
    // brings back.
    ASSERT_TRUE(Server().Sql(shared->Database(), "NOTIFY korvalin_line, 'job'"));
    // Back with the id it saw last: the change it missed meanwhile comes at once, with a new id.
    std::string next;
    // The notification reaches the server some time after the SQL returns, so a quick return may
    // still get the old id and is tried again.
    ASSERT_TRUE(WaitUntil([&] {
        next = FirstChangeId(client, first);
        return next != first;
    }));
    // Needed because an empty id, from a stream without any event, also differs from the first
    // one.
    EXPECT_FALSE(next.empty());
}

// The starts korvalin-line refuses, each with its reason.
TEST_F(LineHttp, UnsafeStartsAreRefused) {
    ScratchDir& dir = shared->Dir();
    dir.WriteText("short.token", "short\n");
    const std::string viewer = Server().TcpConnection(
        shared->Database(), "line_viewer",
        Server().WriteFile("v2.pgpass", "127.0.0.1:*:*:line_viewer:View-1\n", 0600));
    // One port serves for all the cases, as none of these starts is expected to get as far as
    // serving.
    const std::string free = std::to_string(UnusedPort());
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        std::string Central;
        // 2 answers an unusable argument, 8 a database role with too many rights.
        int Code;
        const char* Said;
    };
    // Each case has one thing wrong, so the reason it gives is certain: the writing role comes
    // with a loopback address, and the bad addresses and tokens come with the read-only role.
    const Case cases[] = {
        {"open address, no token",
         {"--listen", "0.0.0.0:" + free},
         viewer,
         2,
         "доступен с других машин: укажите --token-file"},
        {"short token",
         {"--listen", "0.0.0.0:" + free, "--token-file", dir.File("short.token")},
         viewer,
         2,
         "короче 16 символов"},
        {"a role that may write the jobs",
         {"--listen", "127.0.0.1:" + free},
         shared->Admin(),
         8,
         "может изменять korvalin_jobs (INSERT, UPDATE, DELETE, TRUNCATE)"},
        {"bad address", {"--listen", "8080"}, viewer, 2, "неверный адрес 8080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ToolRun run = RunProgram(shared->Spec(c.Args, c.Central));
        EXPECT_EQ(run.ExitCode, c.Code) << run.Err;
        EXPECT_NE(run.Err.find(c.Said), std::string::npos) << run.Err;
    }
}

// On an open address the browser signs in once with the token and keeps a session cookie.
TEST_F(LineHttp, AnOpenAddressNeedsTheTokenOnce) {
    ScratchDir& dir = shared->Dir();
    // 23 characters, above the minimum of 16 that the short token misses.
    dir.WriteText("line.token", "a-token-of-twenty-chars\n");
    const int port = UnusedPort();
    const std::string viewer = Server().TcpConnection(
        shared->Database(), "line_viewer",
        Server().WriteFile("v3.pgpass", "127.0.0.1:*:*:line_viewer:View-1\n", 0600));
    // A second server on the same database, since the shared one listens on loopback and asks for
    // no token.
    RunningProgram open(shared->Spec(
        {"--listen", "0.0.0.0:" + std::to_string(port), "--token-file", dir.File("line.token")},
        viewer));
    ASSERT_TRUE(open.WaitForOut("http://", kGuard));
    httplib::Client client("127.0.0.1", port);
    // Without a session a data request is answered with 401, while a page is redirected to the
    // sign-in page, which itself has to stay reachable.
    EXPECT_EQ(client.Get("/api/now")->status, 401);
    const auto page = client.Get("/now.html");
    EXPECT_EQ(page->status, 303);
    EXPECT_EQ(page->get_header_value("Location"), "/signin.html");
    EXPECT_EQ(client.Get("/signin.html")->status, 200);
    // Differs from the token in its last letter only, so a comparison of length or beginning would
    // let it pass.
    const auto wrong = client.Post("/signin", "token=a-token-of-twenty-charz",
                                   "application/x-www-form-urlencoded");
    EXPECT_EQ(wrong->get_header_value("Location"), "/signin.html?wrong=1");
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));
    const auto right = client.Post("/signin", "token=a-token-of-twenty-chars",
                                   "application/x-www-form-urlencoded");
    const std::string cookie = right->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("; HttpOnly; SameSite=Strict"), std::string::npos) << cookie;
    // A browser sends back just the name and value, which is the part before the first semicolon;
    // the attributes stay with it.
    const std::string session = cookie.substr(0, cookie.find(';'));
    EXPECT_EQ(client.Get("/api/now?since=2000-01-01T00:00:00Z", {{"Cookie", session}})->status,
              200);
    // The right cookie name with a made-up value: the server has to know the session, not merely
    // find a cookie.
    EXPECT_EQ(client.Get("/api/now", {{"Cookie", "korvalin_line_session=forged"}})->status, 401);
    open.Signal(SIGTERM);
    EXPECT_EQ(open.Finish(kGuard).ExitCode, 0);
}

}  // namespace
}  // namespace korvalin::test

// GoogleTest sets environments up in the order they were added and takes them down in reverse,
// which makes the shared setting end before the database server it uses. It also owns the object
// passed to it, so nothing here deletes it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new korvalin::test::LineEnvironment);
    return RUN_ALL_TESTS();
}
