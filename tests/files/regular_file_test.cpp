// Bounded reads: only a regular file within the bound is read, and nothing waits or runs away.
#include "files/regular_file.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// Runs the reader over one path of each kind with a bound of 10 bytes. The path that would block
// and the one that would never end must come back as Refused, like the oversized file, while a
// link is followed to its target.
TEST(RegularFile, ReadsOnlyRegularFilesWithinTheBoundAndNeverWaits) {
    test::ScratchDir scratch;
    const fs::path dir = scratch.Path();
    // The explicit length 5 keeps the bytes after the zero; a plain literal would stop at "ab".
    std::ofstream(dir / "small", std::ios::binary) << std::string("ab\0cd", 5);
    // Eleven bytes is one more than the bound passed below.
    std::ofstream(dir / "large", std::ios::binary) << std::string(11, 'x');
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
    // The relative target is resolved from the link's own folder, so it names the file written
    // above.
    fs::create_symlink("small", dir / "link");

    struct Case {
        const char* Name;
        std::string Path;
        FileReadStatus Status;
        std::string Bytes;
    };
    const Case cases[] = {
        {"a small file, zero byte and all", (dir / "small").string(), FileReadStatus::Read,
         std::string("ab\0cd", 5)},
        {"a link to it", (dir / "link").string(), FileReadStatus::Read, std::string("ab\0cd", 5)},
        {"a file over the bound", (dir / "large").string(), FileReadStatus::Refused, ""},
        {"nothing", (dir / "none").string(), FileReadStatus::Missing, ""},
        {"a FIFO", (dir / "fifo").string(), FileReadStatus::Refused, ""},
        {"a folder", dir.string(), FileReadStatus::Refused, ""},
        {"an endless device", "/dev/zero", FileReadStatus::Refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const FileReadResult result = ReadRegularFile(c.Path, 10);
        EXPECT_EQ(result.Status, c.Status) << result.Error;
        EXPECT_EQ(result.Bytes, c.Bytes);
        // An error text must be there for Missing and Refused alike, and must be empty after a
        // successful read.
        EXPECT_EQ(result.Error.empty(), c.Status == FileReadStatus::Read);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace korvalin
