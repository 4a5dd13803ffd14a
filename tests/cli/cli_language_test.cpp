// korvalin-cli in each language: the core's texts in its outcomes, refusals and warnings follow
// KORVALIN_LANG, then LC_ALL, LC_MESSAGES and LANG; an unknown KORVALIN_LANG is named once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/support/program_runner.h"

namespace korvalin::test {
namespace {

constexpr size_t kSmallImage = 6000;

// The locale variables cleared, then the case's settings.
std::vector<std::string> LanguageEnvironment(const std::string& bench,
                                             const std::vector<std::string>& settings) {
    std::vector<std::string> environment = {"KORVALIN_SIM=" + bench,
                                            "KORVALIN_LANG=", "LC_ALL=", "LC_MESSAGES=", "LANG="};
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

struct LanguageCase {
    const char* Name;
    std::vector<std::string> Settings;
    bool English;
};

const LanguageCase kLanguages[] = {
    {"KORVALIN_LANG=en", {"KORVALIN_LANG=en", "LANG=ru_RU.UTF-8"}, true},
    {"a German locale", {"LANG=de_DE.UTF-8"}, true},
    {"LC_ALL before LANG", {"LC_ALL=en_US.UTF-8", "LANG=ru_RU.UTF-8"}, true},
    {"a Russian locale", {"LANG=ru_RU.UTF-8"}, false},
    {"the C locale", {"LANG=C"}, false},
    {"KORVALIN_LANG=ru on a German locale", {"KORVALIN_LANG=ru", "LANG=de_DE.UTF-8"}, false},
};

TEST(CliLanguage, OutcomesAndRefusalsInTheChosenLanguage) {
    ScratchDir dir;
    std::vector<BenchDevice> devices = FourDevices();
    devices.resize(2);
    devices[0].Faults = "erase:status=138";
    const std::string bench = WriteBench(dir, devices);
    const std::string image = WriteImage(dir, "image.eraw", kSmallImage);
    const std::string otherFamily = WriteImage(dir, "zelt.eraw", kSmallImage, "ZELT-9.13");
    const std::string missing = dir.Path("none.eraw").string();

    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::string> environment = LanguageEnvironment(bench, c.Settings);
        const auto run = [&](std::vector<std::string> args) {
            args.push_back("--simulate");
            return RunProgram({KORVALIN_CLI, args, environment, dir.Path("run")});
        };

        const ToolRun written = run({"write", image, "--all"});
        EXPECT_EQ(written.ExitCode, 4) << written.Err;
        EXPECT_NE(written.Out.find(c.English ? "  00101  failed  The device is locked\n"
                                             : "  00101  failed  Прибор заблокирован\n"),
                  std::string::npos)
            << written.Out;
        EXPECT_NE(written.Out.find(c.English ? "  00202  written  Writing finished successfully\n"
                                             : "  00202  written  Прошивка завершена успешно\n"),
                  std::string::npos)
            << written.Out;

        const ToolRun refused = run({"write", otherFamily, "--serial", "00101", "--json"});
        EXPECT_EQ(refused.ExitCode, 1) << refused.Err;
        const std::vector<nlohmann::json> refusals = Events(JsonLines(refused.Out), "refused");
        ASSERT_EQ(refusals.size(), 1U) << refused.Out;
        EXPECT_EQ(refusals[0]["reason"], c.English ? "The image and the device are not compatible"
                                                   : "Прошивка и прибор не совместимы");

        const ToolRun noImage = run({"write", missing, "--all"});
        EXPECT_EQ(noImage.ExitCode, 5);
        EXPECT_NE(
            noImage.Err.find(c.English ? "Invalid image file" : "Не корректный файл прошивки"),
            std::string::npos)
            << noImage.Err;
    }
}

TEST(CliLanguage, AnUnknownLanguageIsNamedOnceAndTheLocaleDecides) {
    ScratchDir dir;
    std::vector<BenchDevice> devices = FourDevices();
    devices.resize(1);
    const std::string bench = WriteBench(dir, devices);
    const std::string image = WriteImage(dir, "image.eraw", kSmallImage);

    const ToolRun run =
        RunProgram({KORVALIN_CLI,
                    {"write", image, "--simulate"},
                    LanguageEnvironment(bench, {"KORVALIN_LANG=de", "LANG=en_GB.UTF-8"}),
                    dir.Path("run")});

    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::string notice =
        "korvalin-cli: KORVALIN_LANG=de is not supported (ru or en): the language follows the "
        "locale\n";
    EXPECT_EQ(run.Err.find(notice), 0U) << run.Err;
    EXPECT_EQ(run.Err.find(notice, 1), std::string::npos) << run.Err;
    EXPECT_NE(run.Out.find("Writing finished successfully"), std::string::npos) << run.Out;
}

}  // namespace
}  // namespace korvalin::test
