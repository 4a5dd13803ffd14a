// The checks before a write.
#include "flash/write_checks.h"

#include <utility>

#include "flash/write_outcome.h"
#include "image/compat.h"
#include "text/render.h"

namespace korvalin {

WriteCheck CheckBeforeWrite(const WriteCandidate& candidate) {
    if (candidate.CheckVersion &&
        !VersionRulePasses(candidate.Device, candidate.Loader, candidate.Image)) {
        return {WriteRefusal::VersionIncompatible, OperatorText(TextId::VersionIncompatible)};
    }
    if (!FamilyRulePasses(candidate.Device, candidate.Image)) {
        return {WriteRefusal::FamilyIncompatible, OperatorText(TextId::FamilyIncompatible)};
    }
    // An image the device cannot hold is refused before anything is erased.
    if (std::string tooLarge = CheckImageSize(candidate.ImageSize, candidate.Loader);
        !tooLarge.empty()) {
        return {WriteRefusal::ImageTooLarge, std::move(tooLarge)};
    }
    return {};
}

}  // namespace korvalin
