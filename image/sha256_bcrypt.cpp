// SHA-256 through Windows CNG (bcrypt.dll), which every supported Windows and Wine provide.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <limits>

#include "image/sha256.h"

namespace korvalin {

namespace {

bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

// An algorithm provider closed when it goes out of scope.
class Sha256Provider {
  public:
    Sha256Provider() {
        if (!Succeeded(
                BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            handle_ = nullptr;
        }
    }
    ~Sha256Provider() {
        if (handle_ != nullptr) {
            BCryptCloseAlgorithmProvider(handle_, 0);
        }
    }
    Sha256Provider(const Sha256Provider&) = delete;
    Sha256Provider& operator=(const Sha256Provider&) = delete;
    BCRYPT_ALG_HANDLE Handle() const { return handle_; }

  private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// A hash object closed when it goes out of scope.
class HashObject {
  public:
    explicit HashObject(BCRYPT_ALG_HANDLE provider) {
        if (!Succeeded(BCryptCreateHash(provider, &handle_, nullptr, 0, nullptr, 0, 0))) {
            handle_ = nullptr;
        }
    }
    ~HashObject() {
        if (handle_ != nullptr) {
            BCryptDestroyHash(handle_);
        }
    }
    HashObject(const HashObject&) = delete;
    HashObject& operator=(const HashObject&) = delete;
    BCRYPT_HASH_HANDLE Handle() const { return handle_; }

  private:
    BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

std::optional<Sha256Digest> Sha256(std::span<const uint8_t> bytes) {
    const Sha256Provider provider;
    if (provider.Handle() == nullptr) {
        return std::nullopt;
    }
    const HashObject hash(provider.Handle());
    if (hash.Handle() == nullptr) {
        return std::nullopt;
    }
    // BCryptHashData takes at most 4 GiB - 1 at a time.
    constexpr size_t kLargestPiece = std::numeric_limits<ULONG>::max();
    for (size_t at = 0; at < bytes.size();) {
        const size_t piece = std::min(bytes.size() - at, kLargestPiece);
        // The input is only read; the API's parameter lacks const.
        auto* input = const_cast<PUCHAR>(bytes.data() + at);
        if (!Succeeded(BCryptHashData(hash.Handle(), input, static_cast<ULONG>(piece), 0))) {
            return std::nullopt;
        }
        at += piece;
    }
    Sha256Digest digest{};
    if (!Succeeded(
            BCryptFinishHash(hash.Handle(), digest.data(), static_cast<ULONG>(digest.size()), 0))) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace korvalin
