// Strict parsing of flat JSON objects for the tool tests.
#include "tests/tools/flat_json.h"

namespace korvalin::test {

namespace {

// Parses one flat JSON object in a single pass, with pos_ as the shared cursor that the methods
// move forward. Object drives the work: it reads each key with String and each value with Value,
// which picks a literal, a string or a number. Values can't be objects or arrays. Any failure
// comes back as nullopt and ends the whole parse, so a cursor left halfway through a token is
// never used again. A Reader serves for one call of Object.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Members keep the order of the text, and a repeated key is kept as a further member. An empty
    // object gives an empty list, which differs from nullopt.
    std::optional<JsonMembers> Object() {
        JsonMembers members;
        SkipSpace();
        if (!Take('{')) {
            return std::nullopt;
        }
        SkipSpace();
        // The empty object is handled apart because the loop demands a key each time round. That
        // also refuses a trailing comma: in {"a":1,} the reader finds } where a key must start.
        if (!Take('}')) {
            do {
                SkipSpace();
                std::optional<std::string> key = String();
                SkipSpace();
                if (!key || !Take(':')) {
                    return std::nullopt;
                }
                SkipSpace();
                std::optional<JsonValue> value = Value();
                if (!value) {
                    return std::nullopt;
                }
                members.emplace_back(std::move(*key), std::move(*value));
                SkipSpace();
            } while (Take(','));
            if (!Take('}')) {
                return std::nullopt;
            }
        }
        SkipSpace();
        // Only white space may follow the closing brace, so "{} x" fails.
        if (pos_ != text_.size()) {
            return std::nullopt;
        }
        return members;
    }

  private:
    // Moves the cursor only on a match, so callers can try one character and then another. At the
    // end of the text it returns false.
    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool TakeWord(std::string_view word) {
        // substr cuts the piece short near the end of the text, which then just doesn't match.
        // Nothing checks what follows the word: "nullx" passes here and fails in Object, which
        // wants a comma or brace next.
        if (text_.substr(pos_, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }
    void SkipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }
    uint8_t Byte(size_t at) const { return static_cast<uint8_t>(text_[at]); }

    // A JsonValue left as constructed stands for null, and its boolean for false. Whatever matches
    // no other form goes to Number, which refuses it for having no digits; that is how { and [ are
    // turned down.
    std::optional<JsonValue> Value() {
        JsonValue value;
        if (TakeWord("null")) {
            return value;
        }
        if (TakeWord("true")) {
            value.kind = JsonValue::Kind::Bool;
            value.boolean = true;
            return value;
        }
        if (TakeWord("false")) {
            value.kind = JsonValue::Kind::Bool;
            return value;
        }
        if (pos_ < text_.size() && text_[pos_] == '"') {
            std::optional<std::string> text = String();
            if (!text) {
                return std::nullopt;
            }
            value.kind = JsonValue::Kind::String;
            value.text = std::move(*text);
            return value;
        }
        return Number();
    }

    // Reads whole numbers only: in 1.5 it stops after the 1, and Object then fails on the dot.
    std::optional<JsonValue> Number() {
        const bool negative = Take('-');
        const size_t start = pos_;
        JsonValue value;
        value.kind = JsonValue::Kind::Number;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value.number = value.number * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        const size_t digits = pos_ - start;
        // Refuses a lone minus and leading zeros: "0" has one digit and passes, "07" has two and
        // starts with 0.
        if (digits == 0 || (digits > 1 && text_[start] == '0')) {
            return std::nullopt;
        }
        value.number = negative ? -value.number : value.number;
        return value;
    }

    // Expects a valid code point and checks nothing; Escape ensures that. For example 0x20AC takes
    // the three-byte branch and gives E2 82 AC.
    static void AppendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::optional<uint32_t> Hex4() {
        // Checks for all four digits up front, so the loop can read without testing the end each
        // time.
        if (pos_ + 4 > text_.size()) {
            return std::nullopt;
        }
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        return value;
    }

    std::optional<uint32_t> Escape() {
        if (pos_ >= text_.size()) {
            return std::nullopt;
        }
        const char c = text_[pos_++];
        switch (c) {
            case '"':
                return '"';
            case '\\':
                return '\\';
            case '/':
                return '/';
            case 'b':
                return '\b';
            case 'f':
                return '\f';
            case 'n':
                return '\n';
            case 'r':
                return '\r';
            case 't':
                return '\t';
            case 'u':
                break;
            default:
                return std::nullopt;
        }
        std::optional<uint32_t> unit = Hex4();
        // A low surrogate can't come first; it is valid only as the second half of a pair.
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) {
            return std::nullopt;
        }
        if (*unit < 0xD800 || *unit > 0xDBFF) {
            return unit;
        }
        if (!TakeWord("\\u")) {
            return std::nullopt;
        }
        std::optional<uint32_t> low = Hex4();
        if (!low || *low < 0xDC00 || *low > 0xDFFF) {
            return std::nullopt;
        }
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
    }

    // Length of a well-formed UTF-8 sequence of two or more bytes at pos_, or 0.
    size_t MultiByteLength() const {
        const uint8_t lead = Byte(pos_);
        // C0 and C1 could only start overlong forms, and F5 and above would pass 0x10FFFF, so
        // these count as no lead byte.
        const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                              : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                             : 0;
        if (length == 0 || pos_ + length > text_.size()) {
            return 0;
        }
        // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three
        // and 0x07 for four.
        uint32_t cp = lead & (0x7Fu >> length);
        for (size_t i = 1; i < length; ++i) {
            if ((Byte(pos_ + i) & 0xC0) != 0x80) {
                return 0;
            }
            cp = (cp << 6) | (Byte(pos_ + i) & 0x3Fu);
        }
        // The lead byte alone doesn't rule out everything: E0 80 80 decodes to 0, below the
        // minimum 0x800, and ED A0 80 to the surrogate 0xD800. Both are refused.
        const uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return 0;
        }
        return length;
    }

    // Returns the text with its escapes resolved and the cursor past the closing quote. Raw
    // control characters are refused, so a line break must be written as \n.
    std::optional<std::string> String() {
        if (!Take('"')) {
            return std::nullopt;
        }
        std::string out;
        while (pos_ < text_.size()) {
            const uint8_t byte = Byte(pos_);
            if (byte == '"') {
                ++pos_;
                return out;
            }
            if (byte == '\\') {
                ++pos_;
                std::optional<uint32_t> cp = Escape();
                if (!cp) {
                    return std::nullopt;
                }
                AppendUtf8(out, *cp);
            } else if (byte < 0x20) {
                return std::nullopt;
            } else if (byte < 0x80) {
                out += text_[pos_++];
            } else {
                const size_t length = MultiByteLength();
                if (length == 0) {
                    return std::nullopt;
                }
                out += text_.substr(pos_, length);
                pos_ += length;
            }
        }
        // The text ended before a closing quote.
        return std::nullopt;
    }

    std::string_view text_;
    // Never passes text_.size(), which TakeWord needs, since substr throws for a start beyond the
    // end.
    size_t pos_ = 0;
};

}  // namespace

// The Reader only views the text, which therefore has to stay alive just for this call.
std::optional<JsonMembers> ParseFlatJsonObject(std::string_view text) {
    return Reader(text).Object();
}

}  // namespace korvalin::test
