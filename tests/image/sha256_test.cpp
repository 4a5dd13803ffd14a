// SHA-256 from the system's implementation against the standard's test vectors (FIPS 180-2), in
// the Linux build (OpenSSL) and under Wine in the Windows build (CNG).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/sha256.h"

namespace korvalin {
namespace {

// Checks one-shot, hex and streamed hashing against known digests and against each other. HexOf
// views the text as bytes, hashes it in one call and gives the digest as hex; a failed hash
// becomes "no digest", which equals no expected value and so shows up as an ordinary mismatch. The
// streaming test takes HexOf as its reference, so it relies on the vector test for the truth of
// that value.
std::string HexOf(const std::string& text) {
    const std::optional<Sha256Digest> digest =
        Sha256({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return digest ? DigestHex(*digest) : "no digest";
}

TEST(Sha256, MatchesTheStandardsVectors) {
    struct Case {
        std::string Input;
        std::string Digest;
    };
    // The lengths exercise the padding of 64-byte blocks. 56 bytes leave no room for the marker
    // and the 8-byte length, so a second block is needed; 1000000 bytes are exactly 15625 blocks,
    // so the padding fills a block of its own.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // The length is printed as the case's label, since one input has a million characters.
        EXPECT_EQ(HexOf(c.Input), c.Digest) << c.Input.size() << " bytes";
    }
}

// The text the history records for an image's payload.
TEST(Sha256, HexOfBytesMatchesKnownVectors) {
    const std::string abc = "abc";
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, EveryByteValueCounts) {
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    const std::optional<Sha256Digest> whole = Sha256(bytes);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(DigestHex(*whole),
              "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880");
    // Flips the lowest bit of one byte, 200 to 201, which has to change the digest.
    bytes[200] ^= 0x01u;
    EXPECT_NE(Sha256(bytes), whole);
}

TEST(Sha256, DataGivenInPiecesHasTheDigestOfTheWhole) {
    const std::string text(1000, 'a');
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // Sizes around the 64-byte block: 63 drifts across its borders and ends with a piece of 55
    // bytes, 64 meets them and ends with 40, 999 leaves a single byte for the second call.
    for (const size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{999}}) {
        // A new stream for each size, since Finish closes the calculation.
        Sha256Stream stream;
        for (size_t at = 0; at < text.size(); at += piece) {
            // The last piece is cut to what remains, so the view does not run past the text.
            stream.Add({bytes + at, std::min(piece, text.size() - at)});
        }
        const std::optional<Sha256Digest> digest = stream.Finish();
        ASSERT_TRUE(digest.has_value());
        EXPECT_EQ(DigestHex(*digest), HexOf(text)) << piece << "-byte pieces";
    }
}

}  // namespace
}  // namespace korvalin
