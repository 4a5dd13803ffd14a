// What the central history's server tests share: the program's one server, history files filled
// with finished jobs, and rows compared field for field.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "central/central_connection.h"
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

// Each column of a row by its name, its value as text; nullopt for NULL.
using ColumnValues = std::map<std::string, std::optional<std::string>>;

// Every row of the station's jobs table, every column as the file holds it, by job id. The row's
// number is named local_id, as on the server, and the station's own upload mark is left out.
std::map<std::string, ColumnValues> StationColumns(const std::string& path);

// Every row of the central table, every column, by job id; its columns' types by name.
struct CentralTable {
    std::map<std::string, std::string> Types;
    std::map<std::string, ColumnValues> Rows;
};
CentralTable ServerColumns(const std::string& connection);

// Every local row is in the central table, each of its columns there with an equal value: times
// as the same instant, numbers as the same value, everything else as the same text. Columns only
// the server has (the slot, the upload time) are not compared.
::testing::AssertionResult CentralHoldsEveryColumn(const std::map<std::string, ColumnValues>& local,
                                                   const CentralTable& central);

// A second connection that holds the jobs table, as LOCK TABLE in another session does, until it
// goes.
class TableLock {
  public:
    explicit TableLock(const std::string& connection);

  private:
    std::unique_ptr<CentralConnection> holder_;
};

// A database of its own with the central tables made.
std::string NewCentralDatabase(const std::string& stem);

}  // namespace korvalin::test
