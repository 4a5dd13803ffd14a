// Starting and stopping the tests' own PostgreSQL server.
#include "tests/support/postgres_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace korvalin::test {
namespace {

// Start-up of a fresh server takes well under a second here; this guards against a hang only.
constexpr auto kReadyGuard = std::chrono::seconds(30);

// Binds a loopback socket with port 0, so that the kernel picks an unused port, and reads its
// number back. The socket is closed so that the server can bind the port itself; 0 means that bind
// or getsockname failed.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        // The port comes back in network byte order: bytes 0x9C 0x40 mean 40000.
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// Uid and Gid count only when Switch is true; the defaults mean "stay the current user".
struct ServerUser {
    bool Switch = false;  // running as root: become postgres
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// Root without a postgres account also gives Switch false, so the constructor checks geteuid()
// again to tell that case from an ordinary user.
ServerUser FindServerUser() {
    ServerUser user;
    if (geteuid() != 0) {
        return user;
    }
    const passwd* entry = getpwnam("postgres");
    if (entry != nullptr) {
        user = {true, entry->pw_uid, entry->pw_gid};
    }
    return user;
}

// Without a switch of user there is nothing to hand over, and that counts as success.
bool Chown(const std::string& path, const ServerUser& user) {
    return !user.Switch || chown(path.c_str(), user.Uid, user.Gid) == 0;
}

}  // namespace

// dir_ is declared before root_, so its path is ready for this initializer. Any early return below
// leaves pid_ at -1 and the reason in error_; the destructor's Stop() then has nothing to do.
PostgresServer::PostgresServer(bool idlePriority, const std::filesystem::path& keptFolder)
    : root_(keptFolder.empty() ? dir_.Path() : keptFolder), idlePriority_(idlePriority) {
    std::filesystem::create_directories(root_);
    const ServerUser user = FindServerUser();
    if (geteuid() == 0 && !user.Switch) {
        error_ = "running as root and no postgres user to run the server as";
        return;
    }
    // The server's user must reach its folders inside the scratch folder, and write its log.
    chmod(root_.c_str(), 0755);
    // Made before any child runs, since the child opens the log as the server's user. A kept
    // folder's earlier log is emptied here.
    WriteFile("server.log", "", 0666);
    std::filesystem::create_directory(root_ / "socket");
    if (!Chown(File("socket"), user)) {
        error_ = "cannot hand the socket folder to the postgres user";
        return;
    }
    port_ = FreePort();
    // initdb writes PG_VERSION, so its presence marks a folder that already holds a cluster;
    // initdb would refuse to fill it again.
    if (std::filesystem::exists(root_ / "data" / "PG_VERSION")) {
        Start();  // a kept folder's server, as it was left
        return;
    }
    std::filesystem::create_directory(root_ / "data");
    // PostgreSQL refuses a data folder that is open to other users or not owned by its own.
    chmod(File("data").c_str(), 0700);
    if (!Chown(File("data"), user)) {
        error_ = "cannot hand the data folder to the postgres user";
        return;
    }
    // Waits for initdb to end, as the server needs the finished cluster. --no-locale keeps sort
    // order independent of the machine's locale.
    if (!RunAsServerUser(std::string(kPostgresBin) + "initdb",
                         {"-D", File("data"), "-U", kPostgresAdmin, "--auth-local=trust",
                          "--auth-host=scram-sha-256", "-E", "UTF8", "--no-sync", "--no-locale"},
                         nullptr, true)) {
        error_ = "initdb failed (see " + File("server.log") + ")";
        return;
    }
    Start();
}

PostgresServer::~PostgresServer() {
    Stop();
}

// Forks, gives up root in the child if needed, sends its output to server.log and executes
// program. With wait, true means exit status 0. Without it, true means only that the fork worked:
// a failed exec is noticed later, when WaitReady() finds the child ended.
bool PostgresServer::RunAsServerUser(const std::string& program,
                                     const std::vector<std::string>& args, pid_t* started,
                                     bool wait) {
    const ServerUser user = FindServerUser();
    const std::string log = File("server.log");
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers refer to the strings in all, which must not change from here until execv.
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server dies with the test program, whatever ends it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Groups go first and the user last: after setuid the process no longer has the right to
        // change its groups.
        if (user.Switch &&
            (setgroups(0, nullptr) != 0 || setgid(user.Gid) != 0 || setuid(user.Uid) != 0)) {
            _exit(126);
        }
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a change of user clears it
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent pid reveals that.
        if (getppid() != parent) {
            _exit(126);
        }
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        // execv returns only on failure. _exit then leaves without running the exit handlers and
        // stdio flushes copied from the test program.
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        return false;
    }
    if (started != nullptr) {
        *started = pid;
    }
    if (!wait) {
        return true;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A server already running is left alone. After Stop() the same data folder and port_ are used
// again, so connection strings given out earlier stay valid.
bool PostgresServer::Start() {
    if (pid_ > 0) {
        return true;
    }
    if (!RunAsServerUser(
            std::string(kPostgresBin) + "postgres",
            {"-D", File("data"), "-p", std::to_string(port_), "-k", SocketFolder(), "-c",
             "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "synchronous_commit=off", "-c",
             "full_page_writes=off", "-c", "max_connections=60", "-c", "shared_buffers=16MB"},
            &pid_, false)) {
        error_ = "postgres did not start";
        pid_ = -1;
        return false;
    }
    if (!WaitReady()) {
        error_ = "postgres did not become ready (see " + File("server.log") + ")";
        // Ends a server that is still starting when the guard runs out; if WaitReady() already
        // reaped it, pid_ is -1 and this does nothing.
        Stop();
        return false;
    }
    return true;
}

bool PostgresServer::WaitReady() {
    const auto deadline = std::chrono::steady_clock::now() + kReadyGuard;
    const std::string connection = AdminConnection();
    while (std::chrono::steady_clock::now() < deadline) {
        // A server still starting up gives another answer than PQPING_OK, so the loop goes on.
        if (PQping(connection.c_str()) == PQPING_OK) {
            return true;
        }
        int status = 0;
        // The child ended by itself and is reaped here. Clearing pid_ keeps Stop() from signalling
        // a number the system may have given to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool PostgresServer::Stop() {
    if (pid_ <= 0) {
        return true;
    }
    kill(pid_, SIGINT);  // fast shutdown: clients are cut off, the data is kept
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kReadyGuard;
    // waitpid gives 0 only while the child runs; its pid, or -1 on an error, ends the loop.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return true;
}

// libpq takes a host that begins with a slash as a socket folder; the port is part of the socket
// file's name there.
std::string PostgresServer::AdminConnection(const std::string& database) const {
    return "host=" + SocketFolder() + " port=" + std::to_string(port_) + " dbname=" + database +
           " user=" + kPostgresAdmin;
}

std::string PostgresServer::TcpConnection(const std::string& database, const std::string& user,
                                          const std::string& passFile) const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + database +
           " user=" + user + " passfile=" + passFile;
}

// Opens a connection of its own for each call, so session settings do not carry over to the next
// one.
bool PostgresServer::Sql(const std::string& database, const std::string& sql) {
    PGconn* connection = PQconnectdb(AdminConnection(database).c_str());
    bool ok = PQstatus(connection) == CONNECTION_OK;
    if (ok) {
        PGresult* result = PQexec(connection, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        PQclear(result);
    }
    if (!ok) {
        // The message belongs to the connection, so it is copied before PQfinish frees it.
        error_ = PQerrorMessage(connection);
    }
    PQfinish(connection);
    return ok;
}

// The name goes into the statement unquoted, so stem must be a plain lower-case identifier: "jobs"
// gives jobs_1 on the first call, while "Jobs" would be folded to jobs_1 by the server but
// returned as Jobs_1. The result is empty on failure.
std::string PostgresServer::NewDatabase(const std::string& stem) {
    const std::string name = stem + "_" + std::to_string(++databases_);
    return Sql("postgres", "CREATE DATABASE " + name) ? name : std::string();
}

std::string PostgresServer::WriteFile(const std::string& name, const std::string& text, int mode) {
    const std::string path = File(name);
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the mode changes.
    std::ofstream(path, std::ios::binary) << text;
    // Sets the mode exactly; the umask does not apply to chmod.
    chmod(path.c_str(), static_cast<mode_t>(mode));
    return path;
}

}  // namespace korvalin::test
