// What the central history's server tests share: the program's one server, history files filled
// with finished jobs, and rows compared field for field.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "history/central_connection.h"
#include "history/history_db.h"
#include "tests/support/postgres_server.h"

namespace korvalin::test {

// The server every test of this program shares; each test uses a database of its own.
PostgresServer& Server();

// count finished jobs recorded into the history file at path as station, on serials taken in
// turn from serials, each with a fresh job id.
void FillHistory(const std::string& path, const std::string& station, int count,
                 const std::vector<std::string>& serials = {"00123"});

// Every row of the file, by job id.
std::map<std::string, HistoryRow> LocalRows(const std::string& path);
// How many rows of the file are marked reported.
int64_t ReportedCount(const std::string& path);

// Every row of the central table, by job id; a job id that comes twice fails the test.
std::map<std::string, HistoryRow> CentralRows(const std::string& connection);
int64_t CentralCount(const std::string& connection);

// Each field of the row as text, the seconds to the last bit.
std::string RowText(const HistoryRow& row);

// Every local row is in the central table once, equal field for field, and the table holds no
// other row of the station.
::testing::AssertionResult CentralHoldsEveryRow(const std::map<std::string, HistoryRow>& local,
                                                const std::map<std::string, HistoryRow>& central);

// A database of its own with the central tables made.
std::string NewCentralDatabase(const std::string& stem);

}  // namespace korvalin::test
