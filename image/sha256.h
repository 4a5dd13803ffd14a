// SHA-256 of a byte sequence, from the system's own implementation: OpenSSL's libcrypto on Linux,
// the CNG primitives (bcrypt.dll) on Windows, so that the cross build needs no extra library.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace korvalin {

using Sha256Digest = std::array<uint8_t, 32>;

// A digest taken over data given piece by piece, for data too large to hold at once.
class Sha256Stream {
  public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    // The next bytes of the data. A refusal of the system is kept for Finish to report.
    void Add(std::span<const uint8_t> bytes);
    // The digest of everything added; nothing when the system's implementation refused (it never
    // should). Ends the stream: nothing may be added after it.
    std::optional<Sha256Digest> Finish();

  private:
    struct State;  // the system's hash object
    std::unique_ptr<State> state_;
};

// The digest of `bytes`; nothing when the system's implementation refused (it never should).
std::optional<Sha256Digest> Sha256(std::span<const uint8_t> bytes);

// 64 lower-case hex digits.
std::string DigestHex(const Sha256Digest& digest);

// The hex digits of bytes' digest, as the history records an image's payload; empty when the
// system's implementation refused.
std::string Sha256Hex(std::span<const uint8_t> bytes);

}  // namespace korvalin
