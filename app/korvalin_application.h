// The application object: an exception that escapes an event handler is shown in a message box
// and the loop carries on; one that escapes start-up is shown and the program still ends with 0.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace korvalin {

class IFormDialogs;

class KorvalinApplication final : public QApplication {
  public:
    KorvalinApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Where escaped exceptions are shown; the real message boxes unless a test sets its own.
    void SetDialogs(IFormDialogs* dialogs) { dialogs_ = dialogs; }

  private:
    IFormDialogs* dialogs_ = nullptr;
};

// Shows an escaped exception's message (empty for one that is not a std::exception) in an error
// box titled "Korvalin".
void ShowException(IFormDialogs& dialogs, const QString& message);

// Runs start-up and the loop; an exception that escapes is shown. Always returns exit code 0.
int RunGuarded(const std::function<void()>& run, IFormDialogs& dialogs);

}  // namespace korvalin
