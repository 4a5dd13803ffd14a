// Checking the history subcommand's results and dates.
#include "cli/history_query.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "history/history_row.h"

namespace korvalin::cli {

namespace {

// Checks the result words and time bounds given to the history subcommand. HistoryTimeBound has
// DateOf read the first ten characters, then goes by length: exactly ten is a date alone and
// becomes a midnight stamp, while anything else must pass StampWithTime. Both ways end in Stamp,
// so an accepted bound always carries milliseconds and a Z. The array here feeds both
// IsHistoryResult and HistoryResultList, so a word added to it is accepted and listed together.
constexpr std::array<std::string_view, 4> kResults = {kResultWritten, kResultFailed, kResultRefused,
                                                      kResultInterrupted};

// The digits at [from, from + count) as a number; nothing when any is not a digit.
std::optional<int> Digits(std::string_view text, size_t from, size_t count) {
    // Tested before any pointer is formed, so a short text gives nothing instead of a read past
    // its end.
    if (from + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    const char* first = text.data() + from;
    const char* last = first + count;
    // from_chars alone would take "-1" and would stop quietly at the x of "1x", so each character
    // is tested first.
    for (const char* c = first; c != last; ++c) {
        if (*c < '0' || *c > '9') {
            return std::nullopt;
        }
    }
    // The result needs no check: the characters are known digits, and callers ask for four at
    // most, which fits an int.
    std::from_chars(first, last, value);
    return value;
}

bool CharAt(std::string_view text, size_t index, char expected) {
    return index < text.size() && text[index] == expected;
}

std::optional<std::chrono::year_month_day> DateOf(std::string_view text) {
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    if (!year || !month || !day || !CharAt(text, 4, '-') || !CharAt(text, 7, '-')) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Digits and dashes can still name a day that does not exist: 2026-02-30 is refused here.
    return date.ok() ? std::optional(date) : std::nullopt;
}

std::string Stamp(const std::chrono::year_month_day& date, int hour, int minute, int second,
                  int millis) {
    char text[80];  // room for any int, so the compiler sees no truncation
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), hour, minute, second, millis);
    return text;
}

// "THH:MM:SS[.mmm]Z" after the date.
std::optional<std::string> StampWithTime(std::string_view text,
                                         const std::chrono::year_month_day& date) {
    const auto hour = Digits(text, 11, 2);
    const auto minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2);
    // A leap second, 23:59:60, is refused as well.
    if (!CharAt(text, 10, 'T') || !hour || !minute || !second || !CharAt(text, 13, ':') ||
        !CharAt(text, 16, ':') || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    // Stays zero for the 20-character form, so 06:42:32Z becomes 06:42:32.000Z. A fraction must
    // have exactly three digits: 32.5Z makes 22 characters and is refused.
    std::optional<int> millis = 0;
    if (text.size() == 24 && CharAt(text, 19, '.') && CharAt(text, 23, 'Z')) {
        millis = Digits(text, 20, 3);
    } else if (text.size() != 20 || !CharAt(text, 19, 'Z')) {
        return std::nullopt;
    }
    if (!millis) {
        return std::nullopt;
    }
    return Stamp(date, *hour, *minute, *second, *millis);
}

}  // namespace

bool IsHistoryResult(std::string_view text) {
    for (std::string_view result : kResults) {
        if (text == result) {
            return true;
        }
    }
    return false;
}

std::string HistoryResultList() {
    std::string list;
    for (std::string_view result : kResults) {
        list += (list.empty() ? "" : ", ") + std::string(result);
    }
    return list;
}

std::optional<std::string> HistoryTimeBound(std::string_view text, SpanEnd end) {
    const std::optional<std::chrono::year_month_day> date = DateOf(text);
    if (!date) {
        return std::nullopt;
    }
    // The day is added through sys_days so that it carries over months and years: 2026-12-31 as
    // Until gives 2027-01-01T00:00:00.000Z.
    if (text.size() == 10) {
        const std::chrono::year_month_day bound =
            end == SpanEnd::Since
                ? *date
                : std::chrono::year_month_day(std::chrono::sys_days(*date) + std::chrono::days(1));
        return Stamp(bound, 0, 0, 0, 0);
    }
    return StampWithTime(text, *date);
}

}  // namespace korvalin::cli
