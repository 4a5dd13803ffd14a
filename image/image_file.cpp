// Whole-file read with an advisory exclusive lock and a size limit checked before allocating.
#include "image/image_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "files/system_file.h"
#include "files/unique_fd.h"
#include "image/little_endian.h"

namespace korvalin {

namespace {

// Opens, checks, locks and reads a file through one descriptor, turning each failed step into a
// result with its reason. The refusals that need no buffer come first: file type, lock, size limit
// and, for containers, the length word. Both public functions share this path and differ only in
// whether the length word is compared.
ImageFileResult Failed(std::string why) {
    return ImageFileResult{false, {}, std::move(why)};
}

// Words whatever errno holds at the moment, so call it straight after the failing call, before
// anything else can change errno.
std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Why the length word at the start of the open file differs from its size; "" when it does not,
// or when the file is too short to hold one (the container check refuses that later).
std::string LengthWordMismatch(int fd, uint64_t size) {
    uint8_t word[4] = {};
    if (size < sizeof word) {
        return "";
    }
    if (!ReadAt(fd, 0, std::as_writable_bytes(std::span(word)))) {
        return SystemError("cannot read the length word");
    }
    // Without the mask, a container that carries a date would be reported as having the wrong
    // length.
    const uint32_t length = ReadU32Le(word) & ~kHasDateFlag;
    if (length == size) {
        return "";
    }
    return "the length word says " + std::to_string(length) + " bytes, the file has " +
           std::to_string(size);
}

enum class HeaderCheck { None, LengthWordFirst };

ImageFileResult ReadFile(const std::string& path, uint64_t maxSize, HeaderCheck check) {
    const UniqueFd file(OpenForReadingNoWait(path));
    if (file.get() < 0) {
        return Failed(SystemError("cannot open the file"));
    }
    // The size is asked of the open descriptor, not of the path, so renaming or replacing the path
    // meanwhile cannot mix two files.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return Failed(SystemError("cannot read the file's size"));
    }
    // Must precede any use of st_size, which gives no usable content length for a pipe or a
    // device.
    if (!S_ISREG(info.st_mode)) {
        return Failed("not a regular file");
    }
    switch (LockExclusiveNoWait(file.get())) {
        case LockResult::Locked:
            break;
        case LockResult::HeldByAnother:
            return Failed("the file is locked by another program");
        case LockResult::Failed:
            return Failed(SystemError("cannot lock the file"));
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size > maxSize) {
        return Failed("the file is " + std::to_string(size) + " bytes long, more than the " +
                      std::to_string(maxSize) + " bytes allowed");
    }
    if (check == HeaderCheck::LengthWordFirst) {
        // An empty reason lets the read go on, which includes a file under 4 bytes.
        if (std::string why = LengthWordMismatch(file.get(), size); !why.empty()) {
            return Failed(std::move(why));
        }
    }

    ImageFileResult result{true, std::vector<uint8_t>(static_cast<size_t>(size)), {}};
    const std::optional<size_t> done =
        ReadFully(file.get(), std::as_writable_bytes(std::span(result.Bytes)));
    if (!done) {
        return Failed(SystemError("cannot read the file"));
    }
    // Catches a file that shrank after its size was taken; otherwise the zeros the vector was
    // filled with would pass for file content.
    if (*done < result.Bytes.size()) {
        return Failed("the file ended after " + std::to_string(*done) + " of its " +
                      std::to_string(size) + " bytes");
    }
    return result;
}

}  // namespace

ImageFileResult ReadImageFile(const std::string& path, uint64_t maxSize) {
    return ReadFile(path, maxSize, HeaderCheck::None);
}

ImageFileResult ReadContainerFile(const std::string& path, uint64_t maxSize) {
    return ReadFile(path, maxSize, HeaderCheck::LengthWordFirst);
}

}  // namespace korvalin
