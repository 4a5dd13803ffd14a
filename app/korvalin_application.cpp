// The application object and the guarded start-up.
#include "app/korvalin_application.h"

#include <exception>

#include "app/form_dialogs.h"

namespace korvalin {

// Catches exceptions at two levels, around the delivery of an event and around the whole run
// function, and shows both through ShowException. QApplication keeps using argc and argv, so they
// must outlive this object.
KorvalinApplication::KorvalinApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KorvalinApplication::notify(QObject* receiver, QEvent* event) {
    IFormDialogs& dialogs = dialogs_ != nullptr ? *dialogs_ : RealFormDialogs();
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(dialogs, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowException(dialogs, QString());
    }
    // Reached only after a caught exception: the event is reported as not handled.
    return false;
}

void ShowException(IFormDialogs& dialogs, const QString& message) {
    // No parent is passed, so the box can appear before a window exists.
    dialogs.ShowMessage(nullptr, QMessageBox::Critical, QStringLiteral("Korvalin"), message);
}

int RunGuarded(const std::function<void()>& run, IFormDialogs& dialogs) {
    try {
        run();
    } catch (const std::exception& error) {
        ShowException(dialogs, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowException(dialogs, QString());
    }
    return 0;
}

}  // namespace korvalin
