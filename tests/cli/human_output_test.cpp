// Human output: device lines redrawn in place on a terminal, plain lines elsewhere, the summary;
// and the exit code the devices' outcomes give.
#include "cli/human_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "cli/progress_line.h"
#include "cli/run_summary.h"
#include "text/language.h"

namespace korvalin::cli {
namespace {

// The screen a terminal shows after text: understands \r, \n, ESC[nA and ESC[K, which is all the
// output may use; anything else fails the test.
std::vector<std::string> Screen(const std::string& text) {
    // Starts with one empty line so that row is a valid index from the first character on.
    std::vector<std::string> lines(1);
    size_t row = 0;
    size_t column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Moves the cursor alone: the old text stays until it is overwritten or erased, as on a
        // real terminal.
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            ++row;
            column = 0;
            // A line is added only below the last one. After the cursor has moved up, a line feed
            // goes back down through lines that exist.
            if (row == lines.size()) {
                lines.emplace_back();
            }
        } else if (c == '\x1b') {
            // The first A or K after the escape byte ends the sequence, and what lies between the
            // bracket and it is the number.
            const size_t end = text.find_first_of("AK", i);
            EXPECT_NE(end, std::string::npos);
            EXPECT_EQ(text[i + 1], '[');
            if (text[end] == 'A') {
                const size_t up = std::stoul(text.substr(i + 2, end - i - 2));
                // Going above the first line is reported as a failure. The min then keeps the
                // unsigned subtraction from wrapping round to a huge row.
                EXPECT_LE(up, row);
                row -= std::min(up, row);
            } else {
                // ESC[K is accepted only without a number, so K must be the third character. It
                // cuts the line at the cursor, and the min keeps resize from lengthening a line
                // that is already shorter.
                EXPECT_EQ(end, i + 2);
                lines[row].resize(std::min(lines[row].size(), column));
            }
            // Leaves i on the final letter, and the loop's own step goes past it.
            i = end;
        } else {
            EXPECT_GE(static_cast<unsigned char>(c), 0x20U);
            std::string& line = lines[row];
            // Fills the gap with spaces if the cursor stands beyond the line's end; otherwise the
            // character replaces the one there. Columns count bytes, so a Cyrillic letter takes
            // two, which does no harm because the expected lines are compared as bytes too.
            line.resize(std::max(line.size(), column + 1), ' ');
            line[column++] = c;
        }
    }
    // Output that ends with a line feed leaves an empty line at the cursor. That one is dropped,
    // so expected lists need no empty string at their end.
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

TEST(HumanOutput, OnATerminalEachDeviceKeepsOneLineAndMessagesGoAbove) {
    // The expected "refused:" is the English word, so the language has to be fixed for this test.
    const ScopedOperatorLanguage english(Language::English);
    std::ostringstream out;
    std::ostringstream err;
    HumanOutput human(out, err, Command::Write, true);
    for (int32_t percent = 0; percent <= 100; ++percent) {
        human.Progress("00123", percent, 10);
        human.Progress("00456", percent / 2, 10);
        // The refusal comes while both progress lines are on the screen, so it has to be put above
        // them and the lines drawn again below.
        if (percent == 40) {
            human.Refused("00789", "Прошивка и прибор не совместимы");
        }
    }
    human.Done({"00123", true, 128, "Прошивка завершена успешно", 1.0});

    // Messages stand in the order they came, above the progress lines. The line of 00123 stays at
    // 100 % after Done, and 00456 ends at 100 / 2 = 50.
    const std::vector<std::string> expected = {
        "00789: refused: Прошивка и прибор не совместимы",
        "00123: Прошивка завершена успешно",
        ProgressLine("00123", 100),
        ProgressLine("00456", 50),
    };
    EXPECT_EQ(Screen(out.str()), expected);
    EXPECT_EQ(err.str(), "");
}

TEST(HumanOutput, OnAPipeProgressIsPlainLinesAtMostOnePerDevicePerTenPercent) {
    std::ostringstream out;
    std::ostringstream err;
    HumanOutput human(out, err, Command::Write, false);
    for (int32_t percent = 0; percent <= 100; ++percent) {
        human.Progress("00123", percent, 10);
        human.Progress("00123", percent, 10);  // the same percent again prints nothing
        // Integer division makes this rise slowly from 0 to 37 with many repeats, so the device
        // reaches the steps 0, 10, 20 and 30 and none after them.
        human.Progress("00456", percent * 37 / 100, 10);
    }
    human.Progress("00789", 5, 10);
    human.Progress("00789", 57, 11);  // a jump prints once
    const std::string text = out.str();
    // Neither an escape byte nor a carriage return may reach a pipe or a log file.
    EXPECT_EQ(text.find_first_of("\x1b\r"), std::string::npos);

    // Each device's lines in order: one for each step of 10 % it reached.
    std::map<std::string, std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Groups the lines by the five characters of the serial. The order within each device is
        // checked, but not how the devices' lines are mixed.
        lines[line.substr(0, 5)].push_back(line);
    }
    std::map<std::string, std::vector<std::string>> expected;
    for (int32_t step = 0; step <= 10; ++step) {
        expected["00123"].push_back(ProgressLine("00123", step * 10));
    }
    for (int32_t percent : {0, 10, 20, 30}) {  // 00456 ends at 37 %
        expected["00456"].push_back(ProgressLine("00456", percent));
    }
    // Going from 5 to 57 passes the marks 10 to 50, yet gives one line with the real percent, not
    // one for each mark.
    expected["00789"] = {ProgressLine("00789", 5), ProgressLine("00789", 57)};
    EXPECT_EQ(lines, expected);
}

TEST(HumanOutput, TheSummaryCountsAndListsEachDeviceWithItsMessage) {
    struct Case {
        Language Shown;
        const char* Summary;
    };
    // The language changes the program's own words, while the devices' messages are printed as
    // they were given, so the same Russian texts appear in both cases.
    const Case cases[] = {
        {Language::English,
         "summary: 1 written, 1 failed, 1 refused\n"
         "  00123  written  Прошивка завершена успешно\n"
         "  00456  failed  Ошибка 133 при прошивке\n"
         "  00789  refused  Прошивка больше памяти прибора\n"},
        {Language::Russian,
         "итог: прошито 1, с ошибкой 1, отклонено 1\n"
         "  00123  прошит  Прошивка завершена успешно\n"
         "  00456  ошибка  Ошибка 133 при прошивке\n"
         "  00789  отклонён  Прошивка больше памяти прибора\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Summary);
        const ScopedOperatorLanguage language(c.Shown);
        std::ostringstream out;
        std::ostringstream err;
        HumanOutput human(out, err, Command::Write, false);
        RunSummary summary;
        summary.Action = Command::Write;
        summary.Outcomes = {{"00123", DeviceResult::Written, "Прошивка завершена успешно"},
                            {"00456", DeviceResult::Failed, "Ошибка 133 при прошивке"},
                            {"00789", DeviceResult::Refused, "Прошивка больше памяти прибора"}};
        human.Summary(summary);
        // The error must go to the second stream and leave the summary's text unchanged.
        human.Error("the image cannot be read");
        EXPECT_EQ(out.str(), c.Summary);
        EXPECT_EQ(err.str(), "korvalin-cli: the image cannot be read\n");
    }
    std::ostringstream err;

    // A run that ended before any device has no summary: its error said it all.
    std::ostringstream early;
    HumanOutput(early, err, Command::Write, false)
        .Summary({Command::Write, {}, 0, ExitCode::BadImage});
    EXPECT_EQ(early.str(), "");
}

TEST(HumanOutput, AnEmptyListSaysNoDeviceOnlyWhenTheBridgeWasAsked) {
    const ScopedOperatorLanguage english(Language::English);
    const std::pair<ExitCode, std::string> cases[] = {
        {ExitCode::NoDevice, "no device\n"},
        {ExitCode::BridgeUnavailable, ""},  // the library could not be loaded: its error said why
        {ExitCode::Usage, ""},              // a malformed bench file
    };
    // The list is empty in each case and nothing else differs, so the exit code alone decides
    // whether "no device" is printed.
    for (const auto& [code, shown] : cases) {
        std::ostringstream out;
        std::ostringstream err;
        HumanOutput(out, err, Command::List, false).Summary({Command::List, {}, 0, code});
        EXPECT_EQ(out.str(), shown) << ToInt(code);
    }
}

// list shows each device's serial, slot and node as columns, "------" for what is unknown;
// identify names the device with its slot when it has one.
TEST(HumanOutput, DevicesAreNamedWithTheirSlots) {
    const ScopedOperatorLanguage english(Language::English);
    struct Case {
        AttachedDevice Device;
        std::string Listed;
        std::string Identified;  // the start of identify's line
    };
    const Case cases[] = {
        {{.Serial = "00123", .Slot = "1-1.4", .Location = "/dev/ttyUSB0"},
         "00123  1-1.4  /dev/ttyUSB0\n",
         "00123 [1-1.4]  "},
        {{.Serial = "00456", .Slot = "0x2141", .Location = ""},
         "00456  0x2141  ------\n",
         "00456 [0x2141]  "},
        {{.Serial = "00789", .Slot = "", .Location = "/dev/ttyUSB2"},
         "00789  ------  /dev/ttyUSB2\n",
         "00789  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Device.Serial);
        std::ostringstream out;
        std::ostringstream err;
        HumanOutput(out, err, Command::List, false).DeviceFound(c.Device);
        EXPECT_EQ(out.str(), c.Listed);

        std::ostringstream identified;
        DeviceIdentity identity;
        identity.Serial = c.Device.Serial;
        identity.Slot = c.Device.Slot;
        HumanOutput(identified, err, Command::Identify, false).Identified(identity);
        // rfind with position 0 looks only at the start of the line, so what follows the name is
        // left open.
        EXPECT_EQ(identified.str().rfind(c.Identified, 0), 0U) << identified.str();
    }
}

// The bar has 30 cells, so 50 % fills 30 * 50 / 100 = 15 of them. The percent is padded to three
// places to keep the line's length the same, and 250 is held to 100, so the bar cannot outgrow its
// brackets.
TEST(ProgressLine, ShowsTheSerialABarAndThePercent) {
    EXPECT_EQ(ProgressLine("00123", 0), "00123 [..............................]   0%");
    EXPECT_EQ(ProgressLine("00123", 50), "00123 [###############...............]  50%");
    EXPECT_EQ(ProgressLine("00123", 250), "00123 [##############################] 100%");
}

// The cases fix which outcome wins. A failure outranks a refusal in the same run, being cut short
// outranks a failure, and Ok needs each device written. An empty list gives NoDevice, not Ok.
TEST(RunSummary, TheDevicesOutcomesGiveTheExitCode) {
    const DeviceOutcome written{"1", DeviceResult::Written, ""};
    const DeviceOutcome failed{"2", DeviceResult::Failed, ""};
    const DeviceOutcome refused{"3", DeviceResult::Refused, ""};
    struct Case {
        const char* Name;
        std::vector<DeviceOutcome> Outcomes;
        bool CutShort;
        ExitCode Code;
    };
    const Case cases[] = {
        {"all written", {written, written}, false, ExitCode::Ok},
        {"one failed", {written, failed, refused}, false, ExitCode::DeviceFailed},
        {"one refused", {written, refused}, false, ExitCode::ImageRefused},
        {"none worked on", {}, false, ExitCode::NoDevice},
        {"jobs cut short", {written, failed}, true, ExitCode::Interrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DevicesExitCode(c.Outcomes, c.CutShort), c.Code);
    }
}

}  // namespace
}  // namespace korvalin::cli
