// Looking up the image bound into the program's own file.
#include "form/embedded_image.h"

#include <iostream>

#include "image/bound_image_file.h"
#include "image/fault_words.h"
#include "text/render.h"

namespace korvalin {

std::optional<std::vector<uint8_t>> ReadEmbeddedImage(std::string* problem) {
    BoundImageLookup lookup = FindOwnBoundImage();
    if (!lookup.Problem.empty()) {
        // A fault that has no words of its own is reported with the general bad-file text.
        const std::string why =
            TrailerFaultWords(lookup.Fault).value_or(OperatorText(TextId::BadImageFile));
        std::cerr << "korvalin: " << OperatorText(TextId::BoundImageIgnored, {why}) << '\n';
        if (problem != nullptr) {
            *problem = why;
        }
    }
    // Tested apart from Problem: an empty image without a problem gives nothing, and no message
    // either.
    if (lookup.Fault != TrailerFault::None || lookup.Image.empty()) {
        return std::nullopt;
    }
    // The move is needed because a member of a local is not moved from implicitly.
    return std::move(lookup.Image);
}

}  // namespace korvalin
