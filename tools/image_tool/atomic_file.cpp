// Temporary file, fsync, rename: a file that is never seen half-written.
#include "tools/image_tool/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace korvalin::image_tool {

namespace {

// Replaces a file by filling a temporary one in the same directory and renaming it over the
// target. WriteFileAtomically runs the sequence, and FillTemporary sets the mode, writes, flushes
// and closes. The first error stops the later steps and is the one reported, and the temporary
// file is then unlinked.
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so each round resumes at the first unwritten
        // byte.
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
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

mode_t CurrentUmask() {
    // The mask can be read only by setting it, so the second call puts the old one back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Makes the rename itself durable; a failure here no longer endangers the file's contents.
void SyncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes and flushes the open temporary file, then closes it; "" on success.
std::string FillTemporary(int fd, std::span<const uint8_t> bytes) {
    std::string error;
    // mkostemp creates the file with mode 0600; with a umask of 022 this makes it 0644.
    if (::fchmod(fd, kNewFileMode & ~CurrentUmask()) != 0) {
        error = SystemError("cannot set the file mode");
    } else if (!WriteAll(fd, bytes)) {
        error = SystemError("cannot write the file");
    } else if (::fsync(fd) != 0) {
        error = SystemError("cannot flush the file to disk");
    }
    // The descriptor is closed after a failure too, but a close error does not replace an earlier
    // one.
    if (::close(fd) != 0 && error.empty()) {
        error = SystemError("cannot close the file");
    }
    return error;
}

}  // namespace

WriteResult WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    const std::filesystem::path target(path);
    if (!target.has_filename()) {
        return {false, "the output path names no file"};
    }
    // Staying in the target's directory keeps the rename within one file system; a bare "out.bin"
    // uses ".".
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkostemp overwrites the six X's in place, so temporary then holds the real name for rename
    // and unlink.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return {false, SystemError("cannot create a temporary file in " + dir.string())};
    }
    std::string error = FillTemporary(fd, bytes);
    // Renaming only after a successful flush keeps incomplete contents from taking the target's
    // name.
    if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = SystemError("cannot rename the temporary file to the output");
    }
    if (!error.empty()) {
        ::unlink(temporary.c_str());
        return {false, error};
    }
    SyncDirectory(dir);
    return {true, {}};
}

}  // namespace korvalin::image_tool
