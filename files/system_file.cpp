// The read loop shared by every reader of whole files.
#include "files/system_file.h"

namespace korvalin {

std::optional<size_t> ReadFully(int fd, std::span<std::byte> buffer) {
    size_t done = 0;
    while (done < buffer.size()) {
        const std::optional<size_t> got = ReadSome(fd, buffer.subspan(done));
        if (!got) {
            return std::nullopt;
        }
        if (*got == 0) {
            break;
        }
        done += *got;
    }
    return done;
}

}  // namespace korvalin
