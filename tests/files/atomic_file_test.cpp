// All-or-nothing writes: what a write does to each kind of target, and that a write that fails
// part-way leaves the old file whole.
#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/files/file_size_limit.h"
#include "tests/support/scratch_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch folder and helpers that take names relative to it. A test that
// runs a table of cases also calls TearDown and SetUp itself between them, so both must work when
// repeated: TearDown removes the contents but keeps the folder.
class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = scratch_.Path(); }
    // Empties the folder, so that one test can run several cases each from a clean folder.
    void TearDown() override {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            fs::remove_all(entry.path());
        }
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the code under test opens it.
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // mismatch and not as an exception.
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Names in the folder other than the ones the case made: a left-over temporary file.
    size_t EntryCount() const {
        // Counts everything in the folder, including the files and links a case made itself, so
        // callers compare it with an earlier count or a known number.
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }

    test::ScratchDir scratch_;
    fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesRegularFilesAndLinkTargetsAndRefusesSpecialFiles) {
    enum class Kind { Missing, Regular, LinkToRegular, DanglingLink, Fifo, Folder, LinkToFifo };
    struct Case {
        const char* Name;
        Kind Target;
        bool Written;
        const char* FileThatHoldsTheBytes;  // where "new" ends up when written
    };
    const Case cases[] = {
        {"a new file", Kind::Missing, true, "out"},
        {"a regular file", Kind::Regular, true, "out"},
        {"a link to a regular file", Kind::LinkToRegular, true, "real"},
        {"a link to nothing yet", Kind::DanglingLink, true, "real"},
        {"a FIFO", Kind::Fifo, false, ""},
        {"a folder", Kind::Folder, false, ""},
        {"a link to a FIFO", Kind::LinkToFifo, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        switch (c.Target) {
            case Kind::Missing:
                break;
            case Kind::Regular:
                Write("out", "old");
                break;
            case Kind::LinkToRegular:
                Write("real", "old");
                // The link's target is relative and resolves against the folder of the link, so it
                // names "real" beside "out".
                fs::create_symlink("real", Path("out"));
                break;
            case Kind::DanglingLink:
                fs::create_symlink("real", Path("out"));
                break;
            case Kind::Fifo:
                // Nothing reads this FIFO, so an ordinary blocking open for writing would hang the
                // test; the write has to refuse it before that.
                ASSERT_EQ(::mkfifo(Path("out").c_str(), 0600), 0);
                break;
            case Kind::Folder:
                fs::create_directory(Path("out"));
                break;
            case Kind::LinkToFifo:
                ASSERT_EQ(::mkfifo(Path("real").c_str(), 0600), 0);
                fs::create_symlink("real", Path("out"));
                break;
        }
        // symlink_status does not follow links, so this records that "out" is itself a link. With
        // status, a link replaced by a regular file would go unnoticed.
        const fs::file_type before = fs::symlink_status(Path("out")).type();
        const size_t entries = EntryCount();

        const FileWriteResult result = WriteFileAtomically(Path("out"), std::string_view("new"));

        EXPECT_EQ(result.Ok, c.Written) << result.Error;
        if (c.Written) {
            EXPECT_EQ(Read(c.FileThatHoldsTheBytes), "new");
            EXPECT_TRUE(fs::is_regular_file(Path(c.FileThatHoldsTheBytes)));
        } else {
            EXPECT_FALSE(result.Error.empty());
        }
        // A link stays a link and a special file stays what it was.
        if (c.Target != Kind::Missing) {
            EXPECT_EQ(fs::symlink_status(Path("out")).type(), before);
        }
        // Only two cases may add an entry. For a missing file "out" appears, 0 to 1; for a
        // dangling link "real" appears beside the link, 1 to 2. A replaced file leaves the count
        // as it was.
        EXPECT_EQ(EntryCount(),
                  entries + (c.Target == Kind::Missing || c.Target == Kind::DanglingLink ? 1U : 0U))
            << "no temporary file is left behind";
    }
}

TEST_F(AtomicFileTest, AReplacedFileKeepsItsPermissions) {
    Write("out", "old");
    // The mode is set explicitly because the mode of a newly created file depends on the umask of
    // the run.
    fs::permissions(Path("out"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteFileAtomically(Path("out"), std::string_view("new")).Ok);
    EXPECT_EQ(fs::status(Path("out")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AtomicFileTest, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
    const std::string old(100, 'o');
    Write("out", old);
    const std::string longer(4096, 'n');
    // The limit of 1000 bytes lies between the old 100 and the new 4096, so writing can begin but
    // cannot finish. The child has its own memory but shares the file system, so what it leaves in
    // the folder can be checked here.
    const int exitCode = test::RunWithFileSizeLimit(
        1000, [&] { return WriteFileAtomically(Path("out"), std::string_view(longer)).Ok; });
    // Exactly 1 means that the write ran and returned false; a limit that could not be set gives 2
    // and an abnormal end gives -1.
    EXPECT_EQ(exitCode, 1) << "the write fails";
    EXPECT_EQ(Read("out"), old);
    EXPECT_EQ(EntryCount(), 1U) << "no temporary file is left behind";
}

TEST_F(AtomicFileTest, AFileWrittenPieceByPieceAppearsOnlyWhenCommittedWithItsFixUp) {
    Write("out", "old");
    {
        AtomicFileWriter writer(Path("out"));
        ASSERT_TRUE(writer.Ok()) << writer.Error();
        const std::string pieces[] = {"hello", ", ", "world"};
        for (const std::string& piece : pieces) {
            ASSERT_TRUE(writer.Append(
                std::span(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())));
        }
        const uint8_t capital[] = {'H'};
        // Replaces the first byte after all the pieces are appended, turning "hello, world" into
        // "Hello, world" without changing its length. The target must still hold the old text at
        // this point.
        ASSERT_TRUE(writer.Overwrite(0, capital));
        EXPECT_EQ(Read("out"), "old");
        ASSERT_TRUE(writer.Commit().Ok);
    }
    EXPECT_EQ(Read("out"), "Hello, world");
    EXPECT_EQ(EntryCount(), 1U);

    {
        // This writer is never committed: leaving the block destroys it, which must remove the
        // temporary file and leave the target as the first writer made it.
        AtomicFileWriter dropped(Path("out"));
        const uint8_t bytes[] = {'x'};
        ASSERT_TRUE(dropped.Append(bytes));
        EXPECT_EQ(EntryCount(), 2U);  // the temporary file beside the target
    }
    EXPECT_EQ(Read("out"), "Hello, world");
    EXPECT_EQ(EntryCount(), 1U);
}

}  // namespace
}  // namespace korvalin
