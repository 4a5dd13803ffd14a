// The choice of language from KORVALIN_LANG and the locale variables.
#include <gtest/gtest.h>

#include "text/language.h"

namespace korvalin {
namespace {

// Checks the language rule on settings passed in as values, so the result doesn't hang on the
// environment the tests run in. The rows expect a known override to win, and otherwise the first
// non-empty locale value to decide: Russian for ru, C, POSIX or nothing at all, English for other
// languages. The second test covers the current operator language, a state kept outside the test,
// which a scope object changes and puts back.
TEST(ChooseLanguage, OverrideThenTheFirstNonEmptyLocaleVariable) {
    struct Case {
        const char* Name;
        // The four strings stand in this order: the override, LC_ALL, LC_MESSAGES, LANG.
        LanguageSettings Settings;
        Language Chosen;
        // Reported apart from the language: an override that isn't recognised is flagged, yet the
        // choice goes on as if it were empty.
        bool UnknownOverride;
    };
    // For example {"fr", "", "", "de_DE.UTF-8"}: fr is unknown and sets the flag, the two empty
    // values are passed over, and German in LANG gives English. The rue_UA row keeps the match to
    // the whole language code, not its first two letters.
    const Case cases[] = {
        {"nothing set", {}, Language::Russian, false},
        {"C locale", {"", "", "", "C"}, Language::Russian, false},
        {"C.UTF-8", {"", "", "", "C.UTF-8"}, Language::Russian, false},
        {"POSIX", {"", "", "", "POSIX"}, Language::Russian, false},
        {"Russian", {"", "", "", "ru_RU.UTF-8"}, Language::Russian, false},
        {"Russian in Ukraine", {"", "", "", "ru_UA"}, Language::Russian, false},
        {"bare ru", {"", "", "", "ru"}, Language::Russian, false},
        {"German", {"", "", "", "de_DE.UTF-8"}, Language::English, false},
        {"English", {"", "", "", "en_GB.UTF-8"}, Language::English, false},
        {"a language starting with r", {"", "", "", "ro_RO.UTF-8"}, Language::English, false},
        {"Rusyn is not Russian", {"", "", "", "rue_UA"}, Language::English, false},
        {"a Windows locale name, Russian", {"", "", "", "ru-RU"}, Language::Russian, false},
        {"a Windows locale name, English", {"", "", "", "en-US"}, Language::English, false},
        {"LC_ALL before LANG", {"", "de_DE.UTF-8", "", "ru_RU.UTF-8"}, Language::English, false},
        {"LC_ALL before LC_MESSAGES", {"", "ru_RU.UTF-8", "de_DE", ""}, Language::Russian, false},
        {"LC_MESSAGES before LANG", {"", "", "de_DE", "ru_RU.UTF-8"}, Language::English, false},
        {"empty LC_ALL is skipped", {"", "", "", "de_DE"}, Language::English, false},
        {"override en on a Russian locale",
         {"en", "ru_RU.UTF-8", "", ""},
         Language::English,
         false},
        {"override ru on a German locale", {"ru", "", "", "de_DE.UTF-8"}, Language::Russian, false},
        {"unknown override: the locale decides",
         {"fr", "", "", "de_DE.UTF-8"},
         Language::English,
         true},
        {"override in upper case", {"EN", "", "", "C"}, Language::English, false},
        {"override in mixed case", {"Ru", "", "", "de_DE.UTF-8"}, Language::Russian, false},
        {"unknown override on C", {"FR", "", "", "C"}, Language::Russian, true},
        {"unknown override without a locale", {"english", "", "", ""}, Language::Russian, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const LanguageChoice choice = ChooseLanguage(c.Settings);
        EXPECT_EQ(choice.Chosen, c.Chosen);
        EXPECT_EQ(choice.UnknownOverride, c.UnknownOverride);
    }
}

// The first check needs the operator language untouched, so a test that changes it has to restore
// it.
TEST(OperatorLanguage, RussianUntilSetAndRestoredByTheScope) {
    EXPECT_EQ(OperatorLanguage(), Language::Russian);
    {
        // The object needs a name: an unnamed temporary would end, and restore the language,
        // before the next line.
        const ScopedOperatorLanguage english(Language::English);
        EXPECT_EQ(OperatorLanguage(), Language::English);
    }
    EXPECT_EQ(OperatorLanguage(), Language::Russian);
}

}  // namespace
}  // namespace korvalin
