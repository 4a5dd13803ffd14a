// Reading sources in pieces, and the in-memory source and sink.
#include "files/byte_stream.h"

#include <algorithm>

#include "files/system_file.h"

namespace korvalin {

// Checks each requested range against the known size before touching any bytes, so a bad range
// gives false and no partial copy. ForEachChunk builds on ReadAt alone and therefore works with
// any source.
bool SpanSource::ReadAt(uint64_t offset, std::span<uint8_t> into) const {
    if (offset > bytes_.size() || bytes_.size() - offset < into.size()) {
        return false;
    }
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), into.size(), into.begin());
    return true;
}

bool FileSource::ReadAt(uint64_t offset, std::span<uint8_t> into) const {
    // The offset is compared first so the subtraction cannot wrap: with size 10, offset 8 and 3
    // bytes wanted, 2 < 3 fails.
    if (offset > size_ || size_ - offset < into.size()) {
        return false;
    }
    return korvalin::ReadAt(fd_, offset, std::as_writable_bytes(into));
}

bool VectorSink::Append(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
}

// Replaces existing bytes only; a range running past the end is refused and the vector does not
// grow.
bool VectorSink::Overwrite(uint64_t offset, std::span<const uint8_t> bytes) {
    if (offset > bytes_.size() || bytes_.size() - offset < bytes.size()) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<ptrdiff_t>(offset));
    return true;
}

bool ForEachChunk(const ByteSource& source, uint64_t offset, uint64_t length, const ChunkUser& use,
                  size_t chunkSize) {
    // A length of 0 makes an empty buffer, skips the loop and returns true.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(length, chunkSize)));
    for (uint64_t done = 0; done < length;) {
        const auto piece = static_cast<size_t>(std::min<uint64_t>(length - done, buffer.size()));
        const std::span<uint8_t> chunk = std::span(buffer).first(piece);
        if (!source.ReadAt(offset + done, chunk) || !use(offset + done, chunk)) {
            return false;
        }
        done += piece;
    }
    return true;
}

}  // namespace korvalin
