// The stations' state rows and the line's bell: what init-central makes, what the uploader
// writes, and what the README's station role may do with them.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "central/central_schema.h"
#include "central/central_uploader.h"
#include "central/station_state_row.h"
#include "central/upload_pass.h"
#include "history/history_db.h"
#include "history/job_history.h"
#include "station_view/published_state.h"
#include "tests/central/central_support.h"
#include "tests/support/scratch_dir.h"

namespace korvalin::test {
namespace {

using std::chrono::milliseconds;

// Runs the upload and state-writing code against a real PostgreSQL server and reads the outcome
// back over separate connections. Job histories go through UploadOnce or a CentralUploader thread,
// states through WriteStationState or PublishState; One then queries what was committed, and Bell
// counts the notifications that the commits sent. The tests that use the server create a new
// central database for themselves, so row counts and bell counts start from zero. A Bell has to
// exist before the first write, since PostgreSQL notifies only sessions that are already
// listening.
constexpr milliseconds kGuard{10000};
constexpr milliseconds kPoll{5};

// Polls until the condition holds or the guard time is over, and tells which of the two happened.
// The condition is tried before the clock is looked at, so it runs at least once. The steady clock
// keeps a change of the system time from shortening or stretching the wait.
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

// A connection that listens on the line's channel and counts the bells by payload.
class Bell {
  public:
    explicit Bell(const std::string& connection) : conn_(PQconnectdb(connection.c_str())) {
        EXPECT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
        // LISTEN runs outside a transaction block, so it is in force as soon as this call returns.
        PQclear(PQexec(conn_, (std::string("LISTEN ") + kLineChannel).c_str()));
    }
    ~Bell() { PQfinish(conn_); }
    Bell(const Bell&) = delete;
    Bell& operator=(const Bell&) = delete;

    // The bells that came by now; a round trip first, so that every commit before is delivered.
    std::map<std::string, int> Heard() {
        PQclear(PQexec(conn_, "SELECT 1"));
        PQconsumeInput(conn_);
        // One read may bring several notifications, so the queue is drained until it gives null.
        // Each one is allocated by libpq and has to be freed with PQfreemem.
        while (PGnotify* note = PQnotifies(conn_)) {
            ++heard_[note->extra];
            PQfreemem(note);
        }
        return heard_;
    }

  private:
    PGconn* conn_;
    std::map<std::string, int> heard_;
};

// Gives the first column of the first row as text, so counts are compared with strings such as
// "2". Each call opens its own connection and thus sees only what others have committed. No
// connection, a failed query and an empty result all give nullopt, the first two with a test
// failure recorded as well.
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

// Does a single upload pass in the calling thread, with its own handle on the history and its own
// central connection. When it returns the pass is over, so callers can check the database and the
// bell at once without waiting.
UploadReport UploadOnce(const std::string& history, const std::string& connection) {
    HistoryOpen opened = HistoryDb::Open(history, NowStamp());
    CentralFault fault;
    const auto central = CentralConnection::Connect(connection, &fault);
    EXPECT_NE(central, nullptr) << fault.Detail;
    return UploadBacklog(*opened.Db, *central, kUploadBatchRows, {}, false);
}

// Everything but the station and the phase is fixed, so two calls with the same arguments describe
// the same state, and a different phase is the only change. The bell tests depend on this.
StationState SomeState(const std::string& station, const std::string& phase) {
    StationState state;
    state.Station = station;
    state.Host = "host-1";
    state.ImageLabel = "TAVI-2.19";
    state.Armed = true;
    state.Slots = {{"A1", "1-1.4", phase, 40, "00123", ""}};
    return state;
}

// The README's station role, as docs/history.md gives it, for a login of that name.
std::string StationRoleSql(const std::string& database, const std::string& login,
                           const std::string& password) {
    // Roles belong to the whole server and not to one database, so korvalin_station may be left
    // from an earlier test or from the other login's run; the exception handler accepts that.
    // UPDATE is granted column by column, which leaves out station and written_by. The login is
    // dropped and made anew so that its password is the given one, and it gets its rights through
    // membership only.
    return "DO $$ BEGIN CREATE ROLE korvalin_station NOLOGIN; EXCEPTION WHEN duplicate_object "
           "THEN NULL; END $$; "
           "GRANT CONNECT ON DATABASE " +
           database +
           " TO korvalin_station; "
           "GRANT USAGE ON SCHEMA public TO korvalin_station; "
           "GRANT SELECT, INSERT ON korvalin_jobs TO korvalin_station; "
           "GRANT SELECT ON korvalin_schema TO korvalin_station; "
           "GRANT SELECT, INSERT, UPDATE (host, image_label, image_digest, armed, operator, lot, "
           "program_version, slots, updated_at) ON korvalin_stations TO korvalin_station; "
           "DROP ROLE IF EXISTS " +
           login + "; CREATE ROLE " + login + " LOGIN PASSWORD '" + password +
           "' IN ROLE korvalin_station;";
}

TEST(StationState, EveryPhaseHasAKeyThatReadsBack) {
    // The loop takes Stopped as the last enumerator and the values as gapless from 0. A phase
    // added after Stopped would need a new upper bound here to be covered.
    for (int i = 0; i <= static_cast<int>(TilePhase::Stopped); ++i) {
        const auto phase = static_cast<TilePhase>(i);
        EXPECT_EQ(PhaseOfKey(PhaseKey(phase)), phase) << PhaseKey(phase);
    }
    EXPECT_EQ(PhaseOfKey("melting"), std::nullopt);
}

TEST(StationState, SlotsAreValidJsonWhateverTheirBytes) {
    const std::string json = SlotsJson({{"A\"1", "1-1", "failed", 0, "\xff\x01", "<b>x</b>"}});
    EXPECT_EQ(json,
              R"([{"name":"A\"1","percent":0,"phase":"failed","port":"1-1","reason":"<b>x</b>",)"
              R"("serial":")"
              "\xEF\xBF\xBD"
              R"(\u0001"}])");
}

// A job rings once after its insert commits; the same job uploaded again (a restored backup)
// inserts nothing and rings nothing.
TEST(StationState, AJobRingsOnceEvenWhenUploadedTwice) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 1);
    // The copy is taken before the first upload, so this file knows nothing of the job having been
    // sent and offers it again.
    std::filesystem::copy_file(history, dir.File("backup.sqlite"));
    const std::string central = Server().AdminConnection(NewCentralDatabase("bell"));
    Bell bell(central);

    ASSERT_EQ(UploadOnce(history, central).Uploaded, 1);
    EXPECT_EQ(bell.Heard()["job"], 1);
    ASSERT_TRUE(UploadOnce(dir.File("backup.sqlite"), central).Ok());
    EXPECT_EQ(bell.Heard()["job"], 1);
    // A kind that never rang has no entry, and the lookup in the returned copy then gives 0.
    EXPECT_EQ(bell.Heard()["station"], 0);
}

// A state change rings; the same state written again (the periodic refresh) does not.
TEST(StationState, AChangeRingsAndARefreshDoesNot) {
    const std::string central = Server().AdminConnection(NewCentralDatabase("change"));
    Bell bell(central);
    CentralFault fault;
    const auto connection = CentralConnection::Connect(central, &fault);
    ASSERT_NE(connection, nullptr) << fault.Detail;

    ASSERT_TRUE(WriteStationState(*connection, SomeState("line-1", "writing"), &fault))
        << fault.Detail;
    // The counts add up over the test: 1 after the new row, still 1 after the identical write, 2
    // after the new phase.
    EXPECT_EQ(bell.Heard()["station"], 1);
    ASSERT_TRUE(WriteStationState(*connection, SomeState("line-1", "writing"), &fault));
    EXPECT_EQ(bell.Heard()["station"], 1);
    ASSERT_TRUE(WriteStationState(*connection, SomeState("line-1", "written"), &fault));
    EXPECT_EQ(bell.Heard()["station"], 2);
    EXPECT_EQ(One(central, "SELECT slots->0->>'phase' FROM korvalin_stations"), "written");
}

// The uploader's thread sends the latest state, and sends it again while nothing changes, so
// that its time shows the station alive.
TEST(StationState, TheUploaderSendsTheLatestStateAndRefreshesIt) {
    ScratchDir dir;
    const std::string history = dir.File("a.sqlite");
    FillHistory(history, "line-1", 2);
    const std::string central = Server().AdminConnection(NewCentralDatabase("publish"));
    UploadTiming timing;
    // Short intervals keep the test quick: no pause between states, and a refresh due after 50 ms
    // without a change.
    timing.IdlePoll = milliseconds(20);
    timing.StateSpacing = milliseconds(0);
    timing.StateRefresh = milliseconds(50);
    CentralUploader uploader({history, central, {}, timing});
    uploader.Start();
    uploader.PublishState(SomeState("line-1", "identifying"));
    // Published right behind the first, so the thread may send both or only this one. The test
    // waits for the latest phase alone and makes no claim about "identifying".
    uploader.PublishState(SomeState("line-1", "writing"));
    const std::string phase = "SELECT slots->0->>'phase' FROM korvalin_stations";
    ASSERT_TRUE(WaitUntil([&] { return One(central, phase) == "writing"; }));
    EXPECT_EQ(One(central, "SELECT count(*) FROM korvalin_jobs"), "2");

    const auto stamp = One(central, "SELECT updated_at FROM korvalin_stations");
    // Nothing is published after the stamp was read, so only the periodic refresh can move
    // updated_at.
    EXPECT_TRUE(WaitUntil(
        [&] { return One(central, "SELECT updated_at FROM korvalin_stations") != stamp; }));
    uploader.Stop();
    // All the writes for line-1 went into one row: a refresh updates and does not add.
    EXPECT_EQ(One(central, "SELECT count(*) FROM korvalin_stations"), "1");
}

// The station role of the README writes its own state row and adds jobs; it cannot change or
// delete a job, nor touch a row another login wrote.
TEST(StationState, TheStationRoleWritesOnlyItsOwnRow) {
    const std::string database = NewCentralDatabase("role");
    // Both scripts run against one database, so the second also proves that they can be repeated
    // when the shared role already exists.
    ASSERT_TRUE(Server().Sql(database, StationRoleSql(database, "station_p", "Right-p") +
                                           StationRoleSql(database, "station_q", "Right-q")))
        << Server().Error();
    // The password goes through a password file, whose fields are host, port, database, user and
    // password. Mode 0600 is needed because libpq ignores such a file when group or others have
    // access to it.
    const auto login = [&](const std::string& user, const std::string& password) {
        return Server().TcpConnection(
            database, user,
            Server().WriteFile(user + ".pgpass", "127.0.0.1:*:*:" + user + ":" + password + "\n",
                               0600));
    };
    CentralFault fault;
    const auto p = CentralConnection::Connect(login("station_p", "Right-p"), &fault);
    const auto q = CentralConnection::Connect(login("station_q", "Right-q"), &fault);
    ASSERT_NE(p, nullptr) << fault.Detail;
    ASSERT_NE(q, nullptr) << fault.Detail;

    EXPECT_TRUE(WriteStationState(*p, SomeState("line-p", "writing"), &fault)) << fault.Detail;
    EXPECT_TRUE(WriteStationState(*p, SomeState("line-p", "written"), &fault)) << fault.Detail;
    // The row for line-p was made by station_p. The same call that just worked for its writer has
    // to fail for another login, although both are in the same role with the same grants.
    EXPECT_FALSE(WriteStationState(*q, SomeState("line-p", "failed"), &fault));
    // written_by is not among the columns granted for UPDATE, so a login cannot take over a row by
    // renaming its writer.
    EXPECT_FALSE(q->Run("UPDATE korvalin_stations SET written_by = 'station_q'", {}, &fault));
    EXPECT_FALSE(q->Run("DELETE FROM korvalin_stations", {}, &fault));
    EXPECT_FALSE(p->Run("DELETE FROM korvalin_stations", {}, &fault));
    EXPECT_FALSE(p->Run("UPDATE korvalin_jobs SET serial = 'x'", {}, &fault));
    EXPECT_FALSE(p->Run("DELETE FROM korvalin_jobs", {}, &fault));
    const std::string admin = Server().AdminConnection(database);
    // Read as administrator, the row still has the last phase that station_p wrote; the "failed"
    // from station_q left no trace.
    EXPECT_EQ(One(admin, "SELECT slots->0->>'phase' || ' ' || written_by FROM korvalin_stations"),
              "written station_p");

    // Its jobs are counted for the yields by the database, one after another; the counts
    // themselves are not the station's to change.
    ScratchDir dir;
    const std::string history = dir.File("p.sqlite");
    FillHistory(history, "line-p", 3);
    EXPECT_EQ(UploadOnce(history, login("station_p", "Right-p")).Uploaded, 3);
    // Three jobs were uploaded and three are counted, while the serials in this scope add up to 1:
    // jobs and serials are separate counts.
    EXPECT_EQ(One(admin,
                  "SELECT count(*) || ' ' || (SELECT sum(serials) FROM korvalin_yield_counts "
                  "WHERE scope = 15) FROM korvalin_yield_jobs"),
              "3 1");
    // The role's script grants nothing on the yield tables, yet the upload above filled them.
    // Counting thus works for a station without giving it a way to alter the figures directly, by
    // table or by function.
    EXPECT_FALSE(p->Run("UPDATE korvalin_yield_jobs SET written = true", {}, &fault));
    EXPECT_FALSE(p->Run("DELETE FROM korvalin_yield_jobs", {}, &fault));
    EXPECT_FALSE(p->Run("UPDATE korvalin_yield_counts SET serials = 0", {}, &fault));
    EXPECT_FALSE(p->Run("DELETE FROM korvalin_yield_counts", {}, &fault));
    EXPECT_FALSE(p->Run("SELECT korvalin_count_jobs(NULL)", {}, &fault));
}

}  // namespace
}  // namespace korvalin::test
