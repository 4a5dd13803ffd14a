// WebDriver over cpp-httplib's client.
#include "tests/line/web_driver.h"

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace korvalin::test {
namespace {

using nlohmann::json;

// Drives a headless Chromium through chromedriver's HTTP interface, so that tests can open pages,
// run scripts and take screenshots. The constructor starts the driver on a free port, waits until
// it reports ready and opens one session; if that fails, it leaves the reason in error_. The other
// methods send their commands for that session through Call, which reduces every reply to its
// "value" member. Failures come back as JSON values and not as exceptions, and each method turns
// them into its own result.
constexpr auto kPoll = std::chrono::milliseconds(50);

}  // namespace

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket is closed before returning so that the driver can bind the port itself.
int UnusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

WebDriver::WebDriver(const std::string& language) : port_(UnusedPort()) {
    driver_ = std::make_unique<RunningProgram>(
        ProgramSpec{kChromeDriver, {"--port=" + std::to_string(port_)}, {}, dir_.Path("driver")});
    // The driver answers once it listens.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Until the driver listens, Call gets no reply and returns an empty object, for which "ready"
    // defaults to false; the loop just tries again for up to 20 seconds.
    while (Call("GET", "/status", nullptr).value("ready", false) != true) {
        if (std::chrono::steady_clock::now() > giveUp) {
            error_ = "chromedriver did not start";
            return;
        }
        std::this_thread::sleep_for(kPoll);
    }
    // The profile lies in this object's own scratch directory, so no cookies or settings carry
    // over from another browser. The language is given as switches and again as a preference
    // below.
    json args = {"--headless=new",          "--disable-gpu",
                 "--window-size=1400,1000", "--user-data-dir=" + dir_.File("profile"),
                 "--lang=" + language,      "--accept-lang=" + language};
    if (geteuid() == 0) {
        args.push_back("--no-sandbox");  // chromium's sandbox refuses to run as root
    }
    const json made = Call("POST", "/session",
                           {{"capabilities",
                             {{"alwaysMatch",
                               {{"browserName", "chrome"},
                                {"goog:chromeOptions",
                                 {{"binary", kChromium},
                                  {"args", args},
                                  {"prefs", {{"intl.accept_languages", language}}}}}}}}}});
    // A refused session has no sessionId but an error object, which goes whole into the message.
    session_ = made.value("sessionId", "");
    if (session_.empty()) {
        error_ = "no browser session: " + made.dump();
    }
}

// This body runs before the members are destroyed, so the driver is still up to close the browser.
WebDriver::~WebDriver() {
    if (!session_.empty()) {
        Call("DELETE", "/session/" + session_, nullptr);
    }
}

// Any method other than GET and POST is sent as DELETE, and the body is used by POST alone. A lost
// connection, a reply that is not JSON and a reply without "value" all give an empty object. The
// driver's own errors come through as an object with an "error" key, which callers look for.
json WebDriver::Call(const std::string& method, const std::string& path, const json& body) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(std::chrono::seconds(60));
    httplib::Result result = method == "GET" ? client.Get(path.c_str())
                             : method == "POST"
                                 ? client.Post(path.c_str(), body.dump(), "application/json")
                                 : client.Delete(path.c_str());
    if (!result) {
        return json::object();
    }
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // falls through to the empty result.
    const json answer = json::parse(result->body, nullptr, false);
    return answer.is_object() && answer.contains("value") ? answer["value"] : json::object();
}

// A completed navigation answers null, on which contains gives false; a refused one answers an
// object with "error".
bool WebDriver::Open(const std::string& url) {
    return !Call("POST", "/session/" + session_ + "/url", {{"url", url}}).contains("error");
}

// The script is run as a function body, so it needs a return to give a value. A script that throws
// yields null, and so does one that returns an object with an "error" key of its own.
json WebDriver::Run(const std::string& script) {
    const json value = Call("POST", "/session/" + session_ + "/execute/sync",
                            {{"script", script}, {"args", json::array()}});
    return value.is_object() && value.contains("error") ? json(nullptr) : value;
}

// Only the boolean true ends the wait; 1 or a non-empty string does not. A script that throws
// because its element is not there yet counts as not true and is tried again.
bool WebDriver::WaitFor(const std::string& script, std::chrono::seconds guard) {
    const auto giveUp = std::chrono::steady_clock::now() + guard;
    while (Run(script) != true) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

std::optional<std::string> WebDriver::AlertText() {
    const json value = Call("GET", "/session/" + session_ + "/alert/text", nullptr);
    // Without an open alert the driver answers an error object and not a string, which becomes
    // nullopt.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return std::nullopt;
}

std::string WebDriver::Screenshot() {
    const json value = Call("GET", "/session/" + session_ + "/screenshot", nullptr);
    if (!value.is_string()) {
        return {};
    }
    const std::string text = value.get<std::string>();
    // Decoding gives three bytes for every four characters, so a buffer a little longer than the
    // text always has room.
    std::string bytes(text.size() + 3, '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
    if (size < 0) {
        return {};
    }
    // The block decoder counts the padding's bytes as zeros: PNG ends with its IEND chunk.
    size_t end = static_cast<size_t>(size);
    // Eight characters decode to 6 bytes: with "==" at the end 4 of them are real, with a single
    // "=" 5.
    const bool two = text.size() >= 2 && text[text.size() - 2] == '=';
    end -= two ? 2U : (text.back() == '=' ? 1U : 0U);
    bytes.resize(end);
    return bytes;
}

}  // namespace korvalin::test
