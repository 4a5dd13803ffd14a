// One libpq connection to the central database, its statements with values always bound, and
// its faults sorted into what the operator is told.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace korvalin {

// Why the central database could not be used.
enum class CentralFaultKind {
    None,
    Unreachable,   // no connection: server down, wrong address, refused login
    TableMissing,  // the server has no jobs table: init-central was not run
    Refused,       // any other error the server answered with
};

struct CentralFault {
    CentralFaultKind Kind = CentralFaultKind::None;
    std::string Detail;  // libpq's or the server's words, on one line

    explicit operator bool() const { return Kind != CentralFaultKind::None; }
};

// The operator's line for a fault.
std::string CentralFaultText(const CentralFault& fault);

struct PgResultClear {
    void operator()(pg_result* result) const;
};
using PgResult = std::unique_ptr<pg_result, PgResultClear>;

// A statement's values: text as PostgreSQL reads it, nullopt for NULL.
using PgValues = std::vector<std::optional<std::string>>;

class CentralConnection {
  public:
    // Connects with the checked connection string (CheckCentralConnection); a connection time-out
    // of kCentralConnectSeconds applies unless the string sets one.
    static std::unique_ptr<CentralConnection> Connect(const std::string& connection,
                                                      CentralFault* fault);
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

  private:
    explicit CentralConnection(pg_conn* connection) : connection_(connection) {}
    // True for a result that succeeded; else fault set from it and the connection's state.
    bool Judge(const PgResult& result, CentralFault* fault);
    pg_conn* connection_;
};

// Long enough for a server across a site's network, short enough that a station's uploader and
// korvalin-cli history sync give up on an address that does not answer.
inline constexpr const char* kCentralConnectSeconds = "10";

}  // namespace korvalin
