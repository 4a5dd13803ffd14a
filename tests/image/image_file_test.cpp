// Reading image files: whole, exclusively, within the size limit.
#include "image/image_file.h"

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

class ImageFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "image_file_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& contents) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }

    fs::path dir_;
};

TEST_F(ImageFileTest, ReadsTheWholeFile) {
    const std::string contents("\x01\x00\xFFtail", 7);
    const ImageFileResult result = ReadImageFile(Write("a.eraw", contents));
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(std::string(result.Bytes.begin(), result.Bytes.end()), contents);
}

TEST_F(ImageFileTest, ReadsAnEmptyFileAsNoBytes) {
    const ImageFileResult result = ReadImageFile(Write("empty", ""));
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_TRUE(result.Bytes.empty());
}

TEST_F(ImageFileTest, RefusesWhatCannotBeReadAsAFile) {
    const fs::path fifo = dir_ / "fifo";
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
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    const ImageFileResult whileLocked = ReadImageFile(path);
    EXPECT_FALSE(whileLocked.Ok);
    EXPECT_EQ(whileLocked.Error, "the file is locked by another program");
    ::close(holder);
    EXPECT_TRUE(ReadImageFile(path).Ok);
}

TEST_F(ImageFileTest, RefusesFilesOverTheLimitBeforeReading) {
    EXPECT_FALSE(ReadImageFile(Write("ten", "0123456789"), 9).Ok);
    EXPECT_TRUE(ReadImageFile(Write("ten", "0123456789"), 10).Ok);

    // A sparse file of 2^31 bytes: refused without allocating 2 GiB.
    const fs::path big = dir_ / "big.eraw";
    std::ofstream(big).close();
    fs::resize_file(big, uintmax_t{1} << 31);
    const ImageFileResult result = ReadImageFile(big.string());
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error,
              "the file is 2147483648 bytes long, more than the 2147483647 bytes "
              "allowed");
}

}  // namespace
}  // namespace korvalin
