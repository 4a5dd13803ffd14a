// libpq calls: connecting, bounding and running a statement with bound values, cancelling it from
// another thread, sorting its faults.
#include "central/central_connection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <system_error>

#include "text/render.h"

namespace korvalin {
namespace {

// SQLSTATEs sorted apart: undefined_table, lock_not_available, query_canceled (a time-out or a
// cancel), and the classes of a row's own faults: data exception and integrity constraint
// violation.
constexpr std::string_view kUndefinedTable = "42P01";
constexpr std::string_view kLockNotAvailable = "55P03";
constexpr std::string_view kQueryCanceled = "57014";
// The first two characters of a SQLSTATE name its class, so these match whole families: a unique
// violation, 23505, falls under "23" and is laid to the row, not to the server.
constexpr std::array<std::string_view, 2> kRowFaultClasses = {"22", "23"};

// The server's words for a statement that ran into statement_timeout.
constexpr std::string_view kStatementTimeout = "statement timeout";

// The session's time-outs, in milliseconds, in name order; and setting them for this session.
constexpr const char* kReadBounds =
    "SELECT setting FROM pg_settings WHERE name IN ('lock_timeout', 'statement_timeout') "
    "ORDER BY name";
// The false in both calls makes the setting last for the session; true would drop it at the end of
// the current transaction. A bare number for either setting is read as milliseconds, which is why
// Bound can pass plain counts.
constexpr const char* kWriteBounds =
    "SELECT set_config('lock_timeout', $1, false), set_config('statement_timeout', $2, false)";

// The bound in force: ours, unless the session already has a shorter one (0 is none).
std::chrono::milliseconds Shorter(const std::optional<std::string>& session,
                                  std::chrono::milliseconds ours) {
    long long current = 0;
    if (session.has_value()) {
        const auto [end, error] =
            std::from_chars(session->data(), session->data() + session->size(), current);
        // The whole text has to be a number. from_chars would stop at the first other character
        // and leave the digits before it in current, so that half-read value is put back to 0,
        // which counts as no bound.
        if (error != std::errc() || end != session->data() + session->size()) {
            current = 0;
        }
    }
    // With ours at 5000, a session value of 2000 stays 2000, while 9000 and 0 both give 5000.
    return current > 0 && current < ours.count() ? std::chrono::milliseconds(current) : ours;
}

// libpq's message on one line, without its trailing line end.
std::string OneLine(const char* message) {
    std::string text = message == nullptr ? std::string() : std::string(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

// Rounds to the nearest tenth and never goes below one tenth, so that a very short wait does not
// read as "0". 5000 ms gives 50 tenths and "5"; 340 ms gives 390 / 100 = 3 tenths and "0.3"; 0 ms
// gives "0.1".
std::string SecondsText(std::chrono::milliseconds time) {
    const long long tenths = std::max<long long>(1, (time.count() + 50) / 100);
    return std::to_string(tenths / 10) +
           (tenths % 10 == 0 ? "" : "." + std::to_string(tenths % 10));
}

std::string CentralFaultText(const CentralFault& fault, CentralUse use) {
    const bool upload = use == CentralUse::Upload;
    switch (fault.Kind) {
        case CentralFaultKind::None:
            return {};
        case CentralFaultKind::Unreachable:
            return OperatorText(
                upload ? TextId::CentralUnreachable : TextId::CentralUnreachableRead,
                {fault.Detail});
        case CentralFaultKind::TableMissing:
            return OperatorText(upload ? TextId::CentralTableMissing
                                       : TextId::CentralTableMissingRead);
        case CentralFaultKind::NotOurs:
            return OperatorText(upload ? TextId::CentralNotOurs : TextId::CentralNotOursRead);
        case CentralFaultKind::NewerSchema:
            return OperatorText(
                upload ? TextId::CentralNewerSchema : TextId::CentralNewerSchemaRead,
                {fault.Detail});
        case CentralFaultKind::Busy:
            return OperatorText(upload ? TextId::CentralBusy : TextId::CentralBusyRead,
                                {fault.Detail});
        // A refused row reads the same to the operator as any other refusal; the separate kind
        // matters only to code that looks at Kind.
        case CentralFaultKind::RowRefused:
        case CentralFaultKind::Refused:
            return OperatorText(upload ? TextId::CentralRefused : TextId::CentralRefusedRead,
                                {fault.Detail});
    }
    return {};
}

// The cancel object belongs to this class and is separate from the connection it was made from.
// Whoever holds the shared pointer may therefore keep it after the CentralConnection is gone.
CentralCanceller::~CentralCanceller() {
    PQfreeCancel(cancel_);
}

void CentralCanceller::Cancel(std::chrono::milliseconds waited) {
    // The wait is stored before the flag is raised: a thread that sees Cancelled() as true then
    // also reads the right Waited() for its message.
    waitedMs_ = waited.count();
    // Raised before PQcancel is called, so that when the running statement comes back as
    // cancelled, Judge already finds the flag set and does not take it for a refusal by the
    // server. It also stops a statement that has not started yet.
    cancelled_ = true;
    if (cancel_ != nullptr) {
        char error[256];
        PQcancel(cancel_, error, sizeof error);  // a statement that ended meanwhile is not hurt
    }
}

void PgResultClear::operator()(pg_result* result) const {
    PQclear(result);
}

// Takes over the connection, which the destructor closes. The cancel object is made here, while
// the connection is open, because PQgetCancel copies from it what a later cancel request needs.
CentralConnection::CentralConnection(pg_conn* connection)
    : connection_(connection),
      canceller_(std::make_shared<CentralCanceller>(PQgetCancel(connection))) {}

std::unique_ptr<CentralConnection> CentralConnection::Connect(const std::string& connection,
                                                              CentralFault* fault,
                                                              const CentralBounds& bounds) {
    // Later entries win, and the expanded connection string comes last: its own settings stay as
    // they are. A server that stops answering in the middle of a statement (a cable pulled) is
    // given up within about a minute instead of the system's two hours of TCP keep-alive. Our
    // texts are UTF-8 (ValidUtf8), whatever the server's own encoding.
    const std::array<const char*, 9> keywords = {
        "connect_timeout",     "application_name", "keepalives_idle",
        "keepalives_interval", "keepalives_count", "tcp_user_timeout",
        "client_encoding",     "dbname",           nullptr};
    const std::array<const char*, 9> values = {
        kCentralConnectSeconds, "korvalin", "30", "10", "3", "60000", "UTF8",
        connection.c_str(),     nullptr};
    // The last argument, 1, lets libpq expand dbname as a whole connection string. The two arrays
    // are matched by position and end at the null keyword, so an entry added to one needs its
    // partner in the other.
    PGconn* raw = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (raw == nullptr || PQstatus(raw) != CONNECTION_OK) {
        *fault = {CentralFaultKind::Unreachable,
                  raw == nullptr ? std::string("out of memory") : OneLine(PQerrorMessage(raw))};
        // A failed connection object still has to be freed, and only after its message was copied
        // into the fault above. PQfinish accepts null.
        PQfinish(raw);
        return nullptr;
    }
    // The server's notices ("already exists, skipping") are for a person at psql, not for us.
    PQsetNoticeProcessor(
        raw, [](void* /*unused*/, const char* /*message*/) {}, nullptr);
    // From here the object owns the connection, so it is closed too when Bound fails and nullptr
    // is returned.
    std::unique_ptr<CentralConnection> central(new CentralConnection(raw));
    return central->Bound(bounds, fault) ? std::move(central) : nullptr;
}

// Reads the session's present time-outs, picks the shorter of each pair, and writes the result
// back. Both statements go through Run, so a failure in either is already described in fault.
bool CentralConnection::Bound(const CentralBounds& bounds, CentralFault* fault) {
    const PgResult current = Run(kReadBounds, {}, fault);
    if (!current) {
        return false;
    }
    const std::vector<PgValues> rows = Rows(current);
    if (rows.size() != 2 || rows[0].size() != 1 || rows[1].size() != 1) {
        *fault = {CentralFaultKind::Refused, "the server did not show its time-outs"};
        return false;
    }
    // Row 0 is lock_timeout and row 1 is statement_timeout, by the query's ORDER BY name.
    // pg_settings gives both in milliseconds, so a role's 30-second statement limit arrives as
    // "30000" and is kept against 60000.
    bounds_.LockWait = Shorter(rows[0][0], bounds.LockWait);
    bounds_.StatementWait = Shorter(rows[1][0], bounds.StatementWait);
    return static_cast<bool>(Run(
        kWriteBounds,
        {std::to_string(bounds_.LockWait.count()), std::to_string(bounds_.StatementWait.count())},
        fault));
}

// Leaves fault alone when there was no cancel. Run and RunScript ask before they send anything,
// and Judge asks again for a statement that was cut off while it ran.
bool CentralConnection::RefuseWhenCancelled(CentralFault* fault) const {
    if (!canceller_->Cancelled()) {
        return false;
    }
    *fault = {CentralFaultKind::Busy,
              OperatorText(TextId::CentralExitWait, {SecondsText(canceller_->Waited())})};
    return true;
}

CentralConnection::~CentralConnection() {
    PQfinish(connection_);
}

bool CentralConnection::RunScript(const std::string& sql, CentralFault* fault) {
    if (RefuseWhenCancelled(fault)) {
        return false;
    }
    // PQexec takes several statements in one string, which PQexecParams does not. It stops at the
    // first error and returns that result, otherwise the last statement's, so one Judge call
    // covers the whole script.
    PgResult result(PQexec(connection_, sql.c_str()));
    return Judge(result, fault);
}

PgResult CentralConnection::Run(const std::string& sql, const PgValues& values,
                                CentralFault* fault) {
    if (RefuseWhenCancelled(fault)) {
        return nullptr;
    }
    // These pointers borrow the text held in values and are good only as long as it stays
    // unchanged; a null pointer is how libpq takes an SQL NULL.
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const auto& value : values) {
        pointers.push_back(value.has_value() ? value->c_str() : nullptr);
    }
    // With no types given, the server infers them from the statement, which is why some queries
    // cast their parameters. Null lengths and formats mean that values go as text, and the closing
    // 0 asks for text back.
    PgResult result(PQexecParams(connection_, sql.c_str(), static_cast<int>(pointers.size()),
                                 nullptr, pointers.data(), nullptr, nullptr, 0));
    return Judge(result, fault) ? std::move(result) : nullptr;
}

bool CentralConnection::Judge(const PgResult& result, CentralFault* fault) {
    const ExecStatusType status =
        result == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(result.get());
    // A statement without rows reports COMMAND_OK and a query TUPLES_OK, even when it found no
    // rows.
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return true;
    }
    // Errors raised by libpq itself carry no SQLSTATE. The state is then empty, matches none of
    // the codes or classes below, and ends as Refused unless the connection is down.
    const char* stateText =
        result == nullptr ? nullptr : PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    const std::string_view state = stateText == nullptr ? std::string_view() : stateText;
    const std::string words = OneLine(result == nullptr ? PQerrorMessage(connection_)
                                                        : PQresultErrorMessage(result.get()));
    // The connection is tested before the SQLSTATE: a server that shuts down can send a proper
    // error and then close, and that has to count as Unreachable.
    if (PQstatus(connection_) != CONNECTION_OK) {
        *fault = {CentralFaultKind::Unreachable, OneLine(PQerrorMessage(connection_))};
    } else if (state == kUndefinedTable) {
        *fault = {CentralFaultKind::TableMissing, words};
    } else if (state == kLockNotAvailable) {
        *fault = {CentralFaultKind::Busy,
                  OperatorText(TextId::CentralLockWait, {SecondsText(bounds_.LockWait)})};
    } else if (state == kQueryCanceled && canceller_->Cancelled()) {
        // Called only to fill in fault; the condition above has already found the cancel. A 57014
        // with neither our cancel nor the time-out words goes on to Refused.
        RefuseWhenCancelled(fault);
    } else if (state == kQueryCanceled && words.find(kStatementTimeout) != std::string::npos) {
        *fault = {CentralFaultKind::Busy,
                  OperatorText(TextId::CentralNoAnswer, {SecondsText(bounds_.StatementWait)})};
    } else if (std::find(kRowFaultClasses.begin(), kRowFaultClasses.end(), state.substr(0, 2)) !=
               kRowFaultClasses.end()) {
        *fault = {CentralFaultKind::RowRefused, words};
    } else {
        *fault = {CentralFaultKind::Refused, words};
    }
    return false;
}

// Copies everything out, so the returned rows stay usable after the result is cleared. Columns
// keep the order of the SELECT, which readers by index such as RowFromCentral depend on.
std::vector<PgValues> CentralConnection::Rows(const PgResult& result) {
    std::vector<PgValues> rows;
    const int count = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    rows.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        PgValues values;
        for (int column = 0; column < columns; ++column) {
            // PQgetvalue returns an empty string for NULL, so without this test NULL and empty
            // text would look the same.
            if (PQgetisnull(result.get(), row, column) != 0) {
                values.emplace_back(std::nullopt);
            } else {
                values.emplace_back(
                    std::string(PQgetvalue(result.get(), row, column),
                                static_cast<size_t>(PQgetlength(result.get(), row, column))));
            }
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

}  // namespace korvalin
