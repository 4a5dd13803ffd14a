// Loading the station's image.
#include "station_view/station_image.h"

#include <cstdint>
#include <span>
#include <vector>

#include "files/regular_file.h"
#include "flash/sector_map.h"
#include "image/fault_words.h"
#include "image/image_load.h"
#include "image/sha256.h"
#include "image/version.h"
#include "text/render.h"

namespace korvalin {
namespace {

// Why a file is not taken, as the operator reads it: a missing file, a file too large for any
// device, the container's fault by the image's fault words, or else a file that is no image. Read
// again only after a refusal, to find the fault the image tool's message words technically.
std::string RefusalWords(const std::string& path, ImageLoadFault fault) {
    if (fault == ImageLoadFault::TooLarge) {
        return OperatorText(TextId::StationImageRefused,
                            {path, OperatorText(TextId::ImageTooLarge)});
    }
    FileReadResult file = ReadRegularFile(path, LargestImageFile(kFlashSize));
    if (file.Status == FileReadStatus::Missing) {
        return OperatorText(TextId::ImageFileNotFound, {path});
    }
    std::string words = OperatorText(TextId::BadImageFile);
    if (file.Status == FileReadStatus::Read) {
        std::vector<uint8_t> bytes(file.Bytes.begin(), file.Bytes.end());
        words = ContainerFaultWords(ReadContainer(bytes).Fault).value_or(words);
    }
    return OperatorText(TextId::StationImageRefused, {path, words});
}

}  // namespace

StationImage LoadStationImage(const std::string& path) {
    StationImage image;
    image.Path = path;
    ImageForWrite loaded = LoadImageForWrite(path, kFlashSize);
    if (loaded.Fault != ImageLoadFault::None) {
        image.Error = RefusalWords(path, loaded.Fault);
        // The log names the file, whichever message the load chose.
        image.Detail = loaded.Message.find(path) == std::string::npos ? path + ": " + loaded.Message
                                                                      : loaded.Message;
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
