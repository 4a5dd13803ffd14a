// Rendering catalogue texts: arguments in their places, and the language chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/render.h"

namespace korvalin {
namespace {

// Tests rendering in three layers: filling placeholders in a plain pattern, rendering a catalogue
// text in a language passed in, and rendering in the current operator language. The first two
// depend only on their arguments, while the last reads shared state that a scope object switches.
// In all of them %1 stands for the first argument in the list.
TEST(FillArguments, PutsEachArgumentInItsPlaceAsPlainText) {
    struct Case {
        const char* Name;
        const char* Pattern;
        std::vector<std::string> Args;
        const char* Text;
    };
    // Inserted text must not be scanned again: "%1 и %2" with {"%2", "b"} gives "%2 и b", where
    // filling one number after the other over the whole text would give "b и b". A number beyond
    // the list, like %2 with one argument, is left as written.
    const Case cases[] = {
        {"no placeholder", "Прибор не отвечает.", {}, "Прибор не отвечает."},
        {"one", "Сектор %1 записан", {"12"}, "Сектор 12 записан"},
        {"out of order", "%2 of %1", {"a", "b"}, "b of a"},
        {"repeated", "%1-%1", {"x"}, "x-x"},
        {"an argument holding a placeholder stays as it is", "%1 и %2", {"%2", "b"}, "%2 и b"},
        {"an argument holding printf conversions", "ответ: %1", {"%s%n%d"}, "ответ: %s%n%d"},
        {"a placeholder without its argument stays", "%1 из %2", {"3"}, "3 из %2"},
        {"a lone percent", "100% и %", {}, "100% и %"},
        {"percent zero is not a placeholder", "%0 %1", {"a"}, "%0 a"},
        {"six arguments",
         "(%1, %2, %3, %4, %5, %6)",
         {"1", "2", "3", "4", "5", "6"},
         "(1, 2, 3, 4, 5, 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FillArguments(c.Pattern, c.Args), c.Text);
    }
}

TEST(RenderText, RussianIsTheSourceTextAndEnglishItsTranslation) {
    struct Case {
        TextId Id;
        std::vector<std::string> Args;
        const char* Russian;
        const char* English;
    };
    // The expected texts are spelled out in full, leading spaces included, so any change of
    // wording in the catalogue has to be made here as well.
    const Case cases[] = {
        {TextId::WriteSucceeded, {}, "Прошивка завершена успешно", "Writing finished successfully"},
        {TextId::SectorReadOnly,
         {"3"},
         "Cектор 3 только для чтения. Пропускаем.",
         "Sector 3 is read-only. Skipped."},
        {TextId::SectorWritePart, {"0", "8"}, "  Часть 0 из 8", "  Block 0 of 8"},
        {TextId::MapBySuffixNoPart,
         {"SectorMap30", "as"},
         "Карта секторов SectorMap30: по суффиксу загрузчика \"as\", код процессора не получен",
         "Sector map SectorMap30: by boot loader suffix \"as\", no part ID received"},
        {TextId::SectorWriteError,
         {"9", "14", "14", "131", "9", "36864"},
         "Ошибка при записи сектора 9 (14, 14, 131, 9, 36864)",
         "Error writing sector 9 (14, 14, 131, 9, 36864)"},
        {TextId::NoDisplay,
         {},
         "Нет дисплея: задайте DISPLAY или используйте QT_QPA_PLATFORM",
         "no display: set DISPLAY, or use QT_QPA_PLATFORM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Russian);
        // The same arguments go into both languages, so a translation that drops or swaps a
        // placeholder shows up as a wrong text.
        EXPECT_EQ(RenderText(c.Id, c.Args, Language::Russian), c.Russian);
        EXPECT_EQ(RenderText(c.Id, c.Args, Language::English), c.English);
    }
}

TEST(OperatorText, FollowsTheOperatorLanguage) {
    // Relies on Russian being the operator language before any scope is opened.
    EXPECT_EQ(OperatorText(TextId::DeviceGone), "Устройство отключено");
    // Lasts to the end of the test, so both checks below run in English, and the earlier language
    // comes back even when one of them fails.
    const ScopedOperatorLanguage english(Language::English);
    EXPECT_EQ(OperatorText(TextId::DeviceGone), "Device unplugged");
    EXPECT_EQ(OperatorText(TextId::OpenFailed, {"busy"}), "Cannot open the device: busy");
}

}  // namespace
}  // namespace korvalin
