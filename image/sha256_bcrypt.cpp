// SHA-256 through Windows CNG (bcrypt.dll), which every supported Windows and Wine provide, fed
// piece by piece.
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

struct Sha256Stream::State {
    Sha256Provider Provider;
    HashObject Hash{Provider.Handle()};
    bool Failed = Provider.Handle() == nullptr || Hash.Handle() == nullptr;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Add(std::span<const uint8_t> bytes) {
    // BCryptHashData takes at most 4 GiB - 1 at a time.
    constexpr size_t kLargestPiece = std::numeric_limits<ULONG>::max();
    for (size_t at = 0; at < bytes.size() && !state_->Failed;) {
        const size_t piece = std::min(bytes.size() - at, kLargestPiece);
        // The input is only read; the API's parameter lacks const.
        auto* input = const_cast<PUCHAR>(bytes.data() + at);
        if (!Succeeded(
                BCryptHashData(state_->Hash.Handle(), input, static_cast<ULONG>(piece), 0))) {
            state_->Failed = true;
        }
        at += piece;
    }
}

std::optional<Sha256Digest> Sha256Stream::Finish() {
    Sha256Digest digest{};
    const bool failed =
        state_->Failed || !Succeeded(BCryptFinishHash(state_->Hash.Handle(), digest.data(),
                                                      static_cast<ULONG>(digest.size()), 0));
    state_->Failed = true;  // finished: no more data
    if (failed) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace korvalin
