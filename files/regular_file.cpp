// Non-blocking open, fstat before reading, and a read that stops at the bound.
#include "files/regular_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "files/system_file.h"
#include "files/unique_fd.h"

namespace korvalin {

namespace {

// Opens a file, judges it by its type and size, and only then lets bytes be read. ReadRegularFile
// goes through OpenRegularFile, so both apply the same checks, and every refusal carries a status
// with its reason.
FileReadResult NotRead(FileReadStatus status, std::string why) {
    return FileReadResult{status, {}, std::move(why)};
}

// Reads errno, so it must be called straight after the failed call, before anything else can
// change it.
FileReadResult SystemFailure(const char* what) {
    const FileReadStatus status =
        errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Unreadable;
    return NotRead(status, std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

OpenedFile OpenRegularFile(const std::string& path, uint64_t maxBytes) {
    // Starts as Unreadable and becomes Read only after every check has passed.
    OpenedFile opened{FileReadStatus::Unreadable, UniqueFd(OpenForReadingNoWait(path)), 0, {}};
    const auto failed = [&](FileReadResult why) {
        return OpenedFile{why.Status, UniqueFd(-1), 0, std::move(why.Error)};
    };
    if (opened.Fd.get() < 0) {
        return failed(SystemFailure("cannot open the file"));
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the answer holds for this very file even if
    // the path is replaced meanwhile.
    if (::fstat(opened.Fd.get(), &info) != 0) {
        return failed(SystemFailure("cannot read the file's size"));
    }
    if (S_ISDIR(info.st_mode)) {
        return failed(NotRead(FileReadStatus::Refused, "a folder, not a file"));
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(NotRead(FileReadStatus::Refused, "not a regular file"));
    }
    // A file of exactly maxBytes is accepted.
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        return failed(NotRead(FileReadStatus::Refused,
                              std::to_string(info.st_size) + " bytes, more than the " +
                                  std::to_string(maxBytes) + " bytes allowed"));
    }
    opened.Status = FileReadStatus::Read;
    opened.Size = static_cast<uint64_t>(info.st_size);
    return opened;
}

FileReadResult ReadRegularFile(const std::string& path, size_t maxBytes) {
    const OpenedFile file = OpenRegularFile(path, maxBytes);
    if (file.Status != FileReadStatus::Read) {
        return NotRead(file.Status, file.Error);
    }
    // One byte more than its size is asked for, so that a file that grew meanwhile is noticed.
    const auto size = static_cast<size_t>(file.Size);
    FileReadResult result{FileReadStatus::Read, std::string(size + 1, '\0'), {}};
    // For a size of 100, 101 bytes are asked for: a count of 101 means growth and fails, while 100
    // is the normal end.
    const std::optional<size_t> done =
        ReadFully(file.Fd.get(), std::as_writable_bytes(std::span(result.Bytes)));
    if (!done) {
        return SystemFailure("cannot read the file");
    }
    if (*done > size) {
        return NotRead(FileReadStatus::Unreadable, "the file grew while it was read");
    }
    // Drops the spare byte; a file that shrank to 60 bytes is returned as those 60, still with
    // status Read.
    result.Bytes.resize(*done);
    return result;
}

}  // namespace korvalin
