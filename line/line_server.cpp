// The routes, the guard and the event stream on cpp-httplib.
#include "line/line_server.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "line/csv_table.h"

namespace korvalin::line {
namespace {

using nlohmann::json;

// Only the server's own scripts and styles; nothing inline, nothing from elsewhere.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// A stream with nothing to say still sends a comment this often, so that a page whose
// connection died is noticed and its thread freed.
constexpr std::chrono::seconds kKeepAlive{15};
// Threads for the requests: each open page holds one for its event stream.
constexpr size_t kServerThreads = 64;

// Doubles as the list of what may be served: LoadWebFiles skips a file whose extension has no
// entry here. Route's pattern names the same three extensions, so a new type has to be added in
// both places. The match is exact, so ".HTML" is skipped.
const std::map<std::string, std::string> kContentTypes = {
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
};

// The pages one reaches before signing in.
bool OpenWithoutSignIn(const std::string& path) {
    // Compared with the whole path. "/signin.html" has to be here, since the guard redirects there
    // and would otherwise redirect that request again without end.
    return path == "/signin" || path == "/signin.html" || path == "/style.css" ||
           path == "/signin.js" || path == "/api/texts";
}

// Bytes that are not valid UTF-8 are replaced in the output; with the default handler dump would
// throw on them, and one odd text in a table would cost the whole answer.
void SendJson(httplib::Response& response, const json& body) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                         "application/json; charset=utf-8");
}

// Sets the status itself, so a caller only has to return afterwards.
void SendFault(httplib::Response& response, const CentralFault& fault) {
    // A bad value from the page (a date the server cannot read) is the page's fault; the rest is
    // the database's.
    response.status = fault.Kind == CentralFaultKind::RowRefused ? 400 : 503;
    SendJson(response, {{"error", CentralFaultText(fault, CentralUse::Read)}});
}

// An absent parameter and an empty one look the same to the callers. For a posted form this also
// finds the fields of the form's body, which is how the sign-in token arrives.
std::string Param(const httplib::Request& request, const std::string& name) {
    return request.has_param(name.c_str()) ? request.get_param_value(name.c_str()) : std::string();
}

// The instants and filters go on as the text the page sent; a date the server cannot read comes
// back from the query as a fault. Only "step=day" counts in days, any other value in hours.
YieldFilter FilterOf(const httplib::Request& request) {
    YieldFilter filter;
    filter.From = Param(request, "from");
    filter.To = Param(request, "to");
    filter.Lot = Param(request, "lot");
    filter.Image = Param(request, "image");
    filter.Station = Param(request, "station");
    const std::string zone = Param(request, "tz");
    filter.TimeZone = zone.empty() ? "UTC" : zone;
    filter.ByDay = Param(request, "step") == "day";
    return filter;
}

// The event stream's next message.
std::string EventText(const Change& change) {
    // The blank line ends the event. The browser keeps the id and sends it back as Last-Event-ID
    // when it reconnects, which is what the stream's first message is judged by.
    return "id: " + change.Id + "\nevent: change\ndata: " + change.Kind + "\n\n";
}

}  // namespace

// Reads the files into memory once, keyed by request path, for example "/now.html" or
// "/vendor/x.js". Requests are then answered from this map and not from the disk, so a path with
// ".." in it simply matches no key.
WebFiles LoadWebFiles(const std::string& folder) {
    WebFiles files;
    std::error_code error;
    for (const char* sub : {"", "vendor/"}) {
        const std::filesystem::path dir = std::filesystem::path(folder) / sub;
        // With the error argument a folder that cannot be opened gives an empty loop instead of an
        // exception, so a missing vendor folder just adds nothing. The walk does not descend,
        // which is why vendor is listed separately.
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            const auto type = kContentTypes.find(entry.path().extension().string());
            if (!entry.is_regular_file() || type == kContentTypes.end()) {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream body;
            body << in.rdbuf();
            files["/" + std::string(sub) + entry.path().filename().string()] = {type->second,
                                                                                body.str()};
        }
    }
    return files;
}

// The pool reads the connection string from setup_, because the parameter has already been moved
// from. That needs setup_ declared before pool_ in the class. The guard and the feed are held by
// reference and must outlive the server.
LineServer::LineServer(ServerSetup setup, AccessGuard& guard, ChangeFeed& feed)
    : setup_(std::move(setup)),
      guard_(guard),
      feed_(feed),
      pool_(setup_.Connection),
      http_(std::make_unique<httplib::Server>()) {
    // The library takes ownership of the queue and deletes it, hence the bare new. Handlers run on
    // these threads at the same time, so whatever they share must be read-only or do its own
    // locking.
    http_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    Route();
}

// Defined here because the header only declares httplib::Server, and the unique_ptr needs the
// complete type to delete it.
LineServer::~LineServer() = default;

// Separate from Run, so that the caller learns of an address it cannot have before it starts
// serving. Run needs a successful Bind first.
bool LineServer::Bind(const std::string& host, int port) {
    return http_->bind_to_port(host, port);
}

void LineServer::Run() {
    http_->listen_after_bind();
}

// A stream may be waiting up to kKeepAlive, 15 seconds, for the next change while it holds one of
// the server's threads.
void LineServer::Stop() {
    feed_.Stop();  // the event streams end first, so that their threads are free to end
    http_->stop();
}

// Called once from the constructor, before any thread serves. The guard runs ahead of the routing,
// so a new route is covered without doing anything, and one that must be open has to be named in
// OpenWithoutSignIn.
void LineServer::Route() {
    httplib::Server& http = *http_;
    http.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            // Judged before the sign-in, so a wrong host name gets nothing, not even the open
            // pages.
            if (!guard_.HostAllowed(request.get_header_value("Host"))) {
                response.status = 421;  // a name that is not ours: a rebinding page
                response.set_content("421 Misdirected Request\n", "text/plain; charset=utf-8");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (guard_.NeedsSignIn() && !OpenWithoutSignIn(request.path) &&
                !guard_.SignedIn(request.get_header_value("Cookie"))) {
                // Scripts ask for these paths. A redirect would be followed and hand them the
                // sign-in page as if it were data, so they get a plain 401, while a page opened by
                // a person is sent to sign in.
                if (request.path.rfind("/api/", 0) == 0 || request.path == "/events") {
                    response.status = 401;
                } else {
                    response.set_redirect("/signin.html", 303);
                }
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    http.set_post_routing_handler(
        [](const httplib::Request& /*request*/, httplib::Response& response) {
            response.set_header("Content-Security-Policy", kContentSecurityPolicy);
            response.set_header("X-Content-Type-Options", "nosniff");
            response.set_header("Referrer-Policy", "no-referrer");
            response.set_header("X-Frame-Options", "DENY");
        });

    http.Get("/", [](const httplib::Request& /*request*/, httplib::Response& response) {
        response.set_redirect("/now.html", 303);
    });
    http.Get(R"(/[A-Za-z0-9_./-]*\.(html|css|js))",
             [this](const httplib::Request& request, httplib::Response& response) {
                 const auto file = setup_.Files.find(request.path);
                 if (file == setup_.Files.end()) {
                     response.status = 404;
                     return;
                 }
                 response.set_content(file->second.Body, file->second.Type.c_str());
             });
    http.Post("/signin", [this](const httplib::Request& request, httplib::Response& response) {
        const std::optional<std::string> session = guard_.SignIn(Param(request, "token"));
        // 303 makes the browser fetch the target with GET, so reloading the page does not post the
        // token again. The query tells the page that the token was wrong.
        if (!session.has_value()) {
            response.set_redirect("/signin.html?wrong=1", 303);
            return;
        }
        // The browser returns this as its Cookie header, which the guard checks on the requests
        // that follow.
        response.set_header("Set-Cookie", AccessGuard::SessionCookieValue(*session));
        response.set_redirect("/now.html", 303);
    });

    http.Get("/api/texts", [this](const httplib::Request& request, httplib::Response& response) {
        SendJson(response,
                 texts_.For(LanguageOfBrowser(request.get_header_value("Accept-Language"))));
    });
    // Each answer is read from the tables now: the bell only says when to ask again.
    const auto answer = [this](const httplib::Request& request, httplib::Response& response,
                               auto read) {
        // The one path for the data routes: take a connection, let read fill a JSON body, then
        // send it whole or as one CSV table. The same fault serves both steps that can fail. The
        // handlers capture this lambda by copy, since the local one is gone once Route returns.
        CentralFault fault;
        ConnectionPool::Lease central = pool_.Take(&fault);
        if (!central) {
            SendFault(response, fault);
            return;
        }
        const std::optional<json> body = read(*central, request, &fault);
        if (!body.has_value()) {
            // A refused value says nothing against the connection, so it is kept. After any other
            // fault the connection itself may be broken and must not serve the next request.
            if (fault.Kind != CentralFaultKind::RowRefused) {
                central.Drop();
            }
            SendFault(response, fault);
            return;
        }
        const std::string table = Param(request, "csv");
        if (table.empty()) {
            SendJson(response, *body);
        } else if (body->contains(table) && body->at(table).contains("columns")) {
            // The name comes from the URL, so it goes into the file name below only once it has
            // matched a key of the body. Checking contains first also matters because at throws on
            // a missing key.
            response.set_header("Content-Disposition",
                                "attachment; filename=\"korvalin-" + table + ".csv\"");
            response.set_content(TableCsv(body->at(table)), "text/csv; charset=utf-8");
        } else {
            response.status = 404;
        }
    };
    http.Get(
        "/api/now", [this, answer](const httplib::Request& request, httplib::Response& response) {
            answer(request, response,
                   [this](CentralConnection& central, const httplib::Request& r, CentralFault* f) {
                       // The page supplies the start of its day, so today's figures follow the
                       // instant the browser sent.
                       return ReadLineNow(central, setup_.Settings, Param(r, "since"), f);
                   });
        });
    http.Get(
        "/api/yield", [this, answer](const httplib::Request& request, httplib::Response& response) {
            answer(request, response,
                   [this](CentralConnection& central, const httplib::Request& r, CentralFault* f) {
                       return ReadYield(central, setup_.Settings, FilterOf(r), f);
                   });
        });
    http.Get("/api/device", [answer](const httplib::Request& request, httplib::Response& response) {
        answer(request, response,
               [](CentralConnection& central, const httplib::Request& r, CentralFault* f) {
                   return ReadDevice(central, Param(r, "serial"), f);
               });
    });

    // The bell, as Server-Sent Events. A page that comes back with the id of the last event it
    // saw and missed nothing hears nothing; one that missed a change hears it at once, and one
    // that comes fresh hears the current id, after which it reads the tables.
    http.Get("/events", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string lastSeen = request.get_header_value("Last-Event-ID");
        response.set_header("Cache-Control", "no-store");
        // The library calls this again and again until it returns false. The captures last between
        // the calls, so each stream remembers what it has sent; hence mutable.
        response.set_chunked_content_provider(
            "text/event-stream", [this, seen = lastSeen, first = true](
                                     size_t /*offset*/, httplib::DataSink& sink) mutable {
                std::string text;
                if (first) {
                    first = false;
                    // The first call does not wait, so the page hears something at once. If it
                    // last saw id 7 and the latest is 9, it gets 9 alone: the tables hold the
                    // state, so the changes between need no replay.
                    const Change latest = feed_.Latest();
                    text = "retry: 2000\n\n";
                    if (latest.Id != seen) {
                        text += EventText(latest);
                    }
                    // Set even when nothing was sent, so that the next wait starts from this id.
                    seen = latest.Id;
                } else {
                    const std::optional<Change> change = feed_.WaitAfter(seen, kKeepAlive);
                    // Asked before the change is looked at, so a stopping server ends the stream
                    // even if a change came too.
                    if (feed_.Stopped()) {
                        return false;  // the server is stopping
                    }
                    if (change.has_value()) {
                        text = EventText(*change);
                        seen = change->Id;
                    } else {
                        // A line that starts with a colon is a comment in the event format and
                        // raises no event in the page.
                        text = ": still here\n\n";
                    }
                }
                // A failed write returns false, which ends the stream and gives its thread back.
                return sink.write(text.data(), text.size());
            });
    });
}

}  // namespace korvalin::line
