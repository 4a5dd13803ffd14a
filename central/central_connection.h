// One libpq connection to the central database, its statements with values always bound and
// bounded in time, and its faults sorted into what the operator is told.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace korvalin {

// Why the central database could not be used.
enum class CentralFaultKind {
    None,
    Unreachable,   // no connection: server down, wrong address, refused login
    TableMissing,  // the server has no jobs table, or an older schema: init-central was not run
    NotOurs,       // a korvalin_jobs table that another program made (no korvalin_schema)
    NewerSchema,   // tables of a newer program: Detail is their schema version
    Busy,          // a statement gave up waiting: Detail says for what
    RowRefused,    // the server refused a row for what it holds (a data or constraint error)
    Refused,       // any other error the server answered with
};

struct CentralFault {
    CentralFaultKind Kind = CentralFaultKind::None;
    std::string Detail;  // libpq's or the server's words, on one line

    explicit operator bool() const { return Kind != CentralFaultKind::None; }
};

// What the program was doing when the fault came: sending rows (which then wait on the station),
// or reading and setting up the server (where no row waits).
enum class CentralUse { Upload, Read };

// The operator's line for a fault.
std::string CentralFaultText(const CentralFault& fault, CentralUse use);

struct PgResultClear {
    void operator()(pg_result* result) const;
};
using PgResult = std::unique_ptr<pg_result, PgResultClear>;

// A statement's values: text as PostgreSQL reads it, nullopt for NULL.
using PgValues = std::vector<std::optional<std::string>>;

// How long one statement may wait. A lock that another connection holds (a LOCK TABLE, a long
// migration) is given up after LockWait, any statement after StatementWait; the rows then wait on
// the station and are sent again later. Shorter bounds that the server, the role or the
// connection string's options set are kept.
struct CentralBounds {
    std::chrono::milliseconds LockWait{5000};
    std::chrono::milliseconds StatementWait{60000};
};

// Stops the statement a connection runs, from another thread (a program that ends and waits no
// longer); every later statement of that connection is refused at once.
class CentralCanceller {
  public:
    explicit CentralCanceller(pg_cancel* cancel) : cancel_(cancel) {}
    ~CentralCanceller();
    CentralCanceller(const CentralCanceller&) = delete;
    CentralCanceller& operator=(const CentralCanceller&) = delete;

    // waited: how long the program waited, for the operator's line.
    void Cancel(std::chrono::milliseconds waited);
    bool Cancelled() const { return cancelled_; }
    std::chrono::milliseconds Waited() const { return std::chrono::milliseconds(waitedMs_); }

  private:
    pg_cancel* cancel_;
    std::atomic<bool> cancelled_{false};
    std::atomic<long long> waitedMs_{0};
};

class CentralConnection {
  public:
    // Connects with the checked connection string (CheckCentralConnection); a connection time-out
    // of kCentralConnectSeconds applies unless the string sets one. Texts go as UTF-8, and every
    // statement of the connection is bounded by bounds.
    static std::unique_ptr<CentralConnection> Connect(const std::string& connection,
                                                      CentralFault* fault,
                                                      const CentralBounds& bounds = {});
    ~CentralConnection();
    CentralConnection(const CentralConnection&) = delete;
    CentralConnection& operator=(const CentralConnection&) = delete;

    // Runs one statement; its result when it succeeded, else nothing and fault set.
    PgResult Run(const std::string& sql, const PgValues& values, CentralFault* fault);

    // Runs SQL text without values, several statements at once (a migration step); false with
    // fault set when it failed.
    bool RunScript(const std::string& sql, CentralFault* fault);

    // The rows of a result as text, nullopt for NULL.
    static std::vector<PgValues> Rows(const PgResult& result);

    // What stops this connection's statement from another thread.
    std::shared_ptr<CentralCanceller> Canceller() const { return canceller_; }

  private:
    explicit CentralConnection(pg_conn* connection);
    // Sets the session's lock and statement time-outs (keeping shorter ones); false with fault.
    bool Bound(const CentralBounds& bounds, CentralFault* fault);
    // True for a result that succeeded; else fault set from it and the connection's state.
    bool Judge(const PgResult& result, CentralFault* fault);
    // Refuses a statement once the connection was cancelled.
    bool RefuseWhenCancelled(CentralFault* fault) const;

    pg_conn* connection_;
    std::shared_ptr<CentralCanceller> canceller_;
    CentralBounds bounds_;  // in force on the server, for the operator's lines
};

// Long enough for a server across a site's network, short enough that a station's uploader and
// korvalin-cli history sync give up on an address that does not answer.
inline constexpr const char* kCentralConnectSeconds = "10";

// A duration as the operator's lines give it: seconds, with a tenth where it is not whole ("0.3").
std::string SecondsText(std::chrono::milliseconds time);

}  // namespace korvalin
