// Loading the station's image.
#include "station_view/station_image.h"

#include <span>

#include "flash/sector_map.h"
#include "image/image_load.h"
#include "image/sha256.h"
#include "image/version.h"
#include "text/render.h"

namespace korvalin {

StationImage LoadStationImage(const std::string& path) {
    StationImage image;
    image.Path = path;
    ImageForWrite loaded = LoadImageForWrite(path, kFlashSize);
    if (loaded.Fault != ImageLoadFault::None) {
        image.Error = OperatorText(TextId::StationImageRefused, {path, loaded.Message});
        return image;
    }
    image.Label = FormatVersion(loaded.Image.ImageVersion);
    image.Date = loaded.Image.ImageDate;
    const ImagePayload& payload = loaded.Image.ImageData;
    image.Digest = Sha256Hex(std::span<const uint8_t>(payload.data(), payload.size()))
                       .substr(0, kShownDigestDigits);
    image.Image = std::make_shared<const CurrentImage>(std::move(loaded.Image));
    return image;
}

std::string ImageHeaderLine(const StationImage& image) {
    if (!image.Error.empty()) {
        return image.Error;
    }
    if (image.Image == nullptr) {
        return OperatorText(TextId::StationNoImage);
    }
    return OperatorText(TextId::StationImageLine,
                        {image.Path, image.Label, image.Date, image.Digest});
}

}  // namespace korvalin
