// Connections kept between requests.
#include "line/connection_pool.h"

namespace korvalin::line {
namespace {

// More idle connections than this are closed: a handful of pages rarely need more.
constexpr size_t kKeptConnections = 8;

}  // namespace

// Read-only sessions in UTC; a week's counts are grouped in memory rather than sorted on disk
// (a few pages at a time, each with at most this much per step of a statement). No JIT: the
// pages' statements are long texts over few rows, whose compiling took seconds where running
// them takes milliseconds.
bool MakeReadOnly(CentralConnection& connection, CentralFault* fault) {
    return connection.RunScript(
        "SET default_transaction_read_only = on; SET TimeZone = 'UTC'; "
        "SET work_mem = '64MB'; SET jit = off",
        fault);
}

ConnectionPool::Lease::~Lease() {
    if (connection_ != nullptr) {
        pool_.GiveBack(std::move(connection_));
    }
}

ConnectionPool::Lease ConnectionPool::Take(CentralFault* fault) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<CentralConnection> kept = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(kept));
        }
    }
    std::unique_ptr<CentralConnection> fresh = CentralConnection::Connect(connection_, fault);
    if (fresh != nullptr && !MakeReadOnly(*fresh, fault)) {
        fresh.reset();
    }
    return Lease(*this, std::move(fresh));
}

void ConnectionPool::GiveBack(std::unique_ptr<CentralConnection> connection) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.size() < kKeptConnections) {
        idle_.push_back(std::move(connection));
    }
}

}  // namespace korvalin::line
