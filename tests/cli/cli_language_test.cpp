// korvalin-cli in each language: the core's texts in its outcomes, refusals and warnings, and its
// own words (the summary, the choice of devices, the history's table), follow KORVALIN_LANG, then
// LC_ALL, LC_MESSAGES and LANG; an unknown KORVALIN_LANG is named once.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/support/program_runner.h"

namespace korvalin::test {
namespace {

// Runs korvalin-cli through RunProgram on a simulated bench and compares exit codes, stdout and
// stderr with the exact English or Russian text. The first test takes a table of language settings
// and repeats the same commands for each row, so that only the environment differs between rows;
// the bench, the images and the history path are shared. The second test gives an unsupported
// language and checks both the notice and the language that the locale then selects.
// LanguageEnvironment builds the variables for both tests.
constexpr size_t kSmallImage = 6000;

// The locale variables cleared, then the case's settings; the history in the scratch folder.
std::vector<std::string> LanguageEnvironment(const ScratchDir& dir, const std::string& bench,
                                             const std::vector<std::string>& settings) {
    // Clearing these keeps the locale of the machine running the tests out of the result. Rows
    // that set only LANG also need an empty KORVALIN_LANG or LC_ALL to count as not set.
    std::vector<std::string> environment = {
        "KORVALIN_SIM=" + bench, "KORVALIN_HISTORY=" + dir.File("history.sqlite"),
        "KORVALIN_LANG=",        "LC_ALL=",
        "LC_MESSAGES=",          "LANG="};
    // Settings go last because a name can now occur twice, as "LANG=" and then "LANG=ru_RU.UTF-8";
    // the expectations hold only if the later entry wins.
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

// One row of the table: English picks which of the two expected texts applies, and false means
// Russian.
struct LanguageCase {
    const char* Name;
    std::vector<std::string> Settings;
    bool English;
};

// The first line of text with each run of spaces made one.
[[maybe_unused]] std::string FirstLineWordsApart(const std::string& text) {
    // Without a newline find gives npos, and substr then keeps the whole text.
    std::istringstream line(text.substr(0, text.find('\n')));
    std::string joined;
    for (std::string word; line >> word;) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

// Rows that set two variables give them opposite languages, so the expected text shows which one
// won. A German locale expects English, but the C locale expects Russian.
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
    // Only the first device fails its erase, so a single write --all yields both a failed and a
    // written outcome.
    devices[0].Faults = "erase:status=138";
    const std::string bench = WriteBench(dir, devices);
    const std::string image = WriteImage(dir, "image.eraw", kSmallImage);
    // Same size as the good image; only the family string differs, so the refusal below comes from
    // compatibility.
    const std::string otherFamily = WriteImage(dir, "zelt.eraw", kSmallImage, "ZELT-9.13");
    const std::string missing = dir.Path("none.eraw").string();

    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::string> environment = LanguageEnvironment(dir, bench, c.Settings);
        // Takes args by value so that it can append --simulate to its own copy.
        const auto run = [&](std::vector<std::string> args) {
            args.push_back("--simulate");
            return RunProgram({KORVALIN_CLI, args, environment, dir.Path("run")});
        };

        const ToolRun written = run({"write", image, "--all"});
        EXPECT_EQ(written.ExitCode, 4) << written.Err;
        EXPECT_NE(written.Out.find(c.English ? "summary: 1 written, 1 failed\n"
                                             : "итог: прошито 1, с ошибкой 1\n"),
                  std::string::npos)
            << written.Out;
        EXPECT_NE(written.Out.find(c.English ? "  00101  failed  The device is locked\n"
                                             : "  00101  ошибка  Прибор заблокирован\n"),
                  std::string::npos)
            << written.Out;
        EXPECT_NE(written.Out.find(c.English ? "  00202  written  Writing finished successfully\n"
                                             : "  00202  прошит  Прошивка завершена успешно\n"),
                  std::string::npos)
            << written.Out;

        // Device 00101 also carries the erase fault, yet incompatibility is the expected reason:
        // the refusal has to come before any erase.
        const ToolRun refused = run({"write", otherFamily, "--serial", "00101", "--json"});
        EXPECT_EQ(refused.ExitCode, 1) << refused.Err;
        const std::vector<nlohmann::json> refusals = Events(JsonLines(refused.Out), "refused");
        // ASSERT, because refusals[0] below must not be read from an empty vector; a failure here
        // ends the test for the remaining languages too.
        ASSERT_EQ(refusals.size(), 1U) << refused.Out;
        EXPECT_EQ(refusals[0]["reason"], c.English ? "The image and the device are not compatible"
                                                   : "Прошивка и прибор не совместимы");

        const ToolRun noImage = run({"write", missing, "--all"});
        EXPECT_EQ(noImage.ExitCode, 5);
        EXPECT_NE(
            noImage.Err.find(c.English ? "Invalid image file" : "Не корректный файл прошивки"),
            std::string::npos)
            << noImage.Err;

        const ToolRun notAttached = run({"write", image, "--serial", "999"});
        EXPECT_EQ(notAttached.ExitCode, 3);
        // Compares the whole of stderr, so an extra warning in any language row fails here.
        EXPECT_EQ(notAttached.Err,
                  c.English ? "korvalin-cli: no device with serial 999 is attached\n"
                            : "korvalin-cli: прибор с серийным номером 999 не подключён\n");

        const ToolRun history =
            RunProgram({KORVALIN_CLI, {"history"}, environment, dir.Path("run")});
#if KORVALIN_HISTORY_BUILT
        EXPECT_EQ(history.ExitCode, 0) << history.Err;
        // Column padding varies with the contents, so only the words of the header are compared.
        EXPECT_EQ(FirstLineWordsApart(history.Out),
                  c.English
                      ? "started_at station source serial slot image result blocks seconds message"
                      : "начало станция источник серийный номер гнездо прошивка результат блоков "
                        "секунд сообщение");
#else
        EXPECT_EQ(history.ExitCode, 2);
        EXPECT_EQ(history.Err, c.English
                                   ? "korvalin-cli: history is not part of this build\n"
                                   : "korvalin-cli: история прошивок не входит в эту сборку\n");
#endif
    }
}

TEST(CliLanguage, AnUnknownLanguageIsNamedOnceAndTheLocaleDecides) {
    ScratchDir dir;
    std::vector<BenchDevice> devices = FourDevices();
    // With one device left, write is expected to succeed without --serial or --all.
    devices.resize(1);
    const std::string bench = WriteBench(dir, devices);
    const std::string image = WriteImage(dir, "image.eraw", kSmallImage);

    const ToolRun run =
        RunProgram({KORVALIN_CLI,
                    {"write", image, "--simulate"},
                    LanguageEnvironment(dir, bench, {"KORVALIN_LANG=de", "LANG=en_GB.UTF-8"}),
                    dir.Path("run")});

    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::string notice =
        "korvalin-cli: KORVALIN_LANG=de is not supported (ru or en): the language follows the "
        "locale\n";
    // Position 0 means the notice opens stderr; the next search starts at 1 and so finds only a
    // second copy.
    EXPECT_EQ(run.Err.find(notice), 0U) << run.Err;
    EXPECT_EQ(run.Err.find(notice, 1), std::string::npos) << run.Err;
    EXPECT_NE(run.Out.find("Writing finished successfully"), std::string::npos) << run.Out;
}

}  // namespace
}  // namespace korvalin::test
