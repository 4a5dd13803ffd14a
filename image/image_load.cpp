// Reading an image container file with the one size rule, and the image of a write.
#include "image/image_load.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

#include "image/compat.h"
#include "image/fault_words.h"
#include "image/image_file.h"
#include "text/render.h"

namespace korvalin {

namespace {

// Why the container was refused. The parse zeroed its checksum field; the stored bytes are put
// back so that the check runs again on the file as it was.
std::string ContainerFaultText(std::vector<uint8_t>& bytes,
                               const std::array<uint8_t, 2>& storedChecksum) {
    if (bytes.size() >= kChecksumOffset + storedChecksum.size()) {
        std::copy(storedChecksum.begin(), storedChecksum.end(), bytes.begin() + kChecksumOffset);
    }
    const ContainerFault fault = ReadContainer(bytes).Fault;
    return ContainerFaultWords(fault).value_or(std::string(DescribeFault(fault)));
}

}  // namespace

ImageForWrite LoadBoundImageForWrite(BoundImageLookup lookup, uint64_t flashSize) {
    ImageForWrite loaded;
    if (lookup.Fault == TrailerFault::NoTrailer) {
        loaded.Fault = ImageLoadFault::NoImage;
        loaded.Message = OperatorText(TextId::NoImageGiven);
        return loaded;
    }
    if (lookup.Fault != TrailerFault::None) {
        loaded.Fault = ImageLoadFault::BadImage;
        loaded.Message = OperatorText(TextId::BoundImageIgnored, {lookup.Problem});
        return loaded;
    }
    std::vector<uint8_t> bytes = std::move(lookup.Image);
    std::array<uint8_t, 2> storedChecksum{};
    if (bytes.size() >= kChecksumOffset + storedChecksum.size()) {
        std::copy_n(bytes.begin() + kChecksumOffset, storedChecksum.size(), storedChecksum.begin());
    }
    if (!ParseFirmwareImage(loaded.Image, std::move(bytes))) {
        loaded.Fault = ImageLoadFault::BadImage;
        // The parse left the bytes with the caller when it refused them.
        loaded.Message =
            OperatorText(TextId::BoundImageIgnored, {ContainerFaultText(bytes, storedChecksum)});
        return loaded;
    }
    if (loaded.Image.ImageData.size() > flashSize) {
        loaded.Fault = ImageLoadFault::TooLarge;
        loaded.Message = OperatorText(TextId::ImageTooLarge);
    }
    return loaded;
}

ImageForWrite LoadImageForWrite(const std::string& path, uint64_t flashSize) {
    if (path.empty()) {
        return LoadBoundImageForWrite(FindOwnBoundImage(), flashSize);
    }
    ImageForWrite loaded;
    const std::string badFile = OperatorText(TextId::BadImageFile) + ": " + path + ": ";
    // The one size rule of every front end: a container's length word is judged before the rest
    // is read, and none longer than the largest flash plus the longest header is read whole.
    LoadedImageFile file = LoadImageFile(path, flashSize);
    if (file.Verdict != ImageFileVerdict::Read) {
        const bool tooLarge = file.Verdict == ImageFileVerdict::TooLarge;
        loaded.Fault = tooLarge ? ImageLoadFault::TooLarge : ImageLoadFault::BadImage;
        loaded.Message = tooLarge
                             ? OperatorText(TextId::ImageTooLarge) + ": " + path + ": " + file.Error
                             : badFile + file.Error;
        return loaded;
    }
    std::array<uint8_t, 2> storedChecksum{};
    if (file.Bytes.size() >= kChecksumOffset + storedChecksum.size()) {
        std::copy_n(file.Bytes.begin() + kChecksumOffset, storedChecksum.size(),
                    storedChecksum.begin());
    }
    if (!ParseFirmwareImage(loaded.Image, file.Bytes)) {
        loaded.Fault = ImageLoadFault::BadImage;
        loaded.Message = badFile + ContainerFaultText(file.Bytes, storedChecksum);
        return loaded;
    }
    if (loaded.Image.ImageData.size() > flashSize) {
        loaded.Fault = ImageLoadFault::TooLarge;
        loaded.Message = OperatorText(TextId::ImageTooLarge);
    }
    return loaded;
}

LoadedImageFile LoadImageFile(const std::string& path, uint64_t flashSize) {
    const uint64_t largest = LargestImageFile(flashSize);
    ImageFileResult file = ReadContainerFile(path, largest);
    if (file.Ok) {
        return {ImageFileVerdict::Read, std::move(file.Bytes), {}};
    }
    std::error_code noSize;
    const uintmax_t size = std::filesystem::file_size(path, noSize);
    const bool tooLarge = !noSize && size > largest;
    return {tooLarge ? ImageFileVerdict::TooLarge : ImageFileVerdict::Unusable,
            {},
            std::move(file.Error)};
}

TextId ImageFileRefusal(ImageFileVerdict verdict) {
    return verdict == ImageFileVerdict::TooLarge ? TextId::ImageTooLarge : TextId::BadImageFile;
}

}  // namespace korvalin
