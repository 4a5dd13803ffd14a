// Shows the real window for a screenshot: with "log" the log panel is open and holds a few lines.
// Ends on SIGTERM like the program. Not a test; see docs/window-*.png.
#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <string>

#include "app/form_dialogs.h"
#include "app/korvalin_application.h"
#include "app/main_form.h"
#include "app/platform/signal_close.h"

int main(int argc, char** argv) {
    using namespace korvalin;
    CloseOnSignal::InstallHandlers();
    const bool withLog = argc > 1 && std::string(argv[1]) == "log";
    KorvalinApplication application(argc, argv);
    const QTemporaryDir settingsFolder;  // the settings of this run go nowhere lasting
    MainFormDeps deps;
    deps.AppDirectoryOverride = settingsFolder.path().toStdString();
    if (withLog) {
        deps.Arguments = {"nomessages"};  // the message line in place of a box
    }
    TMainForm form(std::move(deps));
    CloseOnSignal closeOnSignal([] { QApplication::closeAllWindows(); });
    form.show();
    if (withLog) {
        form.btnHideLogClick();
        form.AddLog("Message 7 rised");
        form.AddLog("Найден прибор: Velmorant, серийный номер 00123");
        form.AddLog("Версия прошивки: ZELT-9.13as, версия загрузчика: ZELT-2.5");
        form.ShowError("Не корректный файл прошивки");
    }
    QApplication::exec();
    return 0;
}
