// What the file helpers must do alike on Linux and Windows (this test runs in both builds): bytes
// come back exactly as written, CR LF and zero bytes included (no text-mode translation), and an
// atomic write creates, replaces, and leaves a folder in its place alone; the program's folder is
// the one its file is in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/atomic_file.h"
#include "files/program_folder.h"
#include "files/regular_file.h"
#include "image/image_file.h"
#include "tests/support/scratch_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

const std::string kBinary("line\r\nnext\n\0\x1a\xff end\r", 18);

std::string ReadBack(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(PortableFiles, ReadsBinaryBytesExactlyWithinTheBound) {
    test::ScratchDir scratch;
    const fs::path dir = scratch.Path();
    std::ofstream(dir / "binary", std::ios::binary) << kBinary;
    struct Case {
        const char* Name;
        fs::path Path;
        size_t Bound;
        FileReadStatus Status;
        std::string Bytes;
    };
    const Case cases[] = {
        {"binary bytes", dir / "binary", 100, FileReadStatus::Read, kBinary},
        {"exactly the bound", dir / "binary", kBinary.size(), FileReadStatus::Read, kBinary},
        {"one byte over", dir / "binary", kBinary.size() - 1, FileReadStatus::Refused, ""},
        {"nothing there", dir / "none", 100, FileReadStatus::Missing, ""},
    };
    for (const Case& c : cases) {
        const FileReadResult result = ReadRegularFile(c.Path.string(), c.Bound);
        EXPECT_EQ(result.Status, c.Status) << c.Name << ": " << result.Error;
        EXPECT_EQ(result.Bytes, c.Bytes) << c.Name;
    }
    const ImageFileResult image = ReadImageFile((dir / "binary").string());
    ASSERT_TRUE(image.Ok) << image.Error;
    EXPECT_EQ(std::string(image.Bytes.begin(), image.Bytes.end()), kBinary);
}

TEST(PortableFiles, AtomicWriteCreatesReplacesAndLeavesAFolderAlone) {
    test::ScratchDir scratch;
    const fs::path dir = scratch.Path();
    const fs::path target = dir / "flash.bin";

    FileWriteResult written = WriteFileAtomically(target.string(), kBinary);
    ASSERT_TRUE(written.Ok) << written.Error;
    EXPECT_EQ(ReadBack(target), kBinary);

    written = WriteFileAtomically(target.string(), std::string_view("shorter"));
    ASSERT_TRUE(written.Ok) << written.Error;
    EXPECT_EQ(ReadBack(target), "shorter");

    fs::create_directory(dir / "folder");
    written = WriteFileAtomically((dir / "folder").string(), kBinary);
    EXPECT_FALSE(written.Ok);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));

    // Nothing but the target is left beside it: no temporary file survives.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

// The folder ends in a separator, so that a file's name is appended to it, and holds this very
// test program.
TEST(PortableFiles, TheProgramFolderHoldsTheRunningProgram) {
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.back() == '/' || folder.back() == '\\') << folder;
    EXPECT_TRUE(fs::is_regular_file(folder + KORVALIN_TEST_PROGRAM_NAME)) << folder;
}

}  // namespace
}  // namespace korvalin
