// Reading and checking the image of a write.
#include "cli/image_load.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>

#include "flash/sector_map.h"
#include "flash/write_outcome.h"
#include "image/compat.h"
#include "image/fault_words.h"
#include "image/image_file.h"
#include "text/render.h"

namespace korvalin::cli {

namespace {

constexpr uint64_t kLargestContainer = uint64_t{kFlashSize} + kMaxHeaderLength;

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

LoadedImage LoadBoundImageForWrite(BoundImageLookup lookup) {
    LoadedImage loaded;
    if (lookup.Fault == TrailerFault::NoTrailer) {
        loaded.Code = ExitCode::Usage;
        loaded.Message = OperatorText(TextId::NoImageGiven);
        return loaded;
    }
    if (lookup.Fault != TrailerFault::None) {
        loaded.Code = ExitCode::BadImage;
        loaded.Message = OperatorText(TextId::BoundImageIgnored, {lookup.Problem});
        return loaded;
    }
    std::vector<uint8_t> bytes = std::move(lookup.Image);
    std::array<uint8_t, 2> storedChecksum{};
    if (bytes.size() >= kChecksumOffset + storedChecksum.size()) {
        std::copy_n(bytes.begin() + kChecksumOffset, storedChecksum.size(), storedChecksum.begin());
    }
    if (!ParseFirmwareImage(loaded.Image, std::move(bytes))) {
        loaded.Code = ExitCode::BadImage;
        // The parse left the bytes with the caller when it refused them.
        loaded.Message =
            OperatorText(TextId::BoundImageIgnored, {ContainerFaultText(bytes, storedChecksum)});
        return loaded;
    }
    if (loaded.Image.ImageData.size() > kFlashSize) {
        loaded.Code = ExitCode::ImageRefused;
        loaded.Message = OperatorText(TextId::ImageTooLarge);
    }
    return loaded;
}

LoadedImage LoadImageForWrite(const std::string& path) {
    if (path.empty()) {
        return LoadBoundImageForWrite(FindOwnBoundImage());
    }
    LoadedImage loaded;
    const std::string badFile = OperatorText(TextId::BadImageFile) + ": " + path + ": ";
    // As the window: no container longer than the largest flash plus the longest header is
    // read whole, and a container's length word is judged before the rest is read.
    ImageFileResult file = ReadContainerFile(path, kLargestContainer);
    if (!file.Ok) {
        std::error_code noSize;
        const uintmax_t size = std::filesystem::file_size(path, noSize);
        const bool tooLarge = !noSize && size > kLargestContainer;
        loaded.Code = tooLarge ? ExitCode::ImageRefused : ExitCode::BadImage;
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
        loaded.Code = ExitCode::BadImage;
        loaded.Message = badFile + ContainerFaultText(file.Bytes, storedChecksum);
        return loaded;
    }
    if (loaded.Image.ImageData.size() > kFlashSize) {
        loaded.Code = ExitCode::ImageRefused;
        loaded.Message = OperatorText(TextId::ImageTooLarge);
    }
    return loaded;
}

}  // namespace korvalin::cli
