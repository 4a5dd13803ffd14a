// Shows the real window for a screenshot: with "log" the log panel is open and holds a few lines;
// with "simulate" the simulated bench's device is found. The language follows KORVALIN_LANG and
// the locale, as in the program. With "--save FILE.png" the window draws itself into FILE.png
// a second after start (time for the device search) and the program ends; this works on the
// offscreen platform. Otherwise it ends on SIGTERM like the program. Not a test; see
// docs/window-*.png.
#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/form_dialogs.h"
#include "app/korvalin_application.h"
#include "app/main_form.h"
#include "qt_common/signal_close.h"
#include "qt_common/window_language.h"

int main(int argc, char** argv) {
    using namespace korvalin;
    CloseOnSignal::InstallHandlers();
    bool withLog = false;
    bool simulate = false;
    std::string savePath;
    const std::vector<std::string> words(argv + 1, argv + argc);
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "log") {
            withLog = true;
        } else if (words[i] == "simulate") {
            simulate = true;
        } else if (words[i] == "--save" && i + 1 < words.size()) {
            savePath = words[++i];
        }
    }
    KorvalinApplication application(argc, argv);
    ApplyWindowLanguage(ChooseLanguage(LanguageSettingsFromEnvironment()).Chosen);
    const QTemporaryDir settingsFolder;  // the settings of this run go nowhere lasting
    MainFormDeps deps;
    deps.AppDirectoryOverride = settingsFolder.path().toStdString();
    if (withLog) {
        deps.Arguments.push_back("nomessages");  // the message line in place of a box
    }
    if (simulate) {
        deps.Arguments.push_back("simulate");
    }
    TMainForm form(std::move(deps));
    CloseOnSignal closeOnSignal([] { QApplication::closeAllWindows(); });
    form.show();
    if (withLog) {
        form.btnHideLogClick();
        form.Model().AddLog("Message 7 rised");
        form.Model().AddLog("Найден прибор: Velmorant, серийный номер 00123");
        form.Model().AddLog("Версия прошивки: ZELT-9.13as, версия загрузчика: ZELT-2.5");
        form.Model().ShowError("Не корректный файл прошивки");
    }
    int status = 0;
    if (!savePath.empty()) {
        QTimer::singleShot(1000, &form, [&form, &savePath, &status] {
            if (!form.grab().save(QString::fromStdString(savePath))) {
                std::fprintf(stderr, "cannot save %s\n", savePath.c_str());
                status = 1;
            }
            QApplication::quit();
        });
    }
    QApplication::exec();
    return status;
}
