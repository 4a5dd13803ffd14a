// The server's connections to the central database, shared by the threads that answer pages: a
// thread takes one, runs its statement and gives it back; a connection that failed is dropped and
// the next request makes a new one. Every session is read-only.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "central/central_connection.h"

namespace korvalin::line {

class ConnectionPool {
  public:
    explicit ConnectionPool(std::string connection) : connection_(std::move(connection)) {}

    // A connection in use until the lease goes.
    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<CentralConnection> connection)
            : pool_(pool), connection_(std::move(connection)) {}
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease(Lease&&) = default;

        CentralConnection* operator->() const { return connection_.get(); }
        CentralConnection& operator*() const { return *connection_; }
        explicit operator bool() const { return connection_ != nullptr; }
        // The statement failed in a way that may have broken the connection: do not keep it.
        void Drop() { connection_.reset(); }

      private:
        ConnectionPool& pool_;
        std::unique_ptr<CentralConnection> connection_;
    };

    // A kept connection or a new one; an empty lease with fault set when none can be made.
    Lease Take(CentralFault* fault);

  private:
    void GiveBack(std::unique_ptr<CentralConnection> connection);

    const std::string connection_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<CentralConnection>> idle_;
};

// Makes a session read-only, its times UTC, and gives its grouping enough memory; false with
// fault set.
bool MakeReadOnly(CentralConnection& connection, CentralFault* fault);

}  // namespace korvalin::line
