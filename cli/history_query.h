// The history subcommand's inputs checked and brought to the form the history stores (pure).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvalin::cli {

// The values --result takes: the history's result column.
bool IsHistoryResult(std::string_view text);
// "written, failed, refused, interrupted", for messages.
std::string HistoryResultList();

// Which end of a time span a date bounds.
enum class SpanEnd { Since, Until };

// A time as the history stores it ("2026-12-16T06:42:32.123Z"), from YYYY-MM-DD or a UTC stamp
// YYYY-MM-DDTHH:MM:SS[.mmm]Z; nothing when the text is not a valid one. A date alone means the
// day's start for Since and the next day's start for Until, so that --until names the last day
// included.
std::optional<std::string> HistoryTimeBound(std::string_view text, SpanEnd end);

}  // namespace korvalin::cli
