// Reading image files: whole, exclusively, within the size limit.
#include "image/image_file.h"
#include "tests/support/scratch_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// Tries ReadImageFile and ReadContainerFile on real files in a scratch directory. A test puts a
// file there, mostly through Write, hands its path to the reader and checks three things together:
// the Ok flag, the exact error text and the bytes. GoogleTest makes a new fixture object per test,
// so files of one test do not reach the next. Exact error texts are compared, so rewording a
// message means changing it here too.
class ImageFileTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = scratch_.Path(); }

    // The temporary stream is destroyed at the end of its statement, so the bytes are flushed and
    // the file closed before the path is returned. Writing a name again replaces the old contents.
    std::string Write(const std::string& name, const std::string& contents) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }

    test::ScratchDir scratch_;
    fs::path dir_;
};

TEST_F(ImageFileTest, ReadsTheWholeFile) {
    // The length 7 is given because the second byte is zero: built from the bare literal, the
    // string would end after \x01 and the test would cover one byte.
    const std::string contents("\x01\x00\xFFtail", 7);
    const ImageFileResult result = ReadImageFile(Write("a.eraw", contents));
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(std::string(result.Bytes.begin(), result.Bytes.end()), contents);
}

TEST_F(ImageFileTest, ReadsAnEmptyFileAsNoBytes) {
    // No bytes is a success here, so a caller has to look at Ok, not at Bytes, to learn of a
    // failure.
    const ImageFileResult result = ReadImageFile(Write("empty", ""));
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_TRUE(result.Bytes.empty());
}

TEST_F(ImageFileTest, RefusesWhatCannotBeReadAsAFile) {
    const fs::path fifo = dir_ / "fifo";
    // Mode 0600 lets the owner open the FIFO, so the refusal comes from its type and not from its
    // permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {(dir_ / "missing").string(), "cannot open the file: No such file or directory"},
        {dir_.string(), "not a regular file"},
        {fifo.string(), "not a regular file"},  // and the open does not wait for a writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ImageFileResult result = ReadImageFile(c.path);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Error, c.error);
        EXPECT_TRUE(result.Bytes.empty());
    }
}

TEST_F(ImageFileTest, FailsWhileAnotherHolderHasTheLock) {
    const std::string path = Write("locked.eraw", "abc");
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // flock locks belong to the open file description, so this second open conflicts with the
    // reader's even within one process. A shared lock is enough to make the read fail, which shows
    // that the reader asks for an exclusive one.
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    // The reader has to give up at once: the holder is closed further down, so waiting for the
    // lock would hang the test.
    const ImageFileResult whileLocked = ReadImageFile(path);
    EXPECT_FALSE(whileLocked.Ok);
    EXPECT_EQ(whileLocked.Error, "the file is locked by another program");
    ::close(holder);
    EXPECT_TRUE(ReadImageFile(path).Ok);
}

TEST_F(ImageFileTest, RefusesFilesOverTheLimitBeforeReading) {
    // The limit is inclusive: ten bytes fail against 9 and pass against 10.
    EXPECT_FALSE(ReadImageFile(Write("ten", "0123456789"), 9).Ok);
    EXPECT_TRUE(ReadImageFile(Write("ten", "0123456789"), 10).Ok);

    // A sparse file of 2^31 bytes: refused without allocating 2 GiB.
    const fs::path big = dir_ / "big.eraw";
    std::ofstream(big).close();
    // Resizing sets the length without writing data. 2^31 is one byte more than the default limit
    // of 2147483647.
    fs::resize_file(big, uintmax_t{1} << 31);
    const ImageFileResult result = ReadImageFile(big.string());
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error,
              "the file is 2147483648 bytes long, more than the 2147483647 bytes "
              "allowed");
}

TEST_F(ImageFileTest, AContainerFileIsJudgedByItsLengthWordBeforeItIsRead) {
    struct Case {
        const char* Name;
        uint32_t LengthWord;
        uint64_t FileSize;
        uint64_t MaxSize;
        bool Ok;
        const char* Error;
    };
    const Case cases[] = {
        {"the word matches", 16, 16, 100, true, ""},
        {"the date flag aside, it matches", 0x80000000u | 16, 16, 100, true, ""},
        {"the word differs", 17, 16, 100, false, "the length word says 17 bytes, the file has 16"},
        // 3 GiB, sparse: judged by four bytes, never allocated.
        {"a huge file whose word differs", 16, uint64_t{3} << 30, uint64_t{4} << 30, false,
         "the length word says 16 bytes, the file has 3221225472"},
        {"over the bound", 16, 16, 15, false,
         "the file is 16 bytes long, more than the 15 bytes allowed"},
        {"too short for a word: left to the container check", 0, 3, 100, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = dir_ / "image.eraw";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            // The word is stored lowest byte first: 17 becomes 11 00 00 00, and 0x80000010 becomes
            // 10 00 00 80.
            const char word[4] = {static_cast<char>(c.LengthWord & 0xFF),
                                  static_cast<char>((c.LengthWord >> 8) & 0xFF),
                                  static_cast<char>((c.LengthWord >> 16) & 0xFF),
                                  static_cast<char>(c.LengthWord >> 24)};
            // A 3-byte file gets just three bytes of the word, so that the resize below has
            // nothing to cut off.
            out.write(word, static_cast<std::streamsize>(std::min<uint64_t>(4, c.FileSize)));
        }
        // The stream's block has ended, so the word is on disk before the file grows. The added
        // bytes read as zeros: 16 bytes are the word and twelve zeros.
        fs::resize_file(path, c.FileSize);
        const ImageFileResult result = ReadContainerFile(path.string(), c.MaxSize);
        EXPECT_EQ(result.Ok, c.Ok);
        EXPECT_EQ(result.Error, c.Error);
        // A refusal returns no bytes; a success returns the whole file with the length word
        // included, 16 bytes for the first case.
        EXPECT_EQ(result.Bytes.size(), c.Ok ? c.FileSize : 0U);
    }
}

}  // namespace
}  // namespace korvalin
