// libpq calls: connecting, running a statement with bound values, sorting its faults.
#include "history/central_connection.h"

#include <libpq-fe.h>

#include <array>

#include "text/render.h"

namespace korvalin {
namespace {

// SQLSTATE undefined_table.
constexpr const char* kUndefinedTable = "42P01";

// libpq's message on one line, without its trailing line end.
std::string OneLine(const char* message) {
    // Null gives an empty text. Trailing line ends and blanks go first, before inner line ends
    // become spaces, so "a\nb\n" ends as "a b" with no blank after it.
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

// None gives an empty text. TableMissing has a fixed line and leaves the fault's Detail out; the
// other two kinds pass it on to the operator.
std::string CentralFaultText(const CentralFault& fault) {
    switch (fault.Kind) {
        case CentralFaultKind::None:
            return {};
        case CentralFaultKind::Unreachable:
            return OperatorText(TextId::CentralUnreachable, {fault.Detail});
        case CentralFaultKind::TableMissing:
            return OperatorText(TextId::CentralTableMissing);
        case CentralFaultKind::Refused:
            return OperatorText(TextId::CentralRefused, {fault.Detail});
    }
    // Reached only by a Kind that is none of the enumerators, since each case above returns.
    return {};
}

// unique_ptr calls this only for a result that is not null, so every result held in a PgResult is
// cleared once.
void PgResultClear::operator()(pg_result* result) const {
    PQclear(result);
}

// Blocks until the server has accepted or refused, or the time-out has passed. On success fault is
// left untouched, so a caller tells the outcome by the returned pointer.
std::unique_ptr<CentralConnection> CentralConnection::Connect(const std::string& connection,
                                                              CentralFault* fault) {
    // Later entries win, and the expanded connection string comes last: its own settings stay as
    // they are. A server that stops answering in the middle of a statement (a cable pulled) is
    // given up within about a minute instead of the system's two hours of TCP keep-alive.
    const std::array<const char*, 8> keywords = {
        "connect_timeout",  "application_name", "keepalives_idle", "keepalives_interval",
        "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    // Each value belongs to the keyword at the same index, and the null in both arrays ends the
    // list, so an entry must be added to both. An idle connection is probed after 30 seconds and
    // then three times 10 seconds apart, about 60 in all; tcp_user_timeout gives the same limit in
    // milliseconds for data sent but not acknowledged.
    const std::array<const char*, 8> values = {
        kCentralConnectSeconds, "korvalin", "30", "10", "3", "60000", connection.c_str(), nullptr};
    // The last argument, 1, makes libpq expand dbname as a whole connection string instead of
    // taking it as a database's name.
    PGconn* raw = PQconnectdbParams(keywords.data(), values.data(), 1);
    // libpq returns null only when it has no memory for the object. Any other failure still yields
    // an object, which holds the message and must be finished; the message is copied into fault
    // before PQfinish frees it.
    if (raw == nullptr || PQstatus(raw) != CONNECTION_OK) {
        *fault = {CentralFaultKind::Unreachable,
                  raw == nullptr ? std::string("out of memory") : OneLine(PQerrorMessage(raw))};
        PQfinish(raw);
        return nullptr;
    }
    // The server's notices ("already exists, skipping") are for a person at psql, not for us.
    PQsetNoticeProcessor(
        raw, [](void* /*unused*/, const char* /*message*/) {}, nullptr);
    // The constructor is private, so make_unique cannot call it. From here the object owns raw.
    return std::unique_ptr<CentralConnection>(new CentralConnection(raw));
}

CentralConnection::~CentralConnection() {
    PQfinish(connection_);
}

// PQexec runs the statements of one string as a single transaction unless the text has its own
// transaction commands, stops at the first error and returns the last result, so judging that one
// result covers the whole script.
bool CentralConnection::RunScript(const std::string& sql, CentralFault* fault) {
    PgResult result(PQexec(connection_, sql.c_str()));
    return Judge(result, fault);
}

PgResult CentralConnection::Run(const std::string& sql, const PgValues& values,
                                CentralFault* fault) {
    // The pointers borrow the texts in values, which outlive the call; a null pointer is how libpq
    // is told of NULL, as distinct from an empty text.
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const auto& value : values) {
        pointers.push_back(value.has_value() ? value->c_str() : nullptr);
    }
    // With no parameter types given, the server infers each from the statement. No lengths or
    // formats means text parameters, and the final 0 asks for text results, which Rows relies on.
    PgResult result(PQexecParams(connection_, sql.c_str(), static_cast<int>(pointers.size()),
                                 nullptr, pointers.data(), nullptr, nullptr, 0));
    return Judge(result, fault) ? std::move(result) : nullptr;
}

// An empty statement has neither of the two good statuses, so it counts as a failure too.
bool CentralConnection::Judge(const PgResult& result, CentralFault* fault) {
    const ExecStatusType status =
        result == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return true;
    }
    const char* state =
        result == nullptr ? nullptr : PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    // The connection is looked at before the SQLSTATE: when it broke during the statement, the
    // operator must hear that the server is gone, whatever error came with it.
    if (PQstatus(connection_) != CONNECTION_OK) {
        *fault = {CentralFaultKind::Unreachable, OneLine(PQerrorMessage(connection_))};
    } else if (state != nullptr && std::string(state) == kUndefinedTable) {
        *fault = {CentralFaultKind::TableMissing, OneLine(PQresultErrorMessage(result.get()))};
    } else {
        *fault = {CentralFaultKind::Refused,
                  OneLine(result == nullptr ? PQerrorMessage(connection_)
                                            : PQresultErrorMessage(result.get()))};
    }
    return false;
}

std::vector<PgValues> CentralConnection::Rows(const PgResult& result) {
    std::vector<PgValues> rows;
    // A null result counts as no rows and no columns, so it gives an empty list.
    const int count = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    rows.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) {
        PgValues values;
        for (int column = 0; column < columns; ++column) {
            // PQgetvalue returns an empty text for NULL as well, so only this test keeps the two
            // apart.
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
