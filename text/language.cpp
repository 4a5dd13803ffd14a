// The choice of the operator's language, and the process-wide setting.
#include "text/language.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "text/system_locale.h"

namespace korvalin {
namespace {

// Turns the environment's settings into one of two languages and keeps the language in use in an
// atomic shared by the whole process. LanguageSettingsFromEnvironment gathers the strings, and
// ChooseLanguage decides from them alone. The choice takes effect only once it is passed to
// SetOperatorLanguage.
std::atomic<Language> gOperatorLanguage{Language::Russian};

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and one set to nothing both come back empty; a string must not be built
    // from a null pointer.
    return value == nullptr ? std::string() : std::string(value);
}

// The locale's language part: "ru_RU.UTF-8" -> "ru", "C.UTF-8" -> "C", "de@euro" -> "de", and
// Windows' "ru-RU" -> "ru".
std::string_view LanguagePart(std::string_view locale) {
    // Without a separator find_first_of returns npos, so the whole name is kept.
    return locale.substr(0, locale.find_first_of("_.@-"));
}

// KORVALIN_LANG=EN means what en does.
std::string AsciiLowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

Language LocaleLanguage(std::string_view locale) {
    const std::string_view part = LanguagePart(locale);
    if (part.empty() || part == "ru" || part == "C" || part == "POSIX") {
        return Language::Russian;
    }
    return Language::English;
}

}  // namespace

LanguageChoice ChooseLanguage(const LanguageSettings& settings) {
    const std::string override = AsciiLowerCase(settings.Override);
    if (override == "ru") {
        return {Language::Russian, false};
    }
    if (override == "en") {
        return {Language::English, false};
    }
    // Tested after both valid values have returned, so any text left is unknown: "fr" with
    // LANG=de_DE gives English with the flag set.
    const bool unknownOverride = !settings.Override.empty();
    for (const std::string* locale : {&settings.LcAll, &settings.LcMessages, &settings.Lang}) {
        if (!locale->empty()) {
            return {LocaleLanguage(*locale), unknownOverride};
        }
    }
    return {Language::Russian, unknownOverride};
}

LanguageSettings LanguageSettingsFromEnvironment() {
    LanguageSettings settings{Variable("KORVALIN_LANG"), Variable("LC_ALL"),
                              Variable("LC_MESSAGES"), Variable("LANG")};
    // Only the lowest-ranking setting is filled in, so LC_ALL and LC_MESSAGES still win over the
    // system's name.
    if (settings.Lang.empty()) {
        settings.Lang = SystemLocaleName();
    }
    return settings;
}

void SetOperatorLanguage(Language language) {
    gOperatorLanguage.store(language);
}

Language OperatorLanguage() {
    return gOperatorLanguage.load();
}

}  // namespace korvalin
