// A text for the operator as an identifier and its arguments: rendered where it is shown, in the
// language of that front end.
#pragma once

#include <string>
#include <vector>

#include "text/render.h"
#include "text/text_id.h"

namespace korvalin {

struct OperatorMessage {
    TextId Id = TextId::NoFirmwareVersion;
    std::vector<std::string> Args;

    friend bool operator==(const OperatorMessage&, const OperatorMessage&) = default;
};

// The message in the operator's language.
inline std::string Render(const OperatorMessage& message) {
    return RenderText(message.Id, message.Args, OperatorLanguage());
}

}  // namespace korvalin
