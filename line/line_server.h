// korvalin-line's HTTP server: its pages and scripts from the web folder, the data they read, the
// event stream that rings when the tables change, and the guard in front of all of them.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "line/access_guard.h"
#include "line/change_feed.h"
#include "line/connection_pool.h"
#include "line/line_queries.h"
#include "line/page_texts.h"

namespace httplib {
class Server;
}

namespace korvalin::line {

// The files the pages are made of, by their path on the server, with their content types.
struct WebFile {
    std::string Type;
    std::string Body;
};
using WebFiles = std::map<std::string, WebFile>;

// The page files of folder (every .html, .css and .js in it and in vendor/); empty when it holds
// no page.
WebFiles LoadWebFiles(const std::string& folder);

struct ServerSetup {
    std::string Connection;  // checked libpq connection string
    LineSettings Settings;
    WebFiles Files;
};

class LineServer {
  public:
    LineServer(ServerSetup setup, AccessGuard& guard, ChangeFeed& feed);
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // Binds the address; false when it cannot.
    bool Bind(const std::string& host, int port);
    // Serves until Stop (from another thread or a signal's watcher).
    void Run();
    void Stop();

  private:
    void Route();

    ServerSetup setup_;
    AccessGuard& guard_;
    ChangeFeed& feed_;
    ConnectionPool pool_;
    PageTexts texts_;
    std::unique_ptr<httplib::Server> http_;
};

}  // namespace korvalin::line
