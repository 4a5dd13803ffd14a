// SHA-256 through OpenSSL's EVP digest interface, fed piece by piece.
#include <openssl/evp.h>

#include "image/sha256.h"

namespace korvalin {

// Feeds the data into one OpenSSL digest context, with Failed as the single latch: once a failure
// or Finish sets it, Add skips the context and Finish returns nothing.
struct Sha256Stream::State {
    EVP_MD_CTX* Context = EVP_MD_CTX_new();
    // Context is declared first, hence set before this test uses it; swapping the two would read
    // it uninitialised.
    bool Failed = Context == nullptr || EVP_DigestInit_ex(Context, EVP_sha256(), nullptr) != 1;
    ~State() { EVP_MD_CTX_free(Context); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Add(std::span<const uint8_t> bytes) {
    if (!state_->Failed && EVP_DigestUpdate(state_->Context, bytes.data(), bytes.size()) != 1) {
        state_->Failed = true;
    }
}

std::optional<Sha256Digest> Sha256Stream::Finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (state_->Failed || EVP_DigestFinal_ex(state_->Context, digest.data(), &length) != 1 ||
        length != digest.size()) {
        state_->Failed = true;
        return std::nullopt;
    }
    state_->Failed = true;  // finished: no more data
    return digest;
}

}  // namespace korvalin
