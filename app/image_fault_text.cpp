// The image faults in the operator's language.
#include "app/image_fault_text.h"

#include "text/render.h"

namespace korvalin {
namespace {

// Turns a trailer or container fault into a sentence for the operator. Each fault type has a table
// that pairs its values with text ids; the two public functions hand their table to TextOf, which
// renders the first matching row through OperatorText.
template <typename Fault>
struct FaultText {
    Fault Which;
    TextId Text;
};

constexpr FaultText<TrailerFault> kTrailerTexts[] = {
    {TrailerFault::UnknownVersion, TextId::BoundImageUnknownVersion},
    {TrailerFault::BadBounds, TextId::BoundImageBadBounds},
    {TrailerFault::DigestMismatch, TextId::BoundImageDigestMismatch},
};

constexpr FaultText<ContainerFault> kContainerTexts[] = {
    {ContainerFault::TooShort, TextId::CliImageTooShort},
    {ContainerFault::LengthMismatch, TextId::CliImageLengthMismatch},
    {ContainerFault::ChecksumMismatch, TextId::CliImageChecksumMismatch},
    {ContainerFault::HeaderPastEnd, TextId::CliImageHeaderPastEnd},
    {ContainerFault::BadLabel, TextId::CliImageBadLabel},
};

// A fault without words of its own is an unusable image.
template <typename Fault, size_t N>
std::string TextOf(const FaultText<Fault> (&table)[N], Fault fault) {
    for (const FaultText<Fault>& known : table) {
        if (known.Which == fault) {
            return OperatorText(known.Text);
        }
    }
    // TrailerFault::None has no row either and would also end here as a bad image, so callers need
    // to test for a fault before they ask for its text.
    return OperatorText(TextId::BadImageFile);
}

}  // namespace

std::string TrailerFaultText(TrailerFault fault) {
    return TextOf(kTrailerTexts, fault);
}

std::string ContainerFaultText(ContainerFault fault) {
    return TextOf(kContainerTexts, fault);
}

}  // namespace korvalin
