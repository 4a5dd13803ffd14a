// Bytes read and written piece by piece, for files too large to be worth holding in memory: a
// source read at any offset, and a sink written in order with a later fix-up of bytes already
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace korvalin {

// Large enough that reads and writes cost little per byte, small beside any file worth streaming.
constexpr size_t kStreamChunkSize = size_t{1} << 20;

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly into.size() bytes at offset; false when they cannot all be read.
    virtual bool ReadAt(uint64_t offset, std::span<uint8_t> into) const = 0;
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Adds bytes at the end; false when they could not be written.
    virtual bool Append(std::span<const uint8_t> bytes) = 0;
    // Replaces bytes already written, at offset; false when they could not be.
    virtual bool Overwrite(uint64_t offset, std::span<const uint8_t> bytes) = 0;
};

// Bytes held in memory.
class SpanSource final : public ByteSource {
  public:
    explicit SpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, std::span<uint8_t> into) const override;

  private:
    std::span<const uint8_t> bytes_;
};

// An open file of a known size (the caller keeps the descriptor open and closes it).
class FileSource final : public ByteSource {
  public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, std::span<uint8_t> into) const override;

  private:
    int fd_;
    uint64_t size_;
};

// Collects what is written in memory.
class VectorSink final : public ByteSink {
  public:
    bool Append(std::span<const uint8_t> bytes) override;
    bool Overwrite(uint64_t offset, std::span<const uint8_t> bytes) override;
    std::vector<uint8_t>& Bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// Hands `length` bytes of `source` from `offset` on to `use` in pieces of at most `chunkSize`
// bytes, in order, through one buffer. False when a read failed or `use` said stop.
using ChunkUser = std::function<bool(uint64_t offset, std::span<uint8_t> chunk)>;
bool ForEachChunk(const ByteSource& source, uint64_t offset, uint64_t length, const ChunkUser& use,
                  size_t chunkSize = kStreamChunkSize);

}  // namespace korvalin
