// Debian's chromium, headless, driven through chromium-driver's WebDriver protocol: a fresh
// profile in a scratch folder, pages opened, scripts run in them, screenshots taken.
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace korvalin::test {

inline constexpr const char* kChromium = "/usr/bin/chromium";
inline constexpr const char* kChromeDriver = "/usr/bin/chromedriver";

// A port no one listens on now.
int UnusedPort();

class WebDriver {
  public:
    // Starts chromium-driver and a browser session whose preferred language is language
    // ("ru", "en"); Error() says why not.
    explicit WebDriver(const std::string& language);
    ~WebDriver();
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    const std::string& Error() const { return error_; }

    bool Open(const std::string& url);
    // The script's return value (a function body: "return document.title"); null on a fault.
    nlohmann::json Run(const std::string& script);
    // Polls the script until it returns true; false after the guard (a hang, not a measure).
    bool WaitFor(const std::string& script, std::chrono::seconds guard = std::chrono::seconds(20));
    // The open alert's text, if a page opened one.
    std::optional<std::string> AlertText();
    // The page as PNG bytes.
    std::string Screenshot();

  private:
    nlohmann::json Call(const std::string& method, const std::string& path,
                        const nlohmann::json& body);

    ScratchDir dir_;
    int port_ = 0;
    std::unique_ptr<RunningProgram> driver_;
    std::string session_;
    std::string error_;
};

}  // namespace korvalin::test
