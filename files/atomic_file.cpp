// The one-piece forms of the atomic write, the same on every system.
#include "files/atomic_file.h"

namespace korvalin {

FileWriteResult WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    AtomicFileWriter writer(path);
    if (!writer.Append(bytes)) {
        return {false, writer.Error()};
    }
    return writer.Commit();
}

FileWriteResult WriteFileAtomically(const std::string& path, std::string_view text) {
    return WriteFileAtomically(
        path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace korvalin
