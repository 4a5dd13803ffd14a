// What the core tells the operator: log lines and messages. The window implements it; tests record
// it.
#pragma once

#include <string>

namespace korvalin {

// Texts are 8-bit text in the system's encoding (UTF-8 on Linux).
class IOperatorReport {
  public:
    virtual ~IOperatorReport() = default;
    // Appends one line to the log; an empty text adds nothing.
    virtual void AddLog(const std::string& text) = 0;
    // Reports a refusal or failure (message box, or tones and the message line with "nomessages").
    virtual void ShowError(const std::string& text) = 0;
    // Reports an outcome; isError true behaves exactly as ShowError.
    virtual void ShowResult(const std::string& text, bool isError) = 0;
};

}  // namespace korvalin
