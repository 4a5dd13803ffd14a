// A PostgreSQL 15 server of the test program's own, from Debian's packages: made with initdb in a
// scratch folder, listening on a Unix socket in that folder and on 127.0.0.1 at a free port, run
// as the postgres user when the tests run as root (the server refuses root). It is stopped when
// the object goes, and dies with the test program if that is killed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/scratch_dir.h"

namespace korvalin::test {

inline constexpr const char* kPostgresBin = "/usr/lib/postgresql/15/bin/";
// The superuser initdb makes; the socket trusts it, TCP asks every role for its password.
inline constexpr const char* kPostgresAdmin = "korvalin_admin";

class PostgresServer {
  public:
    // Made and started; Error() says why not. An idle-priority server runs only on a processor
    // nothing else wants (a benchmark's stand-in for a server on another machine). A kept folder
    // holds the server's files instead of a scratch folder: they stay when the object goes, and a
    // server made there before is started again as it was left.
    explicit PostgresServer(bool idlePriority = false,
                            const std::filesystem::path& keptFolder = {});
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    const std::string& Error() const { return error_; }
    bool Running() const { return pid_ > 0; }

    // Fast shutdown, and a start on the same folder and port (the server going away under a
    // client and coming back).
    bool Stop();
    bool Start();

    int Port() const { return port_; }
    std::string SocketFolder() const { return File("socket"); }
    // The admin's connection to database over the socket.
    std::string AdminConnection(const std::string& database = "postgres") const;
    // A connection over TCP to 127.0.0.1 as user, with the password file given (never a
    // password in the string).
    std::string TcpConnection(const std::string& database, const std::string& user,
                              const std::string& passFile) const;

    // Runs SQL as the admin; false (Error set) when it failed.
    bool Sql(const std::string& database, const std::string& sql);
    // A new empty database; its name is unique within this server.
    std::string NewDatabase(const std::string& stem);

    // A file in the server's scratch folder readable by everyone (password files).
    std::string WriteFile(const std::string& name, const std::string& text, int mode);

  private:
    bool RunAsServerUser(const std::string& program, const std::vector<std::string>& args,
                         pid_t* started, bool wait);
    bool WaitReady();

    std::string File(const std::string& name) const { return (root_ / name).string(); }

    ScratchDir dir_;
    std::filesystem::path root_;  // the scratch folder, or the kept one
    std::string error_;
    int port_ = 0;
    pid_t pid_ = -1;
    int databases_ = 0;
    bool idlePriority_ = false;
};

}  // namespace korvalin::test
