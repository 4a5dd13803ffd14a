// Operator texts from identifiers and arguments, in a chosen language.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "text/language.h"
#include "text/text_id.h"

namespace korvalin {

// Puts args[n - 1] where %n stands (n = 1..9), each argument as plain text: nothing in an argument
// is read as a placeholder. A % not followed by a digit of an argument stays as it is.
std::string FillArguments(std::string_view pattern, std::span<const std::string> args);
std::string FillArguments(std::string_view pattern, std::initializer_list<std::string> args);

// The text of id in language, falling back to the Russian source text where no translation exists.
std::string RenderText(TextId id, std::span<const std::string> args, Language language);

// The text of id in the operator's language (OperatorLanguage()).
std::string OperatorText(TextId id, std::initializer_list<std::string> args = {});

}  // namespace korvalin
