// Looking up the image bound into the program's own file.
#include "app/embedded_image.h"

#include <iostream>

#include "image/bound_image_file.h"
#include "text/render.h"

namespace korvalin {

std::optional<std::vector<uint8_t>> ReadEmbeddedImage() {
    BoundImageLookup lookup = FindOwnBoundImage();
    if (!lookup.Problem.empty()) {
        std::cerr << "korvalin: " << OperatorText(TextId::BoundImageIgnored, {lookup.Problem})
                  << '\n';
    }
    if (lookup.Fault != TrailerFault::None || lookup.Image.empty()) {
        return std::nullopt;
    }
    return std::move(lookup.Image);
}

}  // namespace korvalin
