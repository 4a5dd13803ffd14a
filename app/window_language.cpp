// Installing the window's translation.
#include "app/window_language.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>

namespace korvalin {
namespace {

// The .qm files are embedded under this prefix by the build (qt_add_translations).
constexpr const char* kEnglishCatalogue = ":/i18n/korvalin_en.qm";

// Owned by the application object, made once.
QTranslator& WindowTranslator() {
    static QPointer<QTranslator> translator;
    if (translator == nullptr) {
        translator = new QTranslator(QCoreApplication::instance());
    }
    return *translator;
}

}  // namespace

void ApplyWindowLanguage(Language language) {
    SetOperatorLanguage(language);
    QTranslator& translator = WindowTranslator();
    QCoreApplication::removeTranslator(&translator);
    if (language == Language::English && translator.load(QString::fromLatin1(kEnglishCatalogue))) {
        QCoreApplication::installTranslator(&translator);
    }
}

}  // namespace korvalin
