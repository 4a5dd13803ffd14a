// The image faults in the operator's language.
#include "image/fault_words.h"

#include "text/render.h"

namespace korvalin {
namespace {

// Turns a fault into the operator's words by searching a small table from the top, with one
// template serving both fault enumerations. A fault without a row yields nullopt instead of a
// default text, which leaves the fallback to the caller.
template <typename Fault>
struct FaultText {
    Fault Which;
    TextId Text;
};

// Rows hold text ids, and the words are fetched at look-up. NoTrailer and None have no row, so
// they give nullopt.
constexpr FaultText<TrailerFault> kTrailerTexts[] = {
    {TrailerFault::UnknownVersion, TextId::BoundImageUnknownVersion},
    {TrailerFault::BadBounds, TextId::BoundImageBadBounds},
    {TrailerFault::DigestMismatch, TextId::BoundImageDigestMismatch},
};

constexpr FaultText<ContainerFault> kContainerTexts[] = {
    {ContainerFault::TooShort, TextId::ImageTooShort},
    {ContainerFault::LengthMismatch, TextId::ImageLengthMismatch},
    {ContainerFault::ChecksumMismatch, TextId::ImageChecksumMismatch},
    {ContainerFault::HeaderPastEnd, TextId::ImageHeaderPastEnd},
    {ContainerFault::BadLabel, TextId::ImageBadLabel},
};

// N is deduced from the array, so a new row needs no other change here.
template <typename Fault, size_t N>
std::optional<std::string> WordsOf(const FaultText<Fault> (&table)[N], Fault fault) {
    for (const FaultText<Fault>& known : table) {
        if (known.Which == fault) {
            return OperatorText(known.Text);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> TrailerFaultWords(TrailerFault fault) {
    return WordsOf(kTrailerTexts, fault);
}

std::optional<std::string> ContainerFaultWords(ContainerFault fault) {
    return WordsOf(kContainerTexts, fault);
}

}  // namespace korvalin
