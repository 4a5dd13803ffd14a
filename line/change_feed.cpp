// LISTEN on a connection of its own, with a reconnect after a fault.
#include "line/change_feed.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <random>

#include "central/station_state_row.h"

namespace korvalin::line {
namespace {

// Turns database notifications into a counter that threads can wait on. Loop calls ListenOnce
// again and again, pausing between tries; ListenOnce holds one connection and calls Ring, which
// moves count_ and wakes the threads in WaitAfter. mutex_ guards count_, kind_ and stopping_. Stop
// has two kinds of sleepers to reach: changed_ wakes those on the condition variable, the pipe
// wakes the listening thread in poll.
constexpr std::chrono::milliseconds kReconnectWait{2000};

std::string RunName() {
    std::random_device random;
    return std::to_string(random() % 1000000000U);
}

}  // namespace

ChangeFeed::ChangeFeed(std::string connection)
    : connection_(std::move(connection)), run_(RunName()) {}

ChangeFeed::~ChangeFeed() {
    Stop();
}

void ChangeFeed::Start() {
    // Does nothing while a thread already runs; without the pipe no thread is started.
    if (thread_.joinable() || pipe2(wake_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    thread_ = std::thread([this] { Loop(); });
}

void ChangeFeed::Stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set before the byte is written: the listening thread, once woken, looks at this flag to
        // leave its loop.
        stopping_ = true;
    }
    changed_.notify_all();
    if (!thread_.joinable()) {
        return;
    }
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
    // Joined before the closes, because the thread may poll wake_[0] until it ends.
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
}

bool ChangeFeed::Stopped() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

Change ChangeFeed::Latest() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return {run_ + "-" + std::to_string(count_), kind_};
}

std::optional<Change> ChangeFeed::WaitAfter(const std::string& lastId,
                                            std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto current = [&] { return run_ + "-" + std::to_string(count_); };
    // A different id ends the wait at once: with "5-3" given, run_ "5" and the count at 6, the
    // caller gets "5-6" and only the newest kind.
    changed_.wait_for(lock, wait, [&] { return stopping_ || current() != lastId; });
    if (stopping_ || current() == lastId) {
        return std::nullopt;
    }
    return Change{current(), kind_};
}

void ChangeFeed::Ring(const std::string& kind) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        kind_ = kind;
    }
    changed_.notify_all();
}

bool ChangeFeed::ListenOnce() {
    // The defaults come first, so that the string's own settings win; a server that stops
    // answering is noticed by the keepalives.
    const std::array<const char*, 6> keys = {
        "connect_timeout",  "keepalives_idle", "keepalives_interval",
        "keepalives_count", "dbname",          nullptr};
    const std::array<const char*, 6> values = {"10", "30", "10", "3", connection_.c_str(), nullptr};
    // The 1 lets libpq expand dbname as a full connection string, whose settings replace the keys
    // before it.
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    const auto finish = [&](bool listened) {
        PQfinish(conn);
        return listened;
    };
    if (PQstatus(conn) != CONNECTION_OK) {
        return finish(false);
    }
    PGresult* listen = PQexec(conn, (std::string("LISTEN ") + kLineChannel).c_str());
    const bool listening = PQresultStatus(listen) == PGRES_COMMAND_OK;
    PQclear(listen);
    if (!listening) {
        return finish(false);
    }
    // Rung only after LISTEN has succeeded: any earlier, a change between the pages' reading and
    // the LISTEN would go unnoticed.
    Ring("reconnected");  // whatever happened while nobody listened is read again
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                break;
            }
        }
        std::array<pollfd, 2> fds = {pollfd{PQsocket(conn), POLLIN, 0},
                                     pollfd{wake_[0], POLLIN, 0}};
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents != 0) {
            continue;  // a stop: looked at above
        }
        if (PQconsumeInput(conn) == 0) {
            break;  // the connection is gone
        }
        std::string kind;
        while (PGnotify* note = PQnotifies(conn)) {
            // extra lives inside note, so it is copied before the free; the last payload wins.
            kind = note->extra;
            PQfreemem(note);
        }
        if (!kind.empty()) {
            Ring(kind);  // several at once ring once: the pages read everything again anyway
        }
    }
    return finish(true);
}

void ChangeFeed::Loop() {
    for (;;) {
        ListenOnce();
        std::unique_lock<std::mutex> lock(mutex_);
        // Waiting on changed_ instead of sleeping lets Stop cut the pause short.
        changed_.wait_for(lock, kReconnectWait, [this] { return stopping_; });
        if (stopping_) {
            return;
        }
    }
}

}  // namespace korvalin::line
