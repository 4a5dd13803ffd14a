// File texts made fit for JSON and escaped for the terminal.
#include "tools/image_tool/text_escape.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvalin::image_tool {
namespace {

struct EscapeCase {
    std::string name;
    std::string text;
    std::string json;  // the JSON string that holds the text
    std::string printable;
};

TEST(TextEscape, KeepsUtf8AndEscapesEverythingElse) {
    const EscapeCase cases[] = {
        {"plain", "TAVI-2.19", "\"TAVI-2.19\"", "TAVI-2.19"},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\\\c"},
        {"named controls", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\"", "\\x08\\x0C\\x0A\\x0D\\x09"},
        {"other controls", std::string("\x00\x1F\x7F", 3), "\"\\u0000\\u001F\\u007F\"",
         "\\x00\\x1F\\x7F"},
        {"Cyrillic", "Прибор", "\"Прибор\"", "Прибор"},
        {"four-byte", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
        {"Windows-1251 bytes", "\xCF\xF0\xE8", "\"\\u00CF\\u00F0\\u00E8\"", "\\xCF\\xF0\\xE8"},
        {"overlong slash", "\xC0\xAF", "\"\\u00C0\\u00AF\"", "\\xC0\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\"", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\"",
         "\\xF4\\x90\\x80\\x80"},
        {"cut sequence", "\xE2\x82", "\"\\u00E2\\u0082\"", "\\xE2\\x82"},
        {"C1 control", "\xC2\x9B", "\"\xC2\x9B\"", "\\xC2\\x9B"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // What the JSON output holds once read back: the same string as c.json decodes to.
        const std::string dumped = nlohmann::json(Utf8OrLatin1(c.text)).dump();
        EXPECT_EQ(nlohmann::json::parse(dumped), nlohmann::json::parse(c.json)) << dumped;
        EXPECT_EQ(PrintableText(c.text), c.printable);
    }
}

TEST(TextEscape, Hex16HasFourUpperCaseDigits) {
    EXPECT_EQ(Hex16(0), "0x0000");
    EXPECT_EQ(Hex16(0xABCD), "0xABCD");
}

}  // namespace
}  // namespace korvalin::image_tool
