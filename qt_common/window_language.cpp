// Installing the window's translation.
#include "qt_common/window_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <iostream>

#include "text/render.h"

namespace korvalin {
namespace {

// The .qm files are embedded under this prefix by the build (qt_add_translations).
constexpr const char* kEnglishCatalogue = ":/i18n/korvalin_en.qm";

// Qt's own texts (the buttons of message boxes and file dialogs) in the operator's language, from
// the system's Qt translations (Debian's qt6-translations-l10n); English is Qt's own.
constexpr const char* kQtCatalogueRussian = "qtbase_ru";

// Owned by the application object, made once each.
QTranslator& MakeOnce(QPointer<QTranslator>& translator) {
    if (translator == nullptr) {
        translator = new QTranslator(QCoreApplication::instance());
    }
    return *translator;
}

QTranslator& WindowTranslator() {
    static QPointer<QTranslator> translator;
    return MakeOnce(translator);
}

QTranslator& QtTranslator() {
    static QPointer<QTranslator> translator;
    return MakeOnce(translator);
}

}  // namespace

Language ChooseStartLanguage() {
    const LanguageSettings settings = LanguageSettingsFromEnvironment();
    const LanguageChoice language = ChooseLanguage(settings);
    SetOperatorLanguage(language.Chosen);
    if (language.UnknownOverride) {
        std::cerr << OperatorText(TextId::UnknownLanguage, {settings.Override}) << '\n';
    }
    return language.Chosen;
}

void ApplyWindowLanguage(Language language) {
    SetOperatorLanguage(language);
    QTranslator& translator = WindowTranslator();
    QCoreApplication::removeTranslator(&translator);
    if (language == Language::English && translator.load(QString::fromLatin1(kEnglishCatalogue))) {
        QCoreApplication::installTranslator(&translator);
    }
    // Without the system's translations Qt's buttons stay English; the window works on.
    QTranslator& qtTexts = QtTranslator();
    QCoreApplication::removeTranslator(&qtTexts);
    if (language == Language::Russian &&
        qtTexts.load(QString::fromLatin1(kQtCatalogueRussian),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }
}

}  // namespace korvalin
