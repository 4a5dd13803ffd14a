// Reading the window's image files with the one size limit.
#include "form/image_file_read.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "image/image_file.h"

namespace korvalin {

WindowImageFile ReadWindowImageFile(const std::string& path) {
    // The length word is judged before the rest is read, and nothing beyond the limit is read.
    ImageFileResult file = ReadContainerFile(path, kLargestImageFile);
    if (file.Ok) {
        return {ImageFileVerdict::Read, std::move(file.Bytes)};
    }
    std::error_code noSize;
    const uintmax_t size = std::filesystem::file_size(path, noSize);
    const bool tooLarge = !noSize && size > kLargestImageFile;
    return {tooLarge ? ImageFileVerdict::TooLarge : ImageFileVerdict::Unusable, {}};
}

TextId ImageFileRefusal(ImageFileVerdict verdict) {
    return verdict == ImageFileVerdict::TooLarge ? TextId::ImageTooLarge : TextId::BadImageFile;
}

}  // namespace korvalin
