// The pages' statements: each builds its whole answer as one JSON value on the server, from the
// jobs of the period read once or, for the yields, from the counts the database keeps by the half
// hour and the few jobs they leave out.
#include "line/line_queries.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace korvalin::line {
namespace {

using nlohmann::json;

// The period's and selection's jobs ($1..$6). Their columns are all in the period's index: the
// rows themselves are not read.
constexpr const char* kPeriodSelection =
    "started_at >= $1::timestamptz AND started_at < $2::timestamptz "
    "AND ($3 = '' OR lot = $3) AND ($4 = '' OR image_label = $4) AND ($5 = '' OR station = $5) "
    "AND serial NOT IN (SELECT jsonb_array_elements_text($6::jsonb))";

// The jobs of the period and selection, and those that count in a yield: written or failed. A job
// stopped by the operator, a refusal before any job, and every job of a reference unit count in
// none.
const std::string kPeriodJobs = std::string(R"(
    jobs AS (
        SELECT station, coalesce(nullif(slot_name, ''), slot, '') AS slot, serial, result,
               started_at, job_id
        FROM korvalin_jobs
        WHERE )") + kPeriodSelection +
                                R"(),
    counted AS (SELECT * FROM jobs WHERE result IN ('written', 'failed')))";

// A serial's first and last counted job within a group: first-pass yield counts serials whose
// first job wrote them, final yield those whose last job did. Plain minima and maxima: the
// server groups them by hashing, without sorting each serial's jobs.
std::string PerSerial(const std::string& name, const std::string& groups) {
    return name + " AS (SELECT " + groups +
           " serial, min(started_at) AS first_at, max(started_at) AS last_at, "
           "min(started_at) FILTER (WHERE result = 'written') = min(started_at) AS first_ok, "
           "max(started_at) FILTER (WHERE result = 'written') = max(started_at) AS last_ok "
           "FROM counted GROUP BY " +
           groups + " serial)";
}

constexpr const char* kFigures =
    "count(*) AS n, count(*) FILTER (WHERE first_ok) AS f, count(*) FILTER (WHERE last_ok) AS l";

std::string Utc(const std::string& expression) {
    return "to_char(" + expression + " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
}

std::string JsonList(const std::string& row, const std::string& order, const std::string& from) {
    return "(SELECT coalesce(json_agg(json_build_array(" + row + ") ORDER BY " + order +
           "), '[]') FROM " + from + ")";
}

std::optional<json> RunJson(CentralConnection& central, const std::string& sql,
                            const PgValues& values, CentralFault* fault) {
    const PgResult result = central.Run(sql, values, fault);
    if (!result) {
        return std::nullopt;
    }
    const auto rows = CentralConnection::Rows(result);
    if (rows.empty() || !rows[0][0].has_value()) {
        return json::object();
    }
    return json::parse(*rows[0][0]);
}

std::string JsonText(const std::vector<std::string>& list) {
    return json(list).dump(-1, ' ', false, json::error_handler_t::replace);
}

int64_t Int(const json& value) {
    return value.is_number() ? value.get<int64_t>() : 0;
}

json Table(std::vector<std::string> columns, json rows) {
    return {{"columns", std::move(columns)}, {"rows", std::move(rows)}};
}

// [name..., n, f, l] -> [name..., serials, first-pass %, final %, few]
json YieldRow(const json& row, size_t names) {
    json out = json::array();
    for (size_t i = 0; i < names; ++i) {
        out.push_back(row[i]);
    }
    const int64_t serials = Int(row[names]);
    out.push_back(serials);
    out.push_back(YieldFigure(serials, Int(row[names + 1]))["percent"]);
    out.push_back(YieldFigure(serials, Int(row[names + 2]))["percent"]);
    out.push_back(serials < kFewSerials);
    return out;
}

json YieldRows(const json& rows, size_t names) {
    json out = json::array();
    for (const json& row : rows) {
        out.push_back(YieldRow(row, names));
    }
    return out;
}

const std::string kLineNow =
    "WITH " + kPeriodJobs + ", " + PerSerial("per_station", "station,") +
    " SELECT json_build_object('now', " + Utc("now()") +
    ", 'cards', (SELECT coalesce(json_agg(json_build_object('station', station, 'host', host, "
    "'image_label', image_label, 'image_digest', image_digest, 'armed', armed, "
    "'operator', operator, 'lot', lot, 'program_version', program_version, 'slots', slots, "
    "'updated_at', " +
    Utc("updated_at") +
    ", 'silent_seconds', extract(epoch FROM now() - updated_at)) ORDER BY station), '[]') "
    "FROM korvalin_stations), 'today', " +
    JsonList("station, n, f, l, h", "station",
             std::string("(SELECT station, ") + kFigures +
                 ", count(*) FILTER (WHERE last_ok AND last_at >= now() - interval '1 hour') "
                 "AS h FROM per_station GROUP BY station) s") +
    ")";

std::string Stamp(const std::string& column) {
    return "to_char(" + column + ", 'YYYY-MM-DD HH24:MI')";
}

// What both ways of computing the yields add: failures by reason, and how many jobs were left
// out as stopped or as a reference unit's. Partial indexes hold a period's failures and stops.
const std::string kYieldTail =
    ", 'reasons', " +
    JsonList("m, n", "n DESC, m",
             std::string("(SELECT coalesce(message, '') AS m, count(*) AS n FROM korvalin_jobs "
                         "WHERE result = 'failed' AND ") +
                 kPeriodSelection + " GROUP BY 1) r") +
    ", 'stopped', (SELECT count(*) FROM korvalin_jobs WHERE result = 'interrupted' AND " +
    kPeriodSelection +
    "), 'reference', (SELECT count(*) FROM (SELECT DISTINCT jsonb_array_elements_text($6::jsonb) "
    "AS serial) r JOIN korvalin_jobs j ON j.serial = r.serial "
    "WHERE j.started_at >= $1::timestamptz AND j.started_at < $2::timestamptz))";

// The yields from the period's jobs, each serial's first and last found by grouping: any
// selection. The chart counts each serial in the hour or day of its first job in the period, by
// its first and last job in the period: its steps add up to the period's figures.
const std::string kYieldFromJobs =
    "WITH " + kPeriodJobs + ", " + PerSerial("cells", "station, slot,") + ", " +
    PerSerial("per_station", "station,") + ", " + PerSerial("per_line", "") +
    " SELECT json_build_object('grid', " +
    JsonList("station, slot, n, f, l", "station, slot",
             std::string("(SELECT station, slot, ") + kFigures +
                 " FROM cells GROUP BY station, slot) g") +
    ", 'stations', " +
    JsonList(
        "station, n, f, l", "station",
        std::string("(SELECT station, ") + kFigures + " FROM per_station GROUP BY station) s") +
    ", 'line', (SELECT json_build_array(n, f, l) FROM (SELECT " + kFigures +
    " FROM per_line) t), 'over_time', " +
    JsonList(Stamp("b") + ", n, f, l", "b",
             std::string("(SELECT date_trunc($7, first_at AT TIME ZONE $8) AS b, ") + kFigures +
                 " FROM per_line GROUP BY 1) t") +
    ", 'per_hour', " +
    JsonList(Stamp("h") + ", n", "h",
             "(SELECT date_trunc('hour', last_at AT TIME ZONE $8) AS h, count(*) AS n "
             "FROM per_line WHERE last_ok GROUP BY 1) p") +
    kYieldTail;

// A serial's first and last job within a group of the jobs counted one by one, each serial with
// its weight (1, or -1 to take off what the half hours' counts hold of it).
std::string WeighedSerials(const std::string& name, const std::string& groups,
                           const std::string& from) {
    return name + " AS (SELECT " + groups +
           " serial, min(weight) AS w, min(started_at) AS first_at, max(started_at) AS last_at, "
           "min(started_at) FILTER (WHERE written) = min(started_at) AS first_ok, "
           "max(started_at) FILTER (WHERE written) = max(started_at) AS last_ok "
           "FROM " +
           from + " GROUP BY " + groups + " serial)";
}

constexpr const char* kWeighedFigures =
    "sum(w) AS n, coalesce(sum(w) FILTER (WHERE first_ok), 0) AS f, "
    "coalesce(sum(w) FILTER (WHERE last_ok), 0) AS l";

// The counts' scope of a slot for the chosen filters: by lot and image, only by the lot (1), only
// by the image (2), by neither (3). A station's scope is 4 more, the line's 12 more.
const std::string kCellScope =
    "(CASE WHEN $3 = '' THEN 2 ELSE 0 END + CASE WHEN $4 = '' THEN 1 ELSE 0 END)";

// The chosen filters' jobs among korvalin_yield_jobs y.
constexpr const char* kChosen =
    "($3 = '' OR y.lot = $3) AND ($4 = '' OR y.image = $4) AND ($5 = '' OR y.station = $5)";

// Two tables of the same groups summed: names..., n, f, l from both, rows of no serial left out.
std::string Summed(const std::string& names, const std::string& counted,
                   const std::string& single) {
    return "(SELECT " + names +
           ", sum(n)::bigint AS n, sum(f)::bigint AS f, sum(l)::bigint AS l FROM (" + counted +
           " UNION ALL " + single + ") u GROUP BY " + names + " HAVING sum(n) > 0) s";
}

// The same yields from the half hours' counts kept by the database (korvalin_yield_counts) and
// the jobs that no count holds, counted one by one (korvalin_yield_jobs). A serial whose jobs lie
// in one UTC half hour has the same figures in every period and chart step holding that whole
// half hour: the period's whole half hours are read from the counts, provided the chart's local
// hours and days begin with UTC half hours (else the period has none). The jobs of the edges'
// parts of half hours and the serials spread over more than one half hour are counted one by
// one, as from the jobs; a reference unit's half hours held in the counts are taken off again. A
// chosen lot, image or station reads the counts made within it; with a station chosen, its
// counts are the line's. The whole half hours [$9, $10) come from kWholeHalfHours: as values, the
// server plans for their rows.
const std::string kYieldFromCounts =
    R"(WITH
    reference AS (SELECT jsonb_array_elements_text($6::jsonb) AS serial),
    single AS (
        SELECT y.*, 1 AS weight FROM korvalin_yield_jobs y
        WHERE y.started_at >= $1::timestamptz AND y.started_at < $9::timestamptz AND )" +
    std::string(kChosen) + R"(
              AND y.serial NOT IN (SELECT serial FROM reference)
        UNION ALL
        SELECT y.*, 1 FROM korvalin_yield_jobs y
        WHERE y.started_at >= $10::timestamptz AND y.started_at < $2::timestamptz AND )" +
    kChosen + R"(
              AND y.serial NOT IN (SELECT serial FROM reference)
        UNION ALL
        SELECT y.*, 1 FROM korvalin_yield_jobs y
        WHERE y.spread AND y.started_at >= $9::timestamptz
              AND y.started_at < $10::timestamptz AND )" +
    kChosen + R"(
              AND y.serial NOT IN (SELECT serial FROM reference)
        UNION ALL
        SELECT y.*, -1 FROM korvalin_yield_jobs y
        WHERE y.serial IN (SELECT serial FROM reference) AND NOT y.spread
              AND y.started_at >= $9::timestamptz AND y.started_at < $10::timestamptz AND )" +
    kChosen + R"(),
    )" +
    WeighedSerials("cells", "station, slot,", "single") + ", " +
    WeighedSerials("per_station", "station,", "single") + ", " +
    WeighedSerials("per_line", "", "single") + R"(,
    counted AS (
        SELECT h.scope - )" +
    kCellScope + R"( AS level, h.half_hour, h.station, h.slot, h.serials AS n,
               h.first_ok AS f, h.last_ok AS l
        FROM korvalin_yield_counts h
        WHERE h.scope IN ()" +
    kCellScope + ", " + kCellScope + " + 4, " + kCellScope + R"( + 12)
              AND h.half_hour >= $9::timestamptz AND h.half_hour < $10::timestamptz
              AND ($3 = '' OR h.lot = $3) AND ($4 = '' OR h.image = $4)
              AND ($5 = '' OR h.station = $5)),
    -- The line's counts: with a station chosen, the station's.
    line_counted AS (
        SELECT * FROM counted WHERE level = CASE WHEN $5 = '' THEN 12 ELSE 4 END)
    SELECT json_build_object('grid', )" +
    JsonList("station, slot, n, f, l", "station, slot",
             Summed("station, slot", "SELECT station, slot, n, f, l FROM counted WHERE level = 0",
                    std::string("SELECT station, slot, ") + kWeighedFigures +
                        " FROM cells GROUP BY station, slot")) +
    ", 'stations', " +
    JsonList("station, n, f, l", "station",
             Summed("station", "SELECT station, n, f, l FROM counted WHERE level = 4",
                    std::string("SELECT station, ") + kWeighedFigures +
                        " FROM per_station GROUP BY station")) +
    ", 'line', (SELECT json_build_array(coalesce(sum(n), 0)::bigint, coalesce(sum(f), 0)::bigint, "
    "coalesce(sum(l), 0)::bigint) FROM (SELECT n, f, l FROM line_counted UNION ALL SELECT " +
    kWeighedFigures + " FROM per_line) t), 'over_time', " +
    JsonList(
        Stamp("b") + ", n, f, l", "b",
        Summed("b",
               "SELECT date_trunc($7, half_hour AT TIME ZONE $8) AS b, n, f, l FROM line_counted",
               std::string("SELECT date_trunc($7, first_at AT TIME ZONE $8) AS b, ") +
                   kWeighedFigures + " FROM per_line GROUP BY 1")) +
    ", 'per_hour', " +
    JsonList(
        Stamp("h") + ", n", "h",
        Summed("h",
               "SELECT date_trunc('hour', half_hour AT TIME ZONE $8) AS h, l AS n, 0 AS f, 0 AS l "
               "FROM line_counted",
               "SELECT date_trunc('hour', last_at AT TIME ZONE $8) AS h, "
               "coalesce(sum(w) FILTER (WHERE last_ok), 0), 0, 0 FROM per_line GROUP BY 1")) +
    kYieldTail;

// The whole UTC half hours of the period [$1, $2) read from the counts: none (both ends $2)
// unless the time zone $3 is a whole number of half hours from UTC over them, so that its hours
// and days begin with UTC half hours.
constexpr const char* kWholeHalfHours = R"(
    SELECT CASE WHEN aligned THEN lo ELSE $2::timestamptz END,
           CASE WHEN aligned THEN hi ELSE $2::timestamptz END
    FROM (SELECT lo, hi,
                 lo < hi AND (SELECT bool_and(to_char(h AT TIME ZONE $3, 'MI:SS')
                                              IN ('00:00', '30:00'))
                              FROM generate_series(lo, hi, interval '30 minutes') h) AS aligned
          FROM (SELECT korvalin_half_hour($1::timestamptz)
                       + CASE WHEN korvalin_half_hour($1::timestamptz) < $1::timestamptz
                              THEN interval '30 minutes' ELSE interval '0' END AS lo,
                       korvalin_half_hour($2::timestamptz) AS hi) e) a)";

// A serial in digits also finds the same number written with leading zeros, as the history's
// --serial does (an index on the serial without its zeros serves it).
const std::string kDevice =
    "SELECT json_build_object('jobs', " +
    JsonList(Utc("started_at") + ", " + Utc("finished_at") +
                 ", station, coalesce(nullif(slot_name, ''), slot, ''), serial, image_label, "
                 "left(payload_sha256, 12), result, message, operator, lot, device_firmware, "
                 "blocks_written, seconds, job_id",
             "started_at DESC, job_id DESC",
             "(SELECT * FROM korvalin_jobs WHERE serial = $1 OR ($1 ~ '^[0-9]+$' AND "
             "serial ~ '^[0-9]+$' AND ltrim(serial, '0') = ltrim($1, '0')) "
             "ORDER BY started_at DESC LIMIT 5000) d") +
    ")";

constexpr const char* kRights =
    "SELECT has_any_column_privilege('korvalin_jobs', 'INSERT'), "
    "has_any_column_privilege('korvalin_jobs', 'UPDATE'), "
    "has_table_privilege('korvalin_jobs', 'DELETE'), "
    "has_table_privilege('korvalin_jobs', 'TRUNCATE')";

// The card of each station: heard ones from their rows, expected ones never heard after them.
json Cards(const json& now, const LineSettings& settings) {
    std::map<std::string, json> today;
    for (const json& row : now.value("today", json::array())) {
        const int64_t serials = Int(row[1]);
        today[row[0].get<std::string>()] = {
            {"written", Int(row[3])},
            {"failed", serials - Int(row[3])},
            {"serials", serials},
            {"first_pass_yield", YieldFigure(serials, Int(row[2]))["percent"]},
            {"final_yield", YieldFigure(serials, Int(row[3]))["percent"]},
            {"few", serials < kFewSerials},
            {"per_hour", Int(row[4])}};
    }
    json cards = json::array();
    std::set<std::string> heard;
    for (json card : now.value("cards", json::array())) {
        const std::string name = card["station"].get<std::string>();
        heard.insert(name);
        card["heard"] = true;
        card["online"] = card["silent_seconds"].get<double>() < kOfflineSeconds;
        card["expected"] =
            std::find(settings.ExpectedStations.begin(), settings.ExpectedStations.end(), name) !=
            settings.ExpectedStations.end();
        card["today"] = today.count(name) != 0 ? today[name] : json(nullptr);
        cards.push_back(std::move(card));
    }
    for (const std::string& name : settings.ExpectedStations) {
        if (heard.count(name) == 0) {
            cards.push_back({{"station", name},
                             {"heard", false},
                             {"online", false},
                             {"expected", true},
                             {"slots", json::array()},
                             {"today", today.count(name) != 0 ? today[name] : json(nullptr)}});
        }
    }
    return cards;
}

// What the device holds after its newest job that touched its flash.
json Holds(const json& jobs) {
    std::optional<json> newest;
    for (const json& job : jobs) {
        const std::string result = job[7].is_string() ? job[7].get<std::string>() : "";
        if (result != "written" && result != "failed" && result != "interrupted") {
            continue;
        }
        if (!newest.has_value()) {
            newest = job;
        }
        if (result == "written") {
            // A later job that failed or was stopped left part of an image over it.
            return {{"state", job == *newest ? "written" : "partial"},
                    {"image", job[5]},
                    {"digest", job[6]},
                    {"at", job[0]},
                    {"station", job[2]}};
        }
    }
    if (newest.has_value()) {
        return {{"state", "partial"}, {"image", nullptr}, {"at", (*newest)[0]}};
    }
    return {{"state", "none"}};
}

}  // namespace

json YieldFigure(int64_t serials, int64_t good) {
    json percent = nullptr;
    if (serials > 0) {
        percent =
            std::round(1000.0 * static_cast<double>(good) / static_cast<double>(serials)) / 10.0;
    }
    return {
        {"serials", serials}, {"good", good}, {"percent", percent}, {"few", serials < kFewSerials}};
}

std::optional<std::string> WriteRightsOnJobs(CentralConnection& central, CentralFault* fault) {
    const PgResult result = central.Run(kRights, {}, fault);
    if (!result) {
        return std::nullopt;
    }
    const auto rows = CentralConnection::Rows(result);
    constexpr const char* kNames[] = {"INSERT", "UPDATE", "DELETE", "TRUNCATE"};
    std::string rights;
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (rows.at(0).at(i) == "t") {
            rights += (rights.empty() ? "" : ", ") + std::string(kNames[i]);
        }
    }
    return rights;
}

std::optional<json> ReadLineNow(CentralConnection& central, const LineSettings& settings,
                                const std::string& todayStart, CentralFault* fault) {
    const std::optional<json> now =
        RunJson(central, kLineNow,
                {todayStart, std::string("infinity"), std::string(), std::string(), std::string(),
                 JsonText(settings.ReferenceSerials)},
                fault);
    if (!now.has_value()) {
        return std::nullopt;
    }
    return json{{"now", now->value("now", "")}, {"stations", Cards(*now, settings)}};
}

namespace {

std::optional<json> RunYield(CentralConnection& central, const std::string& sql,
                             const LineSettings& settings, const YieldFilter& filter,
                             const PgValues& more, CentralFault* fault) {
    const std::string bucket = filter.ByDay ? "day" : "hour";
    PgValues values = {filter.From,  filter.To,      filter.Lot,
                       filter.Image, filter.Station, JsonText(settings.ReferenceSerials),
                       bucket,       filter.TimeZone};
    values.insert(values.end(), more.begin(), more.end());
    const std::optional<json> read = RunJson(central, sql, values, fault);
    if (!read.has_value()) {
        return std::nullopt;
    }
    const json line = read->value("line", json::array({0, 0, 0}));
    json reasons = json::array();
    int64_t failures = 0;
    for (const json& row : read->value("reasons", json::array())) {
        failures += Int(row[1]);
    }
    int64_t running = 0;
    for (const json& row : read->value("reasons", json::array())) {
        running += Int(row[1]);
        reasons.push_back(
            {row[0], row[1],
             std::round(1000.0 * static_cast<double>(running) / static_cast<double>(failures)) /
                 10.0});
    }
    json overTime = json::array();
    for (const json& row : read->value("over_time", json::array())) {
        overTime.push_back(YieldRow(row, 1));
    }
    return json{
        {"line", YieldRow(json::array({"", line[0], line[1], line[2]}), 1)},
        {"grid", Table({"station", "slot", "serials", "first_pass_yield", "final_yield", "few"},
                       YieldRows(read->value("grid", json::array()), 2))},
        {"stations", Table({"station", "serials", "first_pass_yield", "final_yield", "few"},
                           YieldRows(read->value("stations", json::array()), 1))},
        {"over_time",
         Table({"period", "serials", "first_pass_yield", "final_yield", "few"}, overTime)},
        {"reasons", Table({"reason", "failures", "cumulative_percent"}, reasons)},
        {"per_hour", Table({"hour", "devices"}, read->value("per_hour", json::array()))},
        {"stopped", read->value("stopped", 0)},
        {"reference", read->value("reference", 0)}};
}

}  // namespace

std::optional<json> ReadYield(CentralConnection& central, const LineSettings& settings,
                              const YieldFilter& filter, CentralFault* fault) {
    const PgResult whole =
        central.Run(kWholeHalfHours, {filter.From, filter.To, filter.TimeZone}, fault);
    if (!whole) {
        return std::nullopt;
    }
    const auto rows = CentralConnection::Rows(whole);
    return RunYield(central, kYieldFromCounts, settings, filter, rows.at(0), fault);
}

std::optional<json> ReadYieldFromJobs(CentralConnection& central, const LineSettings& settings,
                                      const YieldFilter& filter, CentralFault* fault) {
    return RunYield(central, kYieldFromJobs, settings, filter, {}, fault);
}

std::optional<json> ReadDevice(CentralConnection& central, const std::string& serial,
                               CentralFault* fault) {
    const std::optional<json> read = RunJson(central, kDevice, {serial}, fault);
    if (!read.has_value()) {
        return std::nullopt;
    }
    const json jobs = read->value("jobs", json::array());
    return json{{"holds", Holds(jobs)},
                {"jobs", Table({"started_at", "finished_at", "station", "slot", "serial",
                                "image_label", "image_digest", "result", "message", "operator",
                                "lot", "device_firmware", "blocks_written", "seconds", "job_id"},
                               jobs)}};
}

}  // namespace korvalin::line
