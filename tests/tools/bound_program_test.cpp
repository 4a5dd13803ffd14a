// korvalin-image bind on the built programs, and the bound korvalin-cli run as a user would: it
// writes its image when none is named, `info` names that image, and a copy with one flipped byte
// ignores it and says so. Then what bind refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "image/bound_image.h"
#include "image/container.h"
#include "image/sha256.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/tool_runner.h"
#include "text/render.h"

namespace korvalin::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the built tools as separate programs and judges them by exit code, messages, the files they
// write and the simulated flash. Tests that need a bound program first call BoundCli, which binds
// the demo image into a copy of korvalin-cli in the scratch folder; they then run, inspect, damage
// or unbind that copy, and the built programs serve only as input. Writes go to the one simulated
// device of the fixture's bench.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end iterator. A file that can't be opened gives an empty vector,
    // not an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

// The payload of the demo image, as a device's flash must hold it.
std::vector<uint8_t> DemoPayload() {
    std::vector<uint8_t> demo = ReadBytes(KORVALIN_DEMO_IMAGE);
    CurrentImage image;
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(ParseFirmwareImage(image, demo));
    return {image.ImageData.begin(), image.ImageData.end()};
}

class BoundProgramTest : public ::testing::Test {
  protected:
    // Tool and WriteAll hand this folder to each run, so it has to exist before the test body
    // starts.
    void SetUp() override { fs::create_directory(dir_.Path("run")); }

    ToolRun Tool(const std::vector<std::string>& args) const {
        return RunTool(args, dir_.Path("run"));
    }

    // korvalin-cli bound with the demo image, in the scratch folder.
    std::string BoundCli() {
        const std::string out = dir_.File("korvalin-cli");
        // A failed bind is reported here, but the path is returned all the same, so the checks
        // that follow in the test fail too.
        const ToolRun bind = Tool({"bind", KORVALIN_CLI, KORVALIN_DEMO_IMAGE, "-o", out});
        EXPECT_EQ(bind.ExitCode, 0) << bind.Err;
        return out;
    }

    // An image file to write is named through `more`, after the fixed options. With `more` empty
    // the program has only its bound image to fall back on.
    ToolRun WriteAll(const std::string& program, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"write", "--all", "--simulate"};
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram({program,
                           args,
                           {"KORVALIN_SIM=" + bench_, "KORVALIN_HISTORY=" + dir_.File("h.sqlite")},
                           dir_.Path("run")});
    }

    // The order of these members matters: bench_ is built from dir_ and device_, so both must be
    // declared before it.
    ScratchDir dir_;
    BenchDevice device_ = FourDevices().front();
    std::string bench_ = WriteBench(dir_, {device_});
};

TEST_F(BoundProgramTest, TheBoundCliWritesItsImageWhenNoneIsNamed) {
    const std::string cli = BoundCli();
    // access returns -1 when the permission is absent: bind has to make its output executable, not
    // just copy the bytes.
    EXPECT_NE(::access(cli.c_str(), X_OK), -1) << "the bound program is not executable";

    const ToolRun run = WriteAll(cli);

    EXPECT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    EXPECT_TRUE(FlashHoldsImage(dir_, device_, DemoPayload()));
}

TEST_F(BoundProgramTest, InfoNamesTheBoundImage) {
    const std::string cli = BoundCli();
    const std::vector<uint8_t> demo = ReadBytes(KORVALIN_DEMO_IMAGE);

    const ToolRun plain = Tool({"info", cli});
    EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_NE(plain.Out.find("Linux program carrying a bound firmware image"), std::string::npos)
        << plain.Out;
    EXPECT_NE(plain.Out.find("label         \"TAVI-2.19\""), std::string::npos) << plain.Out;

    const ToolRun run = Tool({"info", "--json", cli});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const json info = json::parse(run.Out);
    EXPECT_EQ(info["program"], "elf");
    EXPECT_EQ(info["valid"], true);
    EXPECT_EQ(info["signed"], false);
    EXPECT_EQ(info["image_length"], demo.size());
    // The image starts exactly where the unbound program ended, so its offset equals that
    // program's size. This holds as long as that size needs no padding before the image.
    EXPECT_EQ(info["image_offset"], fs::file_size(KORVALIN_CLI));
    // The digest covers the image file as a whole, not only its payload.
    EXPECT_EQ(info["sha256"], DigestHex(Sha256(demo).value()));
    EXPECT_EQ(info["image"]["label"], "TAVI-2.19");
    EXPECT_EQ(info["image"]["date"], "09.10.2012 18:02:35");
}

TEST_F(BoundProgramTest, OneFlippedByteMakesTheProgramIgnoreItsImageAndSaySo) {
    std::vector<uint8_t> program = ReadBytes(BoundCli());
    const ProgramParts parts = TakeProgramApart(program);
    // The offset used on the next line means something only when the trailer was read without a
    // fault, so the test stops here otherwise.
    ASSERT_EQ(parts.Binding.Fault, TrailerFault::None);
    program[parts.Binding.Trailer.ImageOffset + 1000] ^= 0x01u;  // inside the payload
    const std::string damaged = dir_.Write("damaged-cli", program);
    // The damaged copy is a new file and needs the execute permission before WriteAll can start
    // it.
    fs::permissions(damaged, fs::perms::owner_all);

    const ToolRun run = WriteAll(damaged);

    EXPECT_EQ(run.ExitCode, 5) << run.Err << run.Out;  // a bad image: nothing is written
    // Compares the whole error output, so the notice must come once and with nothing around it.
    EXPECT_EQ(run.Err,
              "korvalin-cli: " +
                  OperatorText(TextId::BoundImageIgnored,
                               {std::string(DescribeTrailerFault(TrailerFault::DigestMismatch))}) +
                  "\n");
    // Sixteen bytes of the device's old value take the place of the payload: the flash must still
    // hold what it held before the run.
    EXPECT_TRUE(FlashHoldsImage(dir_, device_, std::vector<uint8_t>(16, device_.OldByte)));

    const ToolRun info = Tool({"info", damaged});
    EXPECT_EQ(info.ExitCode, 1);
    // The reason is looked for in the normal output: info still reports on a damaged image, and
    // shows the failure by its exit code.
    EXPECT_NE(info.Out.find("SHA-256 differs"), std::string::npos) << info.Out;

    // A named file is still written: the damaged image only stands aside.
    const ToolRun named = WriteAll(damaged, {KORVALIN_DEMO_IMAGE});
    EXPECT_EQ(named.ExitCode, 0) << named.Err;
}

// Exit code 2 here, against 5 for a damaged bound image, lets a caller tell "no image given" from
// "bad image".
TEST_F(BoundProgramTest, AProgramWithoutAnImageNeedsOneNamed) {
    const ToolRun run = WriteAll(KORVALIN_CLI);
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    EXPECT_EQ(run.Err, "korvalin-cli: " + OperatorText(TextId::NoImageGiven) + "\n");
}

TEST_F(BoundProgramTest, RemovingAndBindingAgainRestoreTheProgram) {
    const std::string cli = BoundCli();
    const ToolRun removed = Tool({"bind", "--remove", cli, "-o", dir_.File("plain")});
    EXPECT_EQ(removed.ExitCode, 0) << removed.Err;
    // Removing must undo binding byte for byte, so nothing of the image, its trailer or any
    // padding may remain.
    EXPECT_EQ(ReadBytes(dir_.File("plain")), ReadBytes(KORVALIN_CLI));
    EXPECT_EQ(Tool({"info", dir_.File("plain")}).ExitCode, 1);

    // Binding into a bound program replaces its image; in place is allowed.
    const std::string other = WriteImage(dir_, "other.eraw", 3000, "ZELT-9.13");
    // The program is input and output at once, so the tool can't empty the output before it has
    // finished reading the input.
    const ToolRun rebound = Tool({"bind", cli, other, "-o", cli});
    EXPECT_EQ(rebound.ExitCode, 0) << rebound.Err;
    const json info = json::parse(Tool({"info", "--json", cli}).Out);
    EXPECT_EQ(info["image"]["label"], "ZELT-9.13");
    // The offset is again the size of the plain program: the old image was taken out first, not
    // left beneath the new one.
    EXPECT_EQ(info["image_offset"], fs::file_size(KORVALIN_CLI));
}

// Binds run side by side (a build binding several programs, tests in parallel): reading the
// program and the image takes no lock that another reader could hold.
TEST_F(BoundProgramTest, BindsWhileAnotherProgramHoldsTheFilesLocked) {
    // A flock belongs to the open file, not to the path, so the tool's own open of the same path
    // counts as another holder and would conflict with these locks.
    const int program = ::open(KORVALIN_CLI, O_RDONLY);
    const int image = ::open(KORVALIN_DEMO_IMAGE, O_RDONLY);
    ASSERT_GE(program, 0);
    ASSERT_GE(image, 0);
    // LOCK_NB makes the test fail at once, not hang, when something else already holds the lock.
    ASSERT_EQ(::flock(program, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::flock(image, LOCK_EX | LOCK_NB), 0);
    // Both descriptors stay open until the tool has ended, so the locks hold for the whole bind.
    const ToolRun bind =
        Tool({"bind", KORVALIN_CLI, KORVALIN_DEMO_IMAGE, "-o", dir_.File("korvalin-cli")});
    ::close(program);
    ::close(image);
    EXPECT_EQ(bind.ExitCode, 0) << bind.Err;
}

TEST_F(BoundProgramTest, BindRefusesWhatItCannotBindAndWritesNothing) {
    // Holds the marker but starts like neither kind of program, which shows that the marker alone
    // isn't enough for bind.
    const std::string text = dir_.WriteText("notes.txt", "korvalin:carries-bound-image:1\n");
    const std::string badImage = dir_.Write("bad.eraw", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    fs::create_directory(dir_.Path("folder"));
    // Opening a FIFO just for writing waits for a reader, so the tool has to look at the kind of
    // file first, or this row would hang.
    ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
    std::vector<uint8_t> damaged = ReadBytes(BoundCli());
    damaged[damaged.size() - 1] ^= 0x01u;  // in the digest
    const std::string damagedCli = dir_.Write("damaged-cli", damaged);
    // Shared by the rows: each one must leave it absent, or the check in the next row would fail
    // as well.
    const std::string out = dir_.File("out");
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        int ExitCode;
        const char* Says;
    };
    // In these rows exit code 1 means that the content of a file was refused, and 2 that the
    // command line or a path was.
    const Case cases[] = {
        {"an invalid image", {"bind", KORVALIN_CLI, badImage, "-o", out}, 1, "not a valid"},
        {"the image tool itself",
         {"bind", KORVALIN_IMAGE_TOOL, KORVALIN_DEMO_IMAGE, "-o", out},
         1,
         "not a Korvalin program"},
        {"a text holding the marker",
         {"bind", text, KORVALIN_DEMO_IMAGE, "-o", out},
         1,
         "neither a Linux"},
        {"a damaged bound image",
         {"bind", damagedCli, KORVALIN_DEMO_IMAGE, "-o", out},
         1,
         "as it was built"},
        {"removing what is not there",
         {"bind", "--remove", KORVALIN_CLI, "-o", out},
         1,
         "carries no bound image"},
        {"an output folder",
         {"bind", KORVALIN_CLI, KORVALIN_DEMO_IMAGE, "-o", dir_.File("folder")},
         2,
         "not a regular file"},
        {"an output FIFO",
         {"bind", KORVALIN_CLI, KORVALIN_DEMO_IMAGE, "-o", dir_.File("fifo")},
         2,
         "not a regular file"},
        {"a missing program",
         {"bind", dir_.File("missing"), KORVALIN_DEMO_IMAGE, "-o", out},
         2,
         "cannot open"},
        {"no output", {"bind", KORVALIN_CLI, KORVALIN_DEMO_IMAGE}, 2, "--output is required"},
        {"an image with --remove",
         {"bind", "--remove", KORVALIN_CLI, badImage, "-o", out},
         2,
         "one PROGRAM"},
        {"no image", {"bind", KORVALIN_CLI, "-o", out}, 2, "a PROGRAM and an IMAGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const ToolRun run = Tool(c.Args);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
        // rfind with position 0 looks only at the start, so this is a test for the prefix.
        EXPECT_EQ(run.Err.rfind("korvalin-image: ", 0), 0U) << run.Err;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(out));
    }
    // The folder and the FIFO existed before the runs, so for them the check is that they weren't
    // replaced by a file.
    EXPECT_TRUE(fs::is_directory(dir_.Path("folder")));
    EXPECT_TRUE(fs::is_fifo(dir_.Path("fifo")));
}

}  // namespace
}  // namespace korvalin::test
