// korvalin-line-bench: a year of a line in the central table (8 stations x 8 slots, 10,000,000
// jobs by default, or the number given), korvalin-line started on it, and how long each page's
// data takes (page_p95_ms per page) and how long a finished job takes to reach an open page
// (job_to_page_ms: from the job's commit to its page's data read again after the bell).
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "central/central_connection.h"
#include "central/central_schema.h"
#include "tests/support/postgres_server.h"
#include "tests/support/program_runner.h"

namespace korvalin::bench {
namespace {

using Clock = std::chrono::steady_clock;
using test::PostgresServer;

// Times korvalin-line over HTTP against a database filled with generated jobs. Run opens the
// PostgreSQL server, has OpenDatabase reuse a kept load or make a new one through LoadYear, starts
// korvalin-line with a connection that may only read, and then calls MeasurePages and
// MeasureJobToPage. The load switches two triggers off and must switch them on again before the
// second measurement, which waits for a change event. Results go to stdout, progress and errors to
// stderr, and a step that fails returns false up to Run, which ends with 1.
constexpr long long kDefaultJobs = 10'000'000;
// Jobs per INSERT statement: the default 10,000,000 go in as 20 statements, with a progress line
// after each.
constexpr long long kChunk = 500'000;
constexpr int kSamples = 20;
constexpr int kJobSamples = 10;

// Keeps the fraction: 600 microseconds give 0.6, not 0.
double Ms(Clock::duration time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

// Prints the server's message itself, so callers just return on false.
bool Sql(CentralConnection& central, const std::string& sql) {
    CentralFault fault;
    if (!central.RunScript(sql, &fault)) {
        std::fprintf(stderr, "korvalin-line-bench: %s\n", fault.Detail.c_str());
        return false;
    }
    return true;
}

// Jobs first to last over the year up to now, eight stations taking turns; every 20th job fails
// and the same station writes that serial again eight jobs later; every 97th is stopped.
std::string LoadChunk(long long first, long long last, long long total) {
    // The gap between two starts. With 10,000,000 jobs it is 31,536,000 s / 10,000,000, about 3.15
    // s, and the job numbered total starts at now().
    const std::string step = "(interval '365 days' / " + std::to_string(total) + ")";
    // All values follow from i. Job 20 fails at station 20 % 8 = 4; job 28 has 28 % 20 = 8, so it
    // takes serial 20 again, and 28 % 8 is 4 too. A number divisible by both 20 and 97, such as
    // 1940, counts as failed because that case comes first. MeasurePages depends on the divisors:
    // at the default size lot L-199 begins at job 9,950,000 and image TAVI-2.23 at job 8,000,000.
    return "INSERT INTO korvalin_jobs (job_id, local_id, started_at, finished_at, station, "
           "program_version, source, serial, device_firmware, boot_loader, part_id, sector_map, "
           "image_label, image_date, image_length, image_checksum, payload_sha256, operator, lot, "
           "slot, slot_name, result, last_status, message, blocks_written, retries, seconds) "
           "SELECT gen_random_uuid(), i, now() - interval '365 days' + i * " +
           step + ", now() - interval '365 days' + i * " + step +
           " + interval '40 seconds', 'line-' || (i % 8), '0.1.0', 'window', "
           "lpad((CASE WHEN i % 20 = 8 THEN i - 8 ELSE i END)::text, 9, '0'), 'TAVI-2.18', "
           "'TAVI-1.7', 637615927, 'SectorMap30', 'TAVI-2.' || (19 + i / 2000000), '09.10.2012', "
           "6000, 54243, '3b082744c5dcea20a7f91f127a08a6a3b87ee322f27ec871befcaf6c9d018b9f', "
           "'Иванова', 'L-' || (i / 50000), '1-1.' || ((i / 8) % 8), 'A' || ((i / 8) % 8), "
           "CASE WHEN i % 20 = 0 THEN 'failed' WHEN i % 97 = 0 THEN 'interrupted' "
           "ELSE 'written' END, 128, CASE WHEN i % 20 = 0 THEN 'Ошибка ' || (130 + i % 7) || "
           "' при прошивке' ELSE 'Прошивка завершена успешно' END, 944, 0, 40.0 "
           "FROM generate_series(" +
           std::to_string(first) + ", " + std::to_string(last) + ") AS i";
}

// Expects the schema to be in place and the jobs table empty. It stops at the first statement that
// fails and may then leave the triggers off, so OpenDatabase records a load as finished only after
// this returns true.
bool LoadYear(CentralConnection& central, long long total) {
    // The bulk goes in without the bell (nobody listens yet) and without counting each job on
    // its own; the counts are then made at once, and the tables analysed.
    if (!Sql(central,
             "ALTER TABLE korvalin_jobs DISABLE TRIGGER korvalin_jobs_ring, "
             "DISABLE TRIGGER korvalin_jobs_count")) {
        return false;
    }
    const auto start = Clock::now();
    // Both ends of a chunk are included. With 1,200,000 jobs the chunks are 1 to 500,000, 500,001
    // to 1,000,000 and 1,000,001 to 1,200,000, the last one cut short by std::min.
    for (long long first = 1; first <= total; first += kChunk) {
        const long long last = std::min(total, first + kChunk - 1);
        if (!Sql(central, LoadChunk(first, last, total))) {
            return false;
        }
        std::fprintf(stderr, "korvalin-line-bench: %lld of %lld jobs loaded (%.0f s)\n", last,
                     total, Ms(Clock::now() - start) / 1000);
    }
    // The names must match the 'line-' || (i % 8) that LoadChunk gives the jobs.
    for (int station = 0; station < 8; ++station) {
        if (!Sql(central,
                 "INSERT INTO korvalin_stations (station, host, image_label, slots) "
                 "VALUES ('line-" +
                     std::to_string(station) +
                     "', 'host', 'TAVI-2.23', "
                     "(SELECT jsonb_agg(jsonb_build_object('name', 'A' || s, 'port', "
                     "'1-1.' || s, 'phase', 'written', 'percent', 100, 'serial', "
                     "'000000001', 'reason', '')) FROM generate_series(0, 7) AS s))")) {
            return false;
        }
    }
    const auto counting = Clock::now();
    // Makes up for the count trigger that was off during the load, and so has to come after the
    // last chunk and before that trigger is on again.
    if (!Sql(central, "SELECT korvalin_count_jobs(NULL)")) {
        return false;
    }
    std::fprintf(stderr, "korvalin-line-bench: jobs counted (%.0f s)\n",
                 Ms(Clock::now() - counting) / 1000);
    // VACUUM goes in a call of its own because PostgreSQL refuses it inside a transaction block,
    // which several statements sent together can form.
    return Sql(central,
               "ALTER TABLE korvalin_jobs ENABLE TRIGGER korvalin_jobs_ring, "
               "ENABLE TRIGGER korvalin_jobs_count") &&
           Sql(central, "VACUUM ANALYZE korvalin_jobs, korvalin_yield_jobs, korvalin_yield_counts");
}

// Whole seconds in UTC. The closing Z avoids a numeric offset, whose plus sign a query string
// would turn into a space.
std::string UtcText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Needs at least one sample: with none, size() - 1 wraps round and the index is far out of range.
// The vector is taken by value, so sorting leaves the caller's order alone.
double P95(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    // Nearest rank, rounded by the 0.5: 20 samples give 0.95 * 19 + 0.5 = 18.55, index 18, the
    // second largest, so a single outlier does not set the result.
    return samples[static_cast<size_t>(0.95 * static_cast<double>(samples.size() - 1) + 0.5)];
}

// Each page's data, fetched kSamples times; its 95th percentile in ms.
bool MeasurePages(httplib::Client& client) {
    // Read once, so that all the ranges below are measured from the same moment.
    const auto now = std::chrono::system_clock::now();
    const std::string today = UtcText(now - std::chrono::hours(24));
    const std::string week = UtcText(now - std::chrono::hours(24 * 7));
    const std::string month = UtcText(now - std::chrono::hours(24 * 30));
    // An hour ahead, because the newest loaded jobs finish 40 seconds after a start close to the
    // load's now().
    const std::string end = UtcText(now + std::chrono::hours(1));
    // filters is appended as it stands, so it must be empty or begin with an ampersand.
    const auto yield = [&](const std::string& from, const char* step, const char* filters) {
        return "/api/yield?from=" + from + "&to=" + end + "&step=" + step + filters;
    };
    // The latest lot (the last two days), the one before it, and the latest image (the last 73).
    const std::pair<const char*, std::string> pages[] = {
        {"now", "/api/now?since=" + today},
        {"yield_today", yield(today, "hour", "")},
        {"yield_today_station", yield(today, "hour", "&station=line-3")},
        {"yield_7_days", yield(week, "day", "")},
        {"yield_7_days_station", yield(week, "day", "&station=line-3")},
        {"yield_7_days_lot", yield(week, "day", "&lot=L-198")},
        {"yield_7_days_station_lot", yield(week, "day", "&station=line-3&lot=L-199")},
        {"yield_7_days_image", yield(week, "day", "&image=TAVI-2.23")},
        {"yield_7_days_kolkata", yield(week, "day", "&tz=Asia/Kolkata")},
        {"yield_30_days", yield(month, "day", "")},
        {"yield_30_days_image_station", yield(month, "day", "&image=TAVI-2.23&station=line-5")},
        {"device", "/api/device?serial=123456"},
    };
    for (const auto& [name, path] : pages) {
        std::vector<double> samples;
        for (int i = 0; i < kSamples; ++i) {
            const auto start = Clock::now();
            const auto answer = client.Get(path.c_str());
            // answer is false when no HTTP response came at all, and its status and body may be
            // read only after that test.
            if (!answer || answer->status != 200) {
                std::fprintf(stderr, "korvalin-line-bench: %s: %s\n", name,
                             answer ? answer->body.c_str() : "no answer");
                return false;
            }
            samples.push_back(Ms(Clock::now() - start));
        }
        std::printf("page_p95_ms %s %.0f\n", name, P95(samples));
    }
    return true;
}

// A job committed while a page listens: until the bell rings and the page's data is read again.
bool MeasureJobToPage(const std::string& port, CentralConnection& central) {
    std::vector<double> samples;
    for (int i = 0; i < kJobSamples; ++i) {
        // The event stream keeps its client busy until the receiver below returns false, so it has
        // a client apart from the one that reads the page.
        httplib::Client events("127.0.0.1", std::stoi(port));
        std::atomic<bool> opened{false};
        std::thread listener([&] {
            std::string received;
            events.Get("/events", [&](const char* data, size_t size) {
                received.append(data, size);
                // The first change event shows that the stream is open. It is cleared away, so
                // that the next one found must have come later. Text is collected across calls
                // because an event may arrive in pieces.
                if (!opened && received.find("event: change") != std::string::npos) {
                    opened = true;
                    received.clear();
                    return true;
                }
                // Returning false ends the Get and with it the thread. That happens when a change
                // event is found after opened was set; until then the stream is read on.
                return !opened || received.find("event: change") == std::string::npos;
            });
        });
        // The job must not be committed before the stream is open, or its event could be missed.
        // The 5 ms polling falls outside the measured time.
        while (!opened) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Started before the INSERT, so a sample also holds the statement itself, the wait for the
        // event and the new connection that reads the page.
        const auto start = Clock::now();
        // Copies an existing row by way of jsonb, where the right side of || wins: the id, start
        // and serial are new and the other columns stay as they were, without being listed here.
        if (!Sql(central,
                 "INSERT INTO korvalin_jobs SELECT (jsonb_populate_record(NULL::korvalin_jobs, "
                 "to_jsonb(j) || jsonb_build_object('job_id', gen_random_uuid(), "
                 "'started_at', now(), 'serial', 'bench-" +
                     std::to_string(i) + "'))).* FROM korvalin_jobs j LIMIT 1")) {
            listener.join();
            return false;
        }
        listener.join();
        httplib::Client page("127.0.0.1", std::stoi(port));
        const auto answer = page.Get(
            ("/api/now?since=" + UtcText(std::chrono::system_clock::now() - std::chrono::hours(24)))
                .c_str());
        if (!answer || answer->status != 200) {
            return false;
        }
        samples.push_back(Ms(Clock::now() - start));
    }
    // The slowest of the samples, not a percentile.
    std::printf("job_to_page_ms %.0f\n", *std::max_element(samples.begin(), samples.end()));
    return true;
}

// The jobs a kept database holds from an earlier run, or 0 (none, or not a finished load).
long long KeptJobs(PostgresServer& server, const std::string& database) {
    CentralFault fault;
    const auto central = CentralConnection::Connect(server.AdminConnection(database), &fault);
    // A database that does not exist yet ends here too, which sends the first run with a kept
    // folder on to a fresh load.
    if (central == nullptr) {
        return 0;
    }
    // Reads the recorded number instead of counting rows, since MeasureJobToPage adds jobs of its
    // own to a kept database. If the load broke off, the table is missing and the query fails.
    const PgResult result = central->Run("SELECT jobs FROM korvalin_bench_loaded", {}, &fault);
    if (!result) {
        return 0;
    }
    const auto rows = CentralConnection::Rows(result);
    return rows.empty() || !rows[0][0] ? 0 : std::atoll(rows[0][0]->c_str());
}

// The bench's database: a new one, or with a kept folder the one loaded there before with the
// same number of jobs (loaded again when it holds another number). Its tables are then brought
// to this program's schema, as init-central does on a line's server.
bool OpenDatabase(PostgresServer& server, bool kept, long long total, std::string* database) {
    *database = kept ? "line_bench_kept" : server.NewDatabase("line_bench");
    const bool reuse = kept && KeptJobs(server, *database) == total;
    // Sent through the postgres database, because PostgreSQL cannot drop the database a session is
    // connected to. DROP and CREATE go separately, as neither may run in a transaction block.
    if (kept && !reuse && !server.Sql("postgres", "DROP DATABASE IF EXISTS " + *database)) {
        return false;
    }
    if (kept && !reuse && !server.Sql("postgres", "CREATE DATABASE " + *database)) {
        return false;
    }
    CentralFault fault;
    const auto central =
        CentralConnection::Connect(server.AdminConnection(*database), &fault, kMigrationBounds);
    const auto migrating = Clock::now();
    if (central == nullptr || !InitCentral(*central, &fault).has_value()) {
        std::fprintf(stderr, "korvalin-line-bench: %s\n", fault.Detail.c_str());
        return false;
    }
    if (reuse) {
        std::fprintf(stderr, "korvalin-line-bench: %lld jobs kept, schema brought up (%.0f s)\n",
                     total, Ms(Clock::now() - migrating) / 1000);
        return Sql(*central, "VACUUM ANALYZE");
    }
    // The record is written last: if LoadYear fails, no table is made and the next run loads
    // everything again.
    return LoadYear(*central, total) && Sql(*central,
                                            "CREATE TABLE korvalin_bench_loaded (jobs bigint); "
                                            "INSERT INTO korvalin_bench_loaded VALUES (" +
                                                std::to_string(total) + ")");
}

int Run(long long total, const std::string& keptFolder) {
    // Declared before the started program and the central connection, so it is destroyed after
    // both.
    PostgresServer server(false, keptFolder);
    if (!server.Error().empty()) {
        std::fprintf(stderr, "korvalin-line-bench: %s\n", server.Error().c_str());
        return 1;
    }
    std::string database;
    // Roles belong to the whole server and outlive a dropped database, so in a kept folder the
    // role may already exist, and CREATE ROLE has no IF NOT EXISTS. The grants belong to this
    // database's tables and are given on each run.
    if (!OpenDatabase(server, !keptFolder.empty(), total, &database) ||
        !server.Sql(
            database,
            "DO $made$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = "
            "'bench_viewer') THEN CREATE ROLE bench_viewer LOGIN PASSWORD 'View-b'; "
            "END IF; END $made$; GRANT SELECT ON korvalin_jobs, "
            "korvalin_stations, korvalin_schema, korvalin_yield_jobs, korvalin_yield_counts "
            "TO bench_viewer")) {
        return 1;
    }
    // Mode 0600 is needed: libpq ignores a password file that group or others can read.
    const std::string viewer = server.TcpConnection(
        database, "bench_viewer",
        server.WriteFile("bench.pgpass", "127.0.0.1:*:*:bench_viewer:View-b\n", 0600));
    test::ScratchDir dir;
    // Between 20000 and 39999, taken from the process id so that runs side by side seldom meet:
    // process 43210 gets 23210.
    const int port = 20000 + static_cast<int>(getpid() % 20000);
    test::RunningProgram line(
        {KORVALIN_LINE,
         {"--listen", "127.0.0.1:" + std::to_string(port), "--web-root", KORVALIN_LINE_WEB},
         {"KORVALIN_CENTRAL=" + viewer},
         dir.Path("line")});
    // No request is sent until the program has printed its address.
    if (!line.WaitForOut("http://", std::chrono::seconds(60))) {
        std::fprintf(stderr, "korvalin-line-bench: korvalin-line did not start\n");
        return 1;
    }
    CentralFault fault;
    // An administrator's connection, because MeasureJobToPage inserts jobs and bench_viewer was
    // granted SELECT alone.
    const auto central = CentralConnection::Connect(server.AdminConnection(database), &fault);
    if (central == nullptr) {
        std::fprintf(stderr, "korvalin-line-bench: %s\n", fault.Detail.c_str());
        return 1;
    }
    std::printf("jobs %lld\n", total);
    httplib::Client client("127.0.0.1", port);
    // Long enough for a slow page to be measured instead of ending the run as no answer.
    client.set_read_timeout(std::chrono::seconds(120));
    const bool measured = MeasurePages(client) && MeasureJobToPage(std::to_string(port), *central);
    // Reached after a failed measurement as well, so the program is told to stop while its
    // database server still runs.
    line.Signal(SIGTERM);
    line.Finish(std::chrono::seconds(60));
    return measured ? 0 : 1;
}

}  // namespace
}  // namespace korvalin::bench

int main(int argc, char** argv) {
    std::string kept;
    long long jobs = korvalin::bench::kDefaultJobs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A --keep with no folder after it falls to the branch below, where atoll makes it 0 and
        // the usage text follows.
        if (arg == "--keep" && i + 1 < argc) {
            kept = argv[++i];
        } else {
            jobs = std::atoll(arg.c_str());
        }
    }
    // Also catches arguments that are not numbers, which atoll turns into 0.
    if (jobs < 1000) {
        std::fprintf(stderr,
                     "usage: korvalin-line-bench [--keep DIR] [JOBS]  (at least 1000 jobs; default "
                     "%lld; --keep: the server's files stay in DIR, and a later run with the same "
                     "number of jobs reuses them)\n",
                     korvalin::bench::kDefaultJobs);
        return 2;
    }
    return korvalin::bench::Run(jobs, kept);
}
