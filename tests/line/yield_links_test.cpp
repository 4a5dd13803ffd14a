// The yields from the jobs' links kept by the database equal those computed from the jobs
// themselves, whatever order the jobs arrive in, and the links init-central makes from the rows a
// database held equal those the trigger keeps.
#include <gtest/gtest.h>

#include <string>

#include "central/central_schema.h"
#include "line/line_queries.h"
#include "tests/central/central_support.h"

namespace korvalin::test {
namespace {

using nlohmann::json;

constexpr int kJobs = 400;

// Job i of the fixture: two days of three stations with three slots each, 53 serials that come
// back again and again (retries on the same slot, on another slot, on another station), failures,
// jobs stopped by the operator, two lots and two images. Job ids follow i, so a job sent twice
// keeps its id.
std::string FixtureJobs(const std::string& which) {
    return "INSERT INTO korvalin_jobs (job_id, local_id, started_at, finished_at, station, "
           "program_version, source, serial, device_firmware, boot_loader, part_id, sector_map, "
           "image_label, image_date, image_length, image_checksum, payload_sha256, lot, slot, "
           "slot_name, result, message) "
           "SELECT md5('job' || i)::uuid, i, "
           "timestamptz '2026-03-01 00:00:00Z' + i * interval '433 seconds', "
           "timestamptz '2026-03-01 00:00:40Z' + i * interval '433 seconds', 'st-' || (i % 3), "
           "'0.1.0', 'station', lpad((i % 53)::text, 5, '0'), 'fw', 'bl', 1, 'map', "
           "'IMG-' || (i / 200), 'd', 1, 1, 'sha', 'L-' || (i % 2), '1-1.' || (i / 3 % 3), "
           "CASE WHEN i % 11 = 0 THEN '' ELSE 'A' || (i / 3 % 3) END, "
           "CASE WHEN i % 5 = 0 OR (i < 60 AND i % 3 = 0) THEN 'failed' WHEN i % 13 = 0 THEN "
           "'interrupted' "
           "ELSE 'written' END, 'E' || (i % 3) "
           "FROM generate_series(1, " +
           std::to_string(kJobs) + ") AS i WHERE " + which + " ORDER BY md5(i::text) " +
           "ON CONFLICT (job_id) DO NOTHING";
}

// The fixture as stations send it: in four uploads, each out of time order, and a quarter of it
// sent a second time.
void SendFixture(const std::string& database) {
    for (const char* which : {"i % 4 = 1", "i % 4 = 3", "i % 4 = 0", "i % 4 = 2", "i % 4 = 3"}) {
        ASSERT_TRUE(Server().Sql(database, FixtureJobs(which))) << Server().Error();
    }
}

std::string LinksText(const std::string& database) {
    CentralFault fault;
    const auto central = CentralConnection::Connect(Server().AdminConnection(database), &fault);
    EXPECT_NE(central, nullptr) << fault.Detail;
    const PgResult result = central->Run(
        "SELECT count(*) || ':' || string_agg(l::text, '|' ORDER BY job_id) "
        "FROM korvalin_yield_links l",
        {}, &fault);
    EXPECT_TRUE(result) << fault.Detail;
    return result ? CentralConnection::Rows(result)[0][0].value_or("") : "";
}

TEST(YieldLinks, YieldsFromTheLinksEqualThoseFromTheJobs) {
    const std::string database = NewCentralDatabase("links");
    SendFixture(database);
    CentralFault fault;
    const auto central = CentralConnection::Connect(Server().AdminConnection(database), &fault);
    ASSERT_NE(central, nullptr) << fault.Detail;

    struct Case {
        const char* Name;
        const char* From;
        const char* To;
        const char* Station = "";
        const char* TimeZone = "UTC";
        bool ByDay = false;
        std::vector<std::string> Reference = {};
    };
    // Edges inside hours, an edge on a job's very start, steps of hours and of days in a zone
    // whose hours are offset, one station, a reference unit.
    const Case cases[] = {
        {"everything", "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", "", "UTC", true, {}},
        {"inside", "2026-03-01T05:17:23Z", "2026-03-02T13:41:07Z", "", "UTC", false, {}},
        {"on a job's start", "2026-03-01T06:00:50Z", "2026-03-01T18:01:40Z", "", "UTC", false, {}},
        {"days in Kolkata",
         "2026-03-01T05:17:23Z",
         "2026-03-02T13:41:07Z",
         "",
         "Asia/Kolkata",
         true,
         {}},
        {"one station", "2026-03-01T03:00:00Z", "2026-03-02T09:30:00Z", "st-1", "UTC", false, {}},
        {"a reference unit",
         "2026-03-01T05:17:23Z",
         "2026-03-02T13:41:07Z",
         "",
         "UTC",
         false,
         {"00007"}},
        {"nothing in it", "2026-05-01T00:00:00Z", "2026-05-02T00:00:00Z", "", "UTC", false, {}},
    };
    const auto filterOf = [](const Case& c) {
        line::YieldFilter filter;
        filter.From = c.From;
        filter.To = c.To;
        filter.Station = c.Station;
        filter.TimeZone = c.TimeZone;
        filter.ByDay = c.ByDay;
        return filter;
    };
    for (const Case& c : cases) {
        const line::LineSettings settings{{}, c.Reference};
        const auto linked = line::ReadYield(*central, settings, filterOf(c), &fault);
        ASSERT_TRUE(linked.has_value()) << c.Name << ": " << fault.Detail;
        const auto direct = line::ReadYieldFromJobs(*central, settings, filterOf(c), &fault);
        ASSERT_TRUE(direct.has_value()) << c.Name << ": " << fault.Detail;
        EXPECT_EQ(linked->dump(1), direct->dump(1)) << c.Name;
    }

    // The fixture is not trivial: retries make first-pass and final yield differ, and the
    // period's edges cut serials' jobs apart.
    const auto whole = line::ReadYield(*central, {}, filterOf(cases[0]), &fault);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ((*whole)["line"][1], 53);
    EXPECT_LT((*whole)["line"][2].get<double>(), (*whole)["line"][3].get<double>());
    const auto inside = line::ReadYield(*central, {}, filterOf(cases[1]), &fault);
    ASSERT_TRUE(inside.has_value());
    EXPECT_NE((*inside)["grid"], (*whole)["grid"]);
}

// A database that held jobs before the links existed: init-central makes every job's links from
// the rows, the same as the trigger makes them one job at a time, and lets the jobs' readers read
// them.
TEST(YieldLinks, InitCentralLinksTheJobsHeldAsTheTriggerDoes) {
    const std::string older = Server().NewDatabase("unlinked");
    std::string upToStations =
        "CREATE TABLE korvalin_schema (only_row boolean PRIMARY KEY DEFAULT true CHECK "
        "(only_row), version integer NOT NULL); INSERT INTO korvalin_schema VALUES (true, 3)";
    for (size_t step = 0; step < 3; ++step) {
        upToStations += ";\n" + std::string(CentralMigrations()[step]);
    }
    ASSERT_TRUE(Server().Sql(older, upToStations + "; CREATE ROLE jobs_reader; "
                                                   "GRANT SELECT ON korvalin_jobs TO jobs_reader"))
        << Server().Error();
    SendFixture(older);
    CentralFault fault;
    const auto central = CentralConnection::Connect(Server().AdminConnection(older), &fault);
    ASSERT_NE(central, nullptr) << fault.Detail;
    ASSERT_EQ(InitCentral(*central, &fault), CentralSchemaVersion()) << fault.Detail;
    // A role that could read the jobs may read their links.
    const PgResult reads = central->Run(
        "SELECT has_table_privilege('jobs_reader', 'korvalin_yield_links', 'SELECT')", {}, &fault);
    ASSERT_TRUE(reads) << fault.Detail;
    EXPECT_EQ(CentralConnection::Rows(reads)[0][0], "t");

    const std::string linked = NewCentralDatabase("linked");
    SendFixture(linked);
    const std::string made = LinksText(older);
    EXPECT_EQ(made.substr(0, made.find(':')), "377");  // the written and failed jobs
    EXPECT_EQ(made, LinksText(linked));
}

// Jobs are only inserted by the stations; an administrator who changes, deletes or truncates them
// leaves the links as linking every job anew makes them.
TEST(YieldLinks, JobsAnAdministratorChangesAreLinkedAnew) {
    const std::string database = NewCentralDatabase("changed");
    SendFixture(database);
    const char* changes[] = {
        "UPDATE korvalin_jobs SET serial = '00001' WHERE serial = '00002'",
        "UPDATE korvalin_jobs SET started_at = started_at - interval '20 hours' "
        "WHERE local_id % 9 = 0",
        "UPDATE korvalin_jobs SET result = 'written' WHERE local_id IN (5, 10, 15)",
        "DELETE FROM korvalin_jobs WHERE local_id % 7 = 0",
        "TRUNCATE korvalin_jobs",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        ASSERT_TRUE(Server().Sql(database, change)) << Server().Error();
        const std::string kept = LinksText(database);
        ASSERT_TRUE(Server().Sql(database, "SELECT korvalin_link_jobs(NULL)")) << Server().Error();
        EXPECT_EQ(kept, LinksText(database));
    }
    SendFixture(database);
    EXPECT_EQ(LinksText(database).substr(0, 4), "377:");
}

}  // namespace
}  // namespace korvalin::test
