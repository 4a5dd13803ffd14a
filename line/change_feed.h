// The bell from the central database, passed on to the open pages: a thread LISTENs on its own
// connection and counts the notifications; each page's event stream waits for the count to move.
// The notification only says that something changed; the pages read the tables again.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace korvalin::line {

// One change as an event stream sends it.
struct Change {
    std::string Id;    // "<run>-<count>": a restarted server never repeats an earlier id
    std::string Kind;  // "job", "station", or "reconnected" (something may have been missed)
};

class ChangeFeed {
  public:
    // connection: a checked libpq connection string.
    explicit ChangeFeed(std::string connection);
    ~ChangeFeed();  // Stop
    ChangeFeed(const ChangeFeed&) = delete;
    ChangeFeed& operator=(const ChangeFeed&) = delete;

    void Start();
    void Stop();

    // The latest change.
    Change Latest() const;
    // Waits until the latest change is not lastId, up to wait; nothing at a stop or the time-out.
    std::optional<Change> WaitAfter(const std::string& lastId, std::chrono::milliseconds wait);

    bool Stopped() const;

    // For the tests: a change as if the database had rung.
    void Ring(const std::string& kind);

  private:
    void Loop();
    // Listens until the connection fails or a stop; true when it was listening.
    bool ListenOnce();

    const std::string connection_;
    const std::string run_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t count_ = 0;
    std::string kind_ = "start";
    bool stopping_ = false;
    std::array<int, 2> wake_{-1, -1};  // a pipe whose byte wakes the listening thread at a stop
    std::thread thread_;
};

}  // namespace korvalin::line
