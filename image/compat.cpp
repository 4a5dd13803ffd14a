// The generation and family rules checked before a write.
#include "image/compat.h"

#include <array>

namespace korvalin {

namespace {

constexpr uint16_t kNewLoaderFrom = 105;  // boot loader 1.05
constexpr uint16_t kNewImageFrom = 900;   // image 9.00

// Device families whose boot-loader generation must match the image generation.
constexpr std::array<std::string_view, 2> kGenerationFamilies = {"ZELT", "MUVO"};

// Device families that accept an image of any family: none reported, or "Unknown" firmware.
constexpr std::array<std::string_view, 2> kAcceptAnyFamilies = {"", "unk"};

// A device family that also accepts another image family, from a minimal image Number on.
struct FamilyPartner {
    std::string_view Device;
    std::string_view Image;
    uint16_t MinImageNumber;
};
constexpr std::array<FamilyPartner, 3> kFamilyPartners = {{
    {"ZELT", "MUVO", 0}, {"MUVO", "ZELT", 0}, {"KESP", "DORN", 304},  // DORN images from 3.04 on
}};

template <size_t N>
bool Contains(const std::array<std::string_view, N>& set, std::string_view family) {
    for (const std::string_view member : set) {
        if (member == family) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool VersionRulePasses(const TFirmwareVersion& device, const TFirmwareVersion& loader,
                       const TFirmwareVersion& image) {
    if (!Contains(kGenerationFamilies, device.Family)) {
        return true;
    }
    const bool newLoader = loader.Number >= kNewLoaderFrom;
    const bool newImage = image.Number >= kNewImageFrom;
    return newLoader == newImage;
}

bool FamilyRulePasses(const TFirmwareVersion& device, const TFirmwareVersion& image) {
    if (device.Family == image.Family || Contains(kAcceptAnyFamilies, device.Family)) {
        return true;
    }
    for (const FamilyPartner& partner : kFamilyPartners) {
        if (device.Family == partner.Device && image.Family == partner.Image &&
            image.Number >= partner.MinImageNumber) {
            return true;
        }
    }
    return false;
}

}  // namespace korvalin
