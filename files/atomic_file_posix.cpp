// Temporary file, fsync, rename (POSIX): a file that is never seen half-written.
#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace korvalin {

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
constexpr mode_t kPermissionBits = 07777;
constexpr int kMaxLinkHops = 40;  // the kernel's own limit on a chain of symbolic links

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Writes every byte through `writeSome(done)`, which writes what it can of the bytes from `done`
// on and returns the count or -1; interrupted calls are made again.
template <typename WriteSome>
bool WriteInFull(std::span<const uint8_t> bytes, WriteSome writeSome) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = writeSome(done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    return WriteInFull(
        bytes, [&](size_t done) { return ::write(fd, bytes.data() + done, bytes.size() - done); });
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The path the bytes end up in: symbolic links followed to their end, a dangling one included,
// so that renaming over it replaces the link's target and not the link.
std::optional<std::filesystem::path> FollowLinks(std::filesystem::path path, std::string& error) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::error_code linkError;
        const std::filesystem::path target = std::filesystem::read_symlink(path, linkError);
        if (linkError) {
            error = "cannot read the symbolic link: " + linkError.message();
            return std::nullopt;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    error = "too many levels of symbolic links";
    return std::nullopt;
}

// The mode for the new file: the replaced file's bits, or the default for a new file. Nothing
// when the target exists and is not a regular file: renaming over it would destroy it.
std::optional<mode_t> ModeForTarget(const std::filesystem::path& target, std::string& error) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        return kNewFileMode & ~CurrentUmask();
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file; it is left as it is";
        return std::nullopt;
    }
    return info.st_mode & kPermissionBits;
}

// Makes the rename itself durable; a failure here no longer endangers the file's contents.
void SyncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool WriteAllAt(int fd, uint64_t offset, std::span<const uint8_t> bytes) {
    return WriteInFull(bytes, [&](size_t done) {
        return ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                        static_cast<off_t>(offset + done));
    });
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) {
    if (!std::filesystem::path(path).has_filename()) {
        error_ = "the path names no file";
        return;
    }
    const std::optional<std::filesystem::path> target = FollowLinks(path, error_);
    if (!target) {
        return;
    }
    const std::optional<mode_t> mode = ModeForTarget(*target, error_);
    if (!mode) {
        return;
    }
    target_ = target->string();
    const std::filesystem::path dir = target->has_parent_path() ? target->parent_path() : ".";
    std::string temporary = (dir / ("." + target->filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = SystemError("cannot create a temporary file in " + dir.string());
        return;
    }
    temporary_ = temporary;
    if (::fchmod(fd_, *mode) != 0) {
        error_ = SystemError("cannot set the file mode");
        Discard();
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

void AtomicFileWriter::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool AtomicFileWriter::Append(std::span<const uint8_t> bytes) {
    if (!Ok()) {
        return false;
    }
    if (!WriteAll(fd_, bytes)) {
        error_ = SystemError("cannot write the file");
        Discard();
    }
    return Ok();
}

bool AtomicFileWriter::Overwrite(uint64_t offset, std::span<const uint8_t> bytes) {
    if (!Ok()) {
        return false;
    }
    if (!WriteAllAt(fd_, offset, bytes)) {
        error_ = SystemError("cannot write the file");
        Discard();
    }
    return Ok();
}

FileWriteResult AtomicFileWriter::Commit() {
    if (!Ok()) {
        return {false, error_};
    }
    if (::fsync(fd_) != 0) {
        error_ = SystemError("cannot flush the file to disk");
    }
    if (::close(fd_) != 0 && error_.empty()) {
        error_ = SystemError("cannot close the file");
    }
    fd_ = -1;
    if (error_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = SystemError("cannot rename the temporary file to the target");
    }
    if (!error_.empty()) {
        Discard();
        return {false, error_};
    }
    temporary_.clear();
    const std::filesystem::path target(target_);
    SyncDirectory(target.has_parent_path() ? target.parent_path() : ".");
    return {true, {}};
}

}  // namespace korvalin
