// Opening a front end's job history: where the file goes, what the front end is told first, the
// station's facts in every row, and a file that cannot be used said once.
#include "history/job_history_open.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "history/history_location.h"
#include "history/job_history.h"
#include "tests/history/history_fixture.h"

namespace korvalin {
namespace {

// KORVALIN_HISTORY as a test sets it, unset again at the end.
class HistoryVariable {
  public:
    explicit HistoryVariable(const std::string* value) {
        if (value != nullptr) {
            ::setenv(kHistoryPathVariable, value->c_str(), 1);
        } else {
            ::unsetenv(kHistoryPathVariable);
        }
    }
    ~HistoryVariable() { ::unsetenv(kHistoryPathVariable); }
    HistoryVariable(const HistoryVariable&) = delete;
    HistoryVariable& operator=(const HistoryVariable&) = delete;
};

// What a front end hears, in order: the path, then any warning.
struct Heard {
    std::vector<std::string> Lines;
    JobHistorySetup Setup(const std::string& programFolder) {
        JobHistorySetup setup;
        setup.ProgramFolder = programFolder;
        setup.Opening = [this](const std::string& path) { Lines.push_back("path " + path); };
        setup.Warning = [this](const std::string& line) { Lines.push_back("warning " + line); };
        return setup;
    }
};

// A portable copy: the program's folder may be written, so the history goes beside the program,
// and each row carries what the front end said of the station.
TEST(OpenJobHistoryTest, APortableCopyRecordsBesideTheProgramWithTheStationsFacts) {
    test::ScratchFolder folder;
    const HistoryVariable unset(nullptr);
    Heard heard;
    JobHistorySetup setup = heard.Setup(folder.Path().string() + "/");
    setup.Operator = "Ivanova";
    setup.Lot = "L-7";
    setup.StationName = "Bench 3";
    setup.SlotNames = {{"1-1.4", "A1"}};
    const CurrentImage image = test::SampleImage();
    JobFacts facts = test::SampleFacts(image);
    facts.Slot = "1-1.4";
    {
        const std::unique_ptr<JobHistory> history = OpenJobHistory(setup);
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->Path(), folder.File(kHistoryFileName));
        history->RecordRefusal(facts, "Прошивка больше памяти прибора");
    }
    EXPECT_EQ(heard.Lines, std::vector<std::string>{"path " + folder.File(kHistoryFileName)});

    std::string error;
    auto db = HistoryDb::Open(folder.File(kHistoryFileName), "t").Db;
    ASSERT_NE(db, nullptr);
    const auto rows = db->Query({}, &error);
    ASSERT_TRUE(rows.has_value()) << error;
    ASSERT_EQ(rows->size(), 1u);
    const JobStartRow& start = rows->front().Start;
    EXPECT_EQ(start.Operator, "Ivanova");
    EXPECT_EQ(start.Lot, "L-7");
    EXPECT_EQ(start.Station, "Bench 3");
    EXPECT_EQ(start.SlotName, "A1");
}

// KORVALIN_HISTORY names a folder: the front end is told the path, then once that the history is
// not recorded and why, and its jobs go on unrecorded.
TEST(OpenJobHistoryTest, AFileThatCannotBeUsedIsSaidOnceAfterItsPath) {
    test::ScratchFolder folder;
    const std::string aFolder = folder.Path().string();
    const HistoryVariable set(&aFolder);
    Heard heard;
    const std::unique_ptr<JobHistory> history = OpenJobHistory(heard.Setup(aFolder + "/"));
    ASSERT_NE(history, nullptr);
    const CurrentImage image = test::SampleImage();
    EXPECT_FALSE(history->StartJob(test::SampleFacts(image)).has_value());
    history->RecordRefusal(test::SampleFacts(image), "Прошивка больше памяти прибора");

    ASSERT_EQ(heard.Lines.size(), 2u);
    EXPECT_EQ(heard.Lines[0], "path " + aFolder);
    EXPECT_EQ(heard.Lines[1].rfind("warning История прошивок не записывается: ", 0), 0u)
        << heard.Lines[1];
}

}  // namespace
}  // namespace korvalin
