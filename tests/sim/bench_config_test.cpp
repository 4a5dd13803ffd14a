// The bench file: a valid file, each malformed kind naming its line, the default bench, flash
// files.
#include "sim/bench_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sim/sim_bench.h"
#include "sim_test_support.h"
#include "tests/support/virtual_clock.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class TempFolder {
  public:
    // The test's name and the process id keep tests and parallel runs apart. It must be built
    // inside a running test, as gtest has no current test elsewhere, and two of them in one test
    // would share a folder.
    TempFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("korvalin-sim-" + std::string(test->name()) + "-" + std::to_string(getpid()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // With an error code remove_all reports a file system failure instead of throwing; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Only builds the path and creates nothing, so it also serves to name a file that must not
    // exist.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// The stream is a temporary: it is flushed and closed at the end of the statement, so the text is
// in the file before the caller goes on. An existing file is replaced, and binary mode writes the
// bytes as given.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(BenchConfig, ReadsEveryKeyOfEveryDevice) {
    // The text mixes what the parser has to tolerate: a UTF-8 byte order mark, CRLF and LF line
    // ends, both comment signs, a blank line and a key with a capital.
    const auto result = ParseBenchConfig(
        "\xEF\xBB\xBF; two devices\r\n"
        "[first]\r\n"
        "description = Velmorant\r\n"
        "Serial = 00456\r\n"
        "mode = application\r\n"
        "firmware = ZELT-9.13as\r\n"
        "loader = ZELT-1.05\r\n"
        "partid = 0x26013F33\r\n"
        "protected = 10, 11 21\r\n"
        "locked = true\r\n"
        "latency = none\r\n"
        "latency_timer = 2\r\n"
        "faults = write#5:status=133; erase#2:noreply\r\n"
        "flash = /tmp/first.bin\r\n"
        "plugged = No\r\n"
        "\n"
        "# defaults but the serial\n"
        "[second]\n"
        "serial = 00789\n"
        "partid = 637615927\n");
    // ASSERT here and on the count, because the lines below index the devices.
    ASSERT_TRUE(result.Ok) << result.Error;
    ASSERT_EQ(result.Devices.size(), 2u);
    const auto& first = result.Devices[0];
    EXPECT_EQ(first.Description, "Velmorant");
    EXPECT_EQ(first.Serial, "00456");
    EXPECT_EQ(first.Mode, SimMode::Application);
    EXPECT_EQ(first.Firmware, "ZELT-9.13as");
    EXPECT_EQ(first.Loader, "ZELT-1.05");
    EXPECT_EQ(first.PartId, 0x26013F33u);
    // Written as "10, 11 21": a comma and a plain space both separate sectors.
    EXPECT_EQ(first.Protected, (std::vector<uint16_t>{10, 11, 21}));
    EXPECT_TRUE(first.Locked);
    EXPECT_EQ(first.Latency, SimLatency::None);
    EXPECT_EQ(first.LatencyTimerMs, 2);
    // The two rules are separated by a semicolon, which therefore does not start a comment in the
    // middle of this value.
    EXPECT_EQ(first.Faults.Rules.size(), 2u);
    EXPECT_EQ(first.FlashPath, "/tmp/first.bin");
    EXPECT_FALSE(first.Plugged);
    const auto& second = result.Devices[1];
    EXPECT_EQ(second.Serial, "00789");
    // The file gives this one in decimal: 637615927 is 0x26013F37, so both notations are read.
    EXPECT_EQ(second.PartId, 0x26013F37u);
    // From here on the values are defaults, as the second section sets only serial and partid.
    // None of the first section's settings may carry over.
    EXPECT_EQ(second.Mode, SimMode::Loader);
    EXPECT_EQ(second.Latency, SimLatency::Realistic);
    EXPECT_EQ(second.LatencyTimerMs, kBridgeDefaultLatencyTimerMs);
    EXPECT_FALSE(second.Locked);
    EXPECT_TRUE(second.Plugged);
}

TEST(BenchConfig, RefusesMalformedFilesNamingTheLine) {
    struct Case {
        const char* Text;
        const char* Message;  // the start of the error
    };
    // Several values lie just past a limit: 4294967296 is 2^32, one more than 32 bits hold; sector
    // 29 passes where 30 does not; the timer is refused at 0 and 256. A clash is reported at the
    // later device's own key, or at its section line when the serial or port was not written but
    // defaulted, as in "[a]\n[b]\n", where both get 00123.
    const Case cases[] = {
        {"[a]\nserial\n", "line 2: expected 'key = value'"},
        {"serial = 1\n", "line 1: key 'serial' before the first"},
        {"\n[a\n", "line 2: ']' missing"},
        {"[ ]\n", "line 1: empty section name"},
        {"[a]\n\nspeed = 3\n", "line 3: unknown key 'speed'"},
        {"[a]\nserial = 1\nSERIAL = 2\n", "line 3: key 'serial' given twice"},
        {"[a]\nserial =\n", "line 2: serial: empty"},
        {"[a]\nmode = boot\n", "line 2: mode:"},
        {"[a]\npartid = 0xZZ\n", "line 2: partid:"},
        {"[a]\npartid = 4294967296\n", "line 2: partid:"},
        {"[a]\nprotected = 1, x\n", "line 2: protected: 'x'"},
        {"[a]\nprotected = 29 30\nserial = 5\n", "line 2: protected: sector 30"},
        {"[a]\nlocked = maybe\n", "line 2: locked:"},
        {"[a]\nlatency = fast\n", "line 2: latency:"},
        {"[a]\nlatency_timer = 0\n", "line 2: latency_timer:"},
        {"[a]\nlatency_timer = 256\n", "line 2: latency_timer:"},
        {"[a]\nfaults = write#0:noreply\n", "line 2: faults: fault 'write#0:noreply'"},
        {"[a]\nflash =\n", "line 2: flash:"},
        {"[a]\nplugged = true\n", "line 2: plugged: plugged must be 'yes' or 'no'"},
        {"[a]\nserial = 7\n[b]\n\nserial = 7\n", "line 5: serial '7' of [b]"},
        {"[a]\n[b]\n", "line 2: serial '00123' of [b]"},
        {"[a]\nport =\n", "line 2: port: empty port"},
        {"[a]\nport = A1\n[b]\nserial = 7\nport = A1\n", "line 5: port 'A1' of [b]"},
        {"[x]\n[x]\nserial = 7\n", "line 2: port 'x' of [x] is also plugged-in [x]'s"},
        {"[a]\nport = b\n[b]\nserial = 7\n", "line 3: port 'b' of [b] is also plugged-in [a]'s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto result = ParseBenchConfig(c.Text);
        EXPECT_FALSE(result.Ok);
        // Finding the message at position 0 is a prefix check, so the rest of the wording may
        // change without breaking the test.
        EXPECT_EQ(result.Error.rfind(c.Message, 0), 0u) << result.Error;
    }
}

// A device's slot is its port key, else its section's name; a port holds one plugged-in device,
// while unplugged ones may wait for it.
TEST(BenchConfig, EachDeviceHasAPortOfItsOwnWhilePluggedIn) {
    struct Case {
        const char* Name;
        const char* Text;
        std::vector<std::string> Ports;  // in the file's order
    };
    // Blanks around a port are dropped while those inside it stay. Sharing a port is accepted
    // whichever of the two devices is the unplugged one, and also when one side's port comes from
    // its section name.
    const Case cases[] = {
        {"given", "[bench-1]\nport = 1-1.4\n", {"1-1.4"}},
        {"the section's name", "[A1]\n", {"A1"}},
        {"kept as written", "[a]\nPort =  fixture 3 \n", {"fixture 3"}},
        {"one of each",
         "[A1]\n[bench-2]\nserial = 7\nport = A2\n[A3]\nserial = 8\n",
         {"A1", "A2", "A3"}},
        {"an unplugged device waits for a taken port",
         "[a]\nport = A1\n[b]\nserial = 7\nport = A1\nplugged = no\n",
         {"A1", "A1"}},
        {"unplugged first",
         "[a]\nport = A1\nplugged = no\n[b]\nserial = 7\nport = A1\n",
         {"A1", "A1"}},
        {"a name that another device's port holds, unplugged",
         "[a]\nport = b\nplugged = no\n[b]\nserial = 7\n",
         {"b", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto result = ParseBenchConfig(c.Text);
        ASSERT_TRUE(result.Ok) << result.Error;
        std::vector<std::string> ports;
        for (const auto& device : result.Devices) {
            ports.push_back(device.Port);
        }
        // Compares the whole list, so the number of devices and their order are checked together
        // with the ports.
        EXPECT_EQ(ports, c.Ports);
    }
}

TEST(BenchConfig, AnEmptyFileIsABenchWithoutDevices) {
    // A file with only a comment is valid and gives no devices, unlike an unset variable, which
    // gives the default one.
    const auto result = ParseBenchConfig("; nothing plugged in\n");
    EXPECT_TRUE(result.Ok);
    EXPECT_TRUE(result.Devices.empty());
}

TEST(BenchConfig, WithoutTheVariableTheBenchHoldsTheDefaultDevice) {
    // The variable could be set in the shell that runs the tests, so it is cleared first.
    unsetenv(kBenchFileVariable);
    const auto result = BenchConfigFromEnvironment();
    ASSERT_TRUE(result.Ok);
    ASSERT_EQ(result.Devices.size(), 1u);
    const auto& device = result.Devices[0];
    EXPECT_EQ(device.Description, "Velmorant");
    EXPECT_EQ(device.Serial, "00123");
    EXPECT_EQ(device.Mode, SimMode::Loader);
    EXPECT_EQ(device.Firmware, "TAVI-2.18");
    EXPECT_EQ(device.PartId, 0x26013F37u);
    EXPECT_EQ(device.Latency, SimLatency::Realistic);
    EXPECT_TRUE(device.FlashPath.empty());
}

TEST(BenchConfig, TheVariableNamesTheFileAndItsErrorsNameFileAndLine) {
    TempFolder folder;
    const auto path = folder.File("bench.ini");
    WriteFile(path, "[only]\nserial = 42\nflash = only.bin\n");
    setenv(kBenchFileVariable, path.c_str(), 1);
    auto result = BenchConfigFromEnvironment();
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Devices.at(0).Serial, "42");
    // The file says only "only.bin": a relative flash path is taken from the bench file's folder,
    // not from the working directory.
    EXPECT_EQ(result.Devices.at(0).FlashPath, folder.File("only.bin"));

    // The word "yes" is refused for locked, though plugged takes yes and no; locked was set with
    // "true" in the valid file above.
    WriteFile(path, "[only]\nlocked = yes\n");
    result = BenchConfigFromEnvironment();
    EXPECT_EQ(result.Error.rfind(path + ": line 2: locked:", 0), 0u) << result.Error;

    // A variable naming a missing file is an error and does not fall back to the default device.
    setenv(kBenchFileVariable, folder.File("missing.ini").c_str(), 1);
    result = BenchConfigFromEnvironment();
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("missing.ini"), std::string::npos);
    // The environment belongs to the whole process, so a value left here would reach later tests.
    unsetenv(kBenchFileVariable);
}

TEST(BenchConfig, FlashIsLoadedFromItsFileAndSavedBackToIt) {
    TempFolder folder;
    auto config = simtest::QuietDevice();
    config.FlashPath = folder.File("flash.bin");
    VirtualClock clock;
    {
        // This bench lives in a block of its own and is gone before the next one is built, so the
        // second can have the data only from the file.
        SimBench bench(clock);
        ASSERT_TRUE(bench.AddDevice(config));  // no file yet: erased flash
        BridgeHandle handle = kNoBridgeHandle;
        ASSERT_EQ(bench.Open(0, &handle), BridgeStatus::Ok);
        simtest::Exchange(bench, handle, simtest::WriteRequest(29, 0x7FE00, 6));
        ASSERT_TRUE(bench.SaveFlash());
        // Only one block was written, yet the file holds the entire flash.
        EXPECT_EQ(fs::file_size(config.FlashPath), kFlashSize);
    }
    SimBench reloaded(clock);
    ASSERT_TRUE(reloaded.AddDevice(config));
    const auto flash = reloaded.ReadFlash(config.Serial);
    // The comparison runs from the block's address to the end of the flash. The temporary block
    // lives until the full expression ends, so its iterator stays valid throughout.
    EXPECT_TRUE(std::equal(flash.begin() + 0x7FE00, flash.end(), simtest::Block(6).begin()));
    // The byte just before the block is still erased, so the write did not start too early.
    EXPECT_EQ(flash[0x7FDFF], kErasedByte);
}

TEST(BenchConfig, AShortFlashFileFillsTheStartAndALongOneIsRefused) {
    TempFolder folder;
    auto config = simtest::QuietDevice();
    config.FlashPath = folder.File("flash.bin");
    // Two bytes cover only addresses 0 and 1; the check at index 2 finds the first byte the file
    // does not reach.
    WriteFile(config.FlashPath, "AB");
    VirtualClock clock;
    SimBench bench(clock);
    ASSERT_TRUE(bench.AddDevice(config));
    const auto flash = bench.ReadFlash(config.Serial);
    EXPECT_EQ(flash[0], 'A');
    EXPECT_EQ(flash[1], 'B');
    EXPECT_EQ(flash[2], kErasedByte);

    // One byte over the flash size, the smallest file that is too long.
    WriteFile(config.FlashPath, std::string(kFlashSize + 1, '\0'));
    // The bench already holds a device with the first serial, so this one gets another. The search
    // for "more than" then confirms that the refusal is about the file's size.
    config.Serial = "other";
    std::string error;
    EXPECT_FALSE(bench.AddDevice(config, &error));
    EXPECT_NE(error.find("more than"), std::string::npos) << error;
}

TEST(BenchConfig, ABenchNamedInTheVariableIsReadOnlyWhenItIsARegularFile) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);  // no writer: an open would wait
    fs::create_directory(folder.File("folder"));
    // This is 2 MiB of semicolons, a single long comment line, so its syntax gives no ground for
    // refusing it and its size has to.
    WriteFile(folder.File("huge.ini"), std::string(2 * 1024 * 1024, ';'));
    // Each path fails in its own way if simply read: the FIFO would block, the folder has no
    // content to read, /dev/zero never ends, and the last is a regular file but too large.
    for (const std::string& path : {folder.File("fifo"), folder.File("folder"),
                                    std::string("/dev/zero"), folder.File("huge.ini")}) {
        SCOPED_TRACE(path);
        setenv(kBenchFileVariable, path.c_str(), 1);
        const auto result = BenchConfigFromEnvironment();
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Error.rfind(path + ": cannot be read: ", 0), 0u) << result.Error;
    }
    unsetenv(kBenchFileVariable);
}

TEST(BenchConfig, AFlashFileIsWrittenThroughALinkAndASpecialFileIsRefusedAtStart) {
    TempFolder folder;
    VirtualClock clock;
    auto config = simtest::QuietDevice();

    // A link: the flash is loaded and saved through it; the link stays a link.
    WriteFile(folder.File("real.bin"), "AB");
    // The target is relative and is resolved from the link's own folder, so it reaches real.bin
    // beside it.
    fs::create_symlink("real.bin", folder.File("link.bin"));
    config.FlashPath = folder.File("link.bin");
    {
        SimBench bench(clock);
        ASSERT_TRUE(bench.AddDevice(config));
        EXPECT_EQ(bench.ReadFlash(config.Serial)[1], 'B');
        ASSERT_TRUE(bench.SaveFlash());
    }
    // Saving to a new file and renaming it over this path would turn the link into a regular file.
    // The size below shows that the data went to the target, which grew from 2 bytes to the full
    // flash.
    EXPECT_TRUE(fs::is_symlink(folder.File("link.bin")));
    EXPECT_EQ(fs::file_size(folder.File("real.bin")), kFlashSize);

    // A FIFO or a folder can hold no flash: refused at start, and left as it is.
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    fs::create_directory(folder.File("folder"));
    for (const char* name : {"fifo", "folder"}) {
        SCOPED_TRACE(name);
        config.FlashPath = folder.File(name);
        // Taken before the device is added, so the comparison at the end shows whether the refused
        // attempt replaced the FIFO or the folder.
        const fs::file_type before = fs::status(config.FlashPath).type();
        // A new bench for each name, so nothing from the previous attempt can influence the
        // refusal.
        SimBench bench(clock);
        std::string error;
        EXPECT_FALSE(bench.AddDevice(config, &error));
        EXPECT_EQ(error.rfind("flash file '" + config.FlashPath + "': ", 0), 0u) << error;
        EXPECT_EQ(fs::status(config.FlashPath).type(), before);
    }
}

}  // namespace
}  // namespace korvalin
