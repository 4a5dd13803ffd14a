// The yields from the half hours' counts kept by the database equal those computed from the jobs
// themselves, whatever order the jobs arrive in, and the counts init-central makes from the rows a
// database held equal those the trigger keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "central/central_schema.h"
#include "line/line_queries.h"
#include "tests/central/central_support.h"

namespace korvalin::test {
namespace {

using nlohmann::json;

constexpr int kJobs = 400;

// Job i of the fixture, in two families over two days of three stations with three slots each.
// Spread: 53 serials that come back again and again, hours apart (retries on the same slot, on
// another slot, on another station), failures, jobs stopped by the operator. Near: serials of
// three jobs minutes apart on other stations and slots, some of them across a half hour's end. Two
// lots and three images, which a serial's jobs may change between. Job ids follow i, so a job sent
// twice keeps its id.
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
           std::to_string(kJobs) + ") AS i WHERE " + which +
           " UNION ALL "
           "SELECT md5('near' || i)::uuid, 1000 + i, "
           "timestamptz '2026-03-01 00:03:10Z' + i * interval '431 seconds', "
           "timestamptz '2026-03-01 00:03:50Z' + i * interval '431 seconds', 'st-' || (i % 3), "
           "'0.1.0', 'station', 'H' || lpad((i / 3)::text, 4, '0'), 'fw', 'bl', 1, 'map', "
           "'IMG-' || (i / 150), 'd', 1, 1, 'sha', 'L-' || (i / 5 % 2), '1-1.' || (i / 2 % 3), "
           "'A' || (i / 2 % 3), "
           "CASE WHEN i % 3 = 1 OR i % 7 = 0 THEN 'failed' WHEN i % 11 = 0 THEN 'interrupted' "
           "ELSE 'written' END, 'E' || (i % 4) "
           "FROM generate_series(1, " +
           std::to_string(kJobs) + ") AS i WHERE " + which + " ORDER BY 1 " +
           "ON CONFLICT (job_id) DO NOTHING";
}

// The fixture as stations send it: in four uploads, each out of time order, and a quarter of it
// sent a second time.
void SendFixture(const std::string& database) {
    for (const char* which : {"i % 4 = 1", "i % 4 = 3", "i % 4 = 0", "i % 4 = 2", "i % 4 = 3"}) {
        ASSERT_TRUE(Server().Sql(database, FixtureJobs(which))) << Server().Error();
    }
}

std::string Text(const std::string& database, const std::string& sql) {
    CentralFault fault;
    const auto central = CentralConnection::Connect(Server().AdminConnection(database), &fault);
    EXPECT_NE(central, nullptr) << fault.Detail;
    const PgResult result = central->Run(sql, {}, &fault);
    EXPECT_TRUE(result) << fault.Detail;
    return result ? CentralConnection::Rows(result)[0][0].value_or("") : "";
}

// Both tables the yields read, as one text.
std::string CountsText(const std::string& database) {
    return Text(
        database,
        "SELECT (SELECT count(*) || ':' || coalesce(string_agg(y::text, '|' ORDER BY "
        "job_id), '') FROM korvalin_yield_jobs y) || ' / ' || (SELECT count(*) || ':' "
        "|| coalesce(string_agg(h::text, '|' ORDER BY scope, half_hour, station, slot, lot, "
        "image), '') FROM korvalin_yield_counts h)");
}

TEST(YieldCounts, YieldsFromTheCountsEqualThoseFromTheJobs) {
    const std::string database = NewCentralDatabase("counts");
    SendFixture(database);
    CentralFault fault;
    const auto central = CentralConnection::Connect(Server().AdminConnection(database), &fault);
    ASSERT_NE(central, nullptr) << fault.Detail;

    struct Case {
        const char* Name;
        const char* From;
        const char* To;
        const char* TimeZone = "UTC";
        bool ByDay = false;
        const char* Station = "";
        const char* Lot = "";
        const char* Image = "";
        std::vector<std::string> Reference = {};
    };
    // Whole half hours and edges inside them, an edge on a job's very start, a period inside one
    // hour, steps of hours and of days in zones offset by whole hours, by half an hour and by
    // three quarters, each filter alone and all three together, reference units of both
    // families.
    const Case cases[] = {
        {"everything", "2026-02-01T00:00:00Z", "2026-04-01T00:00:00Z", "UTC", true},
        {"whole hours", "2026-03-01T02:00:00Z", "2026-03-02T20:00:00Z"},
        {"inside hours", "2026-03-01T05:17:23Z", "2026-03-02T13:41:07Z"},
        {"on a job's start", "2026-03-01T06:00:50Z", "2026-03-01T18:01:40Z"},
        {"inside one hour", "2026-03-01T10:05:00Z", "2026-03-01T10:50:00Z"},
        {"days in Moscow", "2026-02-28T21:00:00Z", "2026-03-02T21:00:00Z", "Europe/Moscow", true},
        {"days in Kolkata", "2026-03-01T05:17:23Z", "2026-03-02T13:41:07Z", "Asia/Kolkata", true},
        {"hours in Kolkata", "2026-03-01T02:00:00Z", "2026-03-01T20:00:00Z", "Asia/Kolkata"},
        {"hours in Kathmandu", "2026-03-01T02:15:00Z", "2026-03-01T20:15:00Z", "Asia/Kathmandu"},
        {"one station", "2026-03-01T03:00:00Z", "2026-03-02T09:30:00Z", "UTC", false, "st-1"},
        {"one lot", "2026-03-01T03:00:00Z", "2026-03-02T09:30:00Z", "UTC", false, "", "L-1"},
        {"one image", "2026-03-01T01:00:00Z", "2026-03-02T12:00:00Z", "UTC", true, "", "", "IMG-1"},
        {"a station, a lot and an image", "2026-03-01T01:00:00Z", "2026-03-02T12:00:00Z", "UTC",
         false, "st-2", "L-0", "IMG-0"},
        {"reference units",
         "2026-03-01T02:00:00Z",
         "2026-03-02T20:00:00Z",
         "UTC",
         false,
         "",
         "",
         "",
         {"00007", "H0040", "H0070"}},
        {"reference units cut by the edges",
         "2026-03-01T05:17:23Z",
         "2026-03-02T13:41:07Z",
         "UTC",
         true,
         "st-0",
         "",
         "",
         {"00007", "H0040", "H0070"}},
        {"nothing in it", "2026-05-01T00:00:00Z", "2026-05-02T00:00:00Z"},
    };
    const auto filterOf = [](const Case& c) {
        line::YieldFilter filter;
        filter.From = c.From;
        filter.To = c.To;
        filter.Station = c.Station;
        filter.Lot = c.Lot;
        filter.Image = c.Image;
        filter.TimeZone = c.TimeZone;
        filter.ByDay = c.ByDay;
        return filter;
    };
    for (const Case& c : cases) {
        const line::LineSettings settings{{}, c.Reference};
        const auto counted = line::ReadYield(*central, settings, filterOf(c), &fault);
        ASSERT_TRUE(counted.has_value()) << c.Name << ": " << fault.Detail;
        const auto direct = line::ReadYieldFromJobs(*central, settings, filterOf(c), &fault);
        ASSERT_TRUE(direct.has_value()) << c.Name << ": " << fault.Detail;
        EXPECT_EQ(counted->dump(1), direct->dump(1)) << c.Name;
        // The chart counts each serial once, in the step of its first job in the period: its
        // steps add up to the period's figures.
        std::vector<long> steps(3, 0);
        for (const json& row : (*counted)["over_time"]["rows"]) {
            const long serials = row[1].get<long>();
            steps[0] += serials;
            for (size_t yield = 1; yield < 3; ++yield) {
                steps[yield] +=
                    std::lround(static_cast<double>(serials) * row[1 + yield].get<double>() / 100);
            }
        }
        const json& line = (*counted)["line"];
        const long serials = line[1].get<long>();
        EXPECT_EQ(steps[0], serials) << c.Name;
        for (size_t yield = 1; yield < 3 && serials > 0; ++yield) {
            EXPECT_EQ(steps[yield], std::lround(static_cast<double>(serials) *
                                                line[1 + yield].get<double>() / 100))
                << c.Name;
        }
    }

    // The fixture is not trivial: both families are there (serials counted by the half hour and
    // serials counted one by one), retries make first-pass and final yield differ, and the
    // period's edges and filters cut serials' jobs apart.
    EXPECT_EQ(
        Text(database,
             "SELECT count(DISTINCT serial) FILTER (WHERE spread) > 50 AND "
             "count(DISTINCT serial) FILTER (WHERE NOT spread) > 50 FROM korvalin_yield_jobs"),
        "t");
    const auto whole = line::ReadYield(*central, {}, filterOf(cases[0]), &fault);
    ASSERT_TRUE(whole.has_value());
    EXPECT_LT((*whole)["line"][2].get<double>(), (*whole)["line"][3].get<double>());
    for (const Case& c : {cases[2], cases[9], cases[10]}) {
        const auto part = line::ReadYield(*central, {}, filterOf(c), &fault);
        ASSERT_TRUE(part.has_value());
        EXPECT_NE((*part)["grid"], (*whole)["grid"]) << c.Name;
    }
}

// A database that held jobs before the counts existed (made by version 3, or by version 4 with
// its links): init-central counts the jobs from the rows, the same as the trigger counts them one
// job at a time, and lets the jobs' readers read the counts.
TEST(YieldCounts, InitCentralCountsTheJobsHeldAsTheTriggerDoes) {
    const std::string counted = NewCentralDatabase("counted");
    SendFixture(counted);
    const std::string expected = CountsText(counted);
    EXPECT_EQ(expected.substr(0, expected.find(':')), "756");  // the written and failed jobs
    ASSERT_TRUE(Server().Sql("postgres", "CREATE ROLE jobs_reader")) << Server().Error();
    for (const size_t version : {3u, 4u}) {
        SCOPED_TRACE(version);
        const std::string older = Server().NewDatabase("uncounted");
        std::string upToVersion =
            "CREATE TABLE korvalin_schema (only_row boolean PRIMARY KEY DEFAULT true CHECK "
            "(only_row), version integer NOT NULL); INSERT INTO korvalin_schema VALUES (true, " +
            std::to_string(version) + ")";
        for (size_t step = 0; step < version; ++step) {
            upToVersion += ";\n" + std::string(CentralMigrations()[step]);
        }
        ASSERT_TRUE(
            Server().Sql(older, upToVersion + "; GRANT SELECT ON korvalin_jobs TO jobs_reader"))
            << Server().Error();
        SendFixture(older);
        CentralFault fault;
        const auto central = CentralConnection::Connect(Server().AdminConnection(older), &fault);
        ASSERT_NE(central, nullptr) << fault.Detail;
        ASSERT_EQ(InitCentral(*central, &fault), CentralSchemaVersion()) << fault.Detail;
        // A role that could read the jobs may read their counts.
        EXPECT_EQ(Text(older,
                       "SELECT has_table_privilege('jobs_reader', 'korvalin_yield_jobs', 'SELECT') "
                       "AND has_table_privilege('jobs_reader', 'korvalin_yield_counts', 'SELECT')"),
                  "t");
        EXPECT_EQ(CountsText(older), expected);
    }
}

// Jobs are only inserted by the stations; an administrator who changes, deletes or truncates them
// leaves the counts as counting every job anew makes them.
TEST(YieldCounts, JobsAnAdministratorChangesAreCountedAnew) {
    const std::string database = NewCentralDatabase("changed");
    SendFixture(database);
    const char* changes[] = {
        "UPDATE korvalin_jobs SET serial = '00001' WHERE serial = '00002'",
        "UPDATE korvalin_jobs SET serial = 'H0005' WHERE serial = 'H0006'",
        "UPDATE korvalin_jobs SET started_at = started_at - interval '20 hours' "
        "WHERE local_id % 9 = 0",
        "UPDATE korvalin_jobs SET result = 'written' WHERE local_id IN (5, 10, 15, 1004, 1007)",
        "UPDATE korvalin_jobs SET lot = 'L-9' WHERE local_id IN (1010, 1011)",
        "DELETE FROM korvalin_jobs WHERE local_id % 7 = 0",
        "TRUNCATE korvalin_jobs",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        ASSERT_TRUE(Server().Sql(database, change)) << Server().Error();
        const std::string kept = CountsText(database);
        ASSERT_TRUE(Server().Sql(database, "SELECT korvalin_count_jobs(NULL)")) << Server().Error();
        EXPECT_EQ(kept, CountsText(database));
    }
    SendFixture(database);
    EXPECT_EQ(CountsText(database).substr(0, 4), "756:");
}

}  // namespace
}  // namespace korvalin::test
