// Reading a bound image from a program file, as a program does with its own at start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "files/unique_fd.h"
#include "image/bound_image_file.h"
#include "image/own_program.h"
#include "image/sha256.h"
#include "tests/support/scratch_dir.h"

namespace korvalin {
namespace {

// Writes program files into a scratch directory and reads them back through ReadBoundImage, which
// takes an open descriptor and the file's size. BoundSample makes the bound bytes, a test keeps or
// spoils them, and ReadFrom opens the path and gets the size from lseek. The result comes back as
// one lookup, whose Problem text stays empty where a program simply has no image.
BoundImageLookup ReadFrom(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY));
    EXPECT_GE(fd.get(), 0);
    // Finding the size leaves the descriptor at the end of the file, so a reader that started from
    // the current position would get nothing.
    return ReadBoundImage(fd.get(), static_cast<uint64_t>(::lseek(fd.get(), 0, SEEK_END)));
}

std::vector<uint8_t> BoundSample(std::vector<uint8_t> image) {
    std::vector<uint8_t> program(777, 0x42);
    program[0] = 0x7F;
    return BindImage(std::move(program), image).value_or(std::vector<uint8_t>{});
}

TEST(BoundImageFile, ReadsTheImageAndTellsDamageWithAReason) {
    const test::ScratchDir dir;
    const std::vector<uint8_t> image(300, 0x5A);
    std::vector<uint8_t> bound = BoundSample(image);

    const BoundImageLookup good = ReadFrom(dir.Write("good", bound));
    EXPECT_EQ(good.Fault, TrailerFault::None);
    EXPECT_EQ(good.Image, image);
    EXPECT_TRUE(good.Problem.empty());

    // The image starts after the 777 program bytes, so byte 800 is its byte 23; one flipped bit
    // must cost the whole image.
    bound[800] ^= 0x10u;
    const BoundImageLookup flipped = ReadFrom(dir.Write("flipped", bound));
    EXPECT_EQ(flipped.Fault, TrailerFault::DigestMismatch);
    EXPECT_TRUE(flipped.Image.empty());
    EXPECT_NE(flipped.Problem.find("SHA-256"), std::string::npos) << flipped.Problem;

    const BoundImageLookup none = ReadFrom(dir.Write("none", std::vector<uint8_t>(100, 1)));
    EXPECT_EQ(none.Fault, TrailerFault::NoTrailer);
    EXPECT_TRUE(none.Problem.empty());
}

TEST(BoundImageFile, AClaimLongerThanAnyContainerIsRefusedBeforeReading) {
    // A trailer whose bounds fit a sparse file of 4 GiB, but whose length no container can have.
    const test::ScratchDir dir;
    const uint64_t offset = 1000;
    const uint64_t length = uint64_t{1} << 32;
    // 1000 + 2^32 is already a multiple of 8, so the trailer starts right there, at 4294968296.
    const uint64_t trailerStart = AlignedEnd(offset + length);
    // The digest is left zero: had the reader hashed the hole first, the fault would be
    // DigestMismatch and not BadBounds.
    const std::array<uint8_t, kTrailerSize> trailer =
        EncodeTrailer(BoundTrailer{kBoundFormatVersion, offset, length, {}});
    const std::string path = dir.File("sparse");
    {
        const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_GE(fd.get(), 0);
        ASSERT_EQ(
            ::pwrite(fd.get(), trailer.data(), trailer.size(), static_cast<off_t>(trailerStart)),
            static_cast<ssize_t>(trailer.size()));
    }
    const BoundImageLookup lookup = ReadFrom(path);
    EXPECT_EQ(lookup.Fault, TrailerFault::BadBounds);
}

TEST(BoundImageFile, ThisTestProgramCarriesTheMarkerAndNoImage) {
    EXPECT_EQ(ProgramMarker(), kProgramMarkerText);
    const BoundImageLookup own = FindOwnBoundImage();
    // Nothing here binds an image into the running test executable.
    EXPECT_EQ(own.Fault, TrailerFault::NoTrailer);
}

}  // namespace
}  // namespace korvalin
