// Reading and checking the image of a write.
#include "cli/image_load.h"

#include <algorithm>
#include <array>
#include <span>

#include "flash/sector_map.h"
#include "flash/write_outcome.h"
#include "image/compat.h"
#include "image/image_file.h"

namespace korvalin::cli {

namespace {

// Why the container was refused. The parse zeroed its checksum field; the stored bytes are put
// back so that the check runs again on the file as it was.
std::string ContainerFaultText(std::vector<uint8_t>& bytes,
                               const std::array<uint8_t, 2>& storedChecksum) {
    if (bytes.size() >= kChecksumOffset + storedChecksum.size()) {
        std::copy(storedChecksum.begin(), storedChecksum.end(), bytes.begin() + kChecksumOffset);
    }
    return std::string(DescribeFault(ReadContainer(bytes).Fault));
}

}  // namespace

LoadedImage LoadImageForWrite(const std::string& path) {
    LoadedImage loaded;
    const std::string badFile = std::string(kMsgBadImageFile) + ": " + path + ": ";
    ImageFileResult file = ReadImageFile(path);
    if (!file.Ok) {
        loaded.Code = ExitCode::BadImage;
        loaded.Message = badFile + file.Error;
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
        loaded.Message = kMsgImageTooLarge;
    }
    return loaded;
}

}  // namespace korvalin::cli
