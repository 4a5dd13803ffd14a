// The history as a front end uses it: complete rows around a job, and a history that cannot be
// used warning once while jobs go on.
#include "history/job_history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "tests/history/history_fixture.h"

namespace korvalin {
namespace {

struct Warnings {
    std::vector<std::string> Lines;
    JobHistory::Warning Sink() {
        return [this](const std::string& line) { Lines.push_back(line); };
    }
};

// Two jobs and a refusal, as a bench would run them.
void RunTwoJobsAndARefusal(JobHistory& history, const JobFacts& facts) {
    WriteOutcome written;
    written.Result = WriteResult::Written;
    written.Text = "Прошивка завершена успешно";
    JobCounters counters;
    counters.DoneBlocks = 16;
    for (int job = 0; job < 2; ++job) {
        const auto row = history.StartJob(facts);
        history.FinishJob(row, written, counters);
    }
    history.RecordRefusal(facts, "Прошивка больше памяти прибора");
}

TEST(JobHistoryTest, RecordsEachJobAndRefusalWithoutWarning) {
    test::ScratchFolder folder;
    Warnings warnings;
    const CurrentImage image = test::SampleImage();
    JobHistory history(folder.File("sub/h.sqlite"), warnings.Sink());
    RunTwoJobsAndARefusal(history, test::SampleFacts(image));
    EXPECT_TRUE(warnings.Lines.empty());

    std::string error;
    auto db = HistoryDb::Open(folder.File("sub/h.sqlite"), "t").Db;
    ASSERT_NE(db, nullptr);
    const auto rows = db->Query({}, &error);
    ASSERT_TRUE(rows.has_value()) << error;
    ASSERT_EQ(rows->size(), 3u);
    std::vector<std::string> results;
    for (const HistoryRow& row : *rows) {
        ASSERT_TRUE(row.End.has_value());
        results.push_back(row.End->Result);
        EXPECT_FALSE(row.Start.Station.empty());
        EXPECT_FALSE(row.Start.ProgramVersion.empty());
        EXPECT_LE(row.Start.StartedAt, row.End->FinishedAt);
    }
    EXPECT_EQ(results, (std::vector<std::string>{"refused", "written", "written"}));
}

// A station file names its station: that name goes into every row, whatever KORVALIN_STATION
// (the name of a station without a file) holds.
TEST(JobHistoryTest, AStationNameGivenByTheFrontEndGoesIntoEveryRow) {
    test::ScratchFolder folder;
    Warnings warnings;
    const CurrentImage image = test::SampleImage();
    ::setenv(kStationVariable, "Line 2", 1);
    EXPECT_EQ(DefaultStationName(), "Line 2");
    JobHistory history(folder.File("h.sqlite"), warnings.Sink());
    history.SetStationName("Bench 3");
    RunTwoJobsAndARefusal(history, test::SampleFacts(image));
    ::unsetenv(kStationVariable);

    std::string error;
    auto db = HistoryDb::Open(folder.File("h.sqlite"), "t").Db;
    ASSERT_NE(db, nullptr);
    const auto rows = db->Query({}, &error);
    ASSERT_TRUE(rows.has_value()) << error;
    ASSERT_EQ(rows->size(), 3u);
    for (const HistoryRow& row : *rows) {
        EXPECT_EQ(row.Start.Station, "Bench 3");
    }
}

// korvalin-cli --all runs several jobs at once: each row's seconds count from its own start.
TEST(JobHistoryTest, OverlappingJobsEachKeepTheirOwnStart) {
    test::ScratchFolder folder;
    Warnings warnings;
    const CurrentImage image = test::SampleImage();
    JobHistory history(folder.File("h.sqlite"), warnings.Sink());
    WriteOutcome written;
    written.Result = WriteResult::Written;
    const auto first = history.StartJob(test::SampleFacts(image));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto second = history.StartJob(test::SampleFacts(image));
    history.FinishJob(second, written, {});
    history.FinishJob(first, written, {});
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_TRUE(warnings.Lines.empty());

    std::string error;
    const auto rows = HistoryDb::Open(folder.File("h.sqlite"), "t").Db->Query({}, &error);
    ASSERT_TRUE(rows.has_value()) << error;
    for (const HistoryRow& row : *rows) {
        ASSERT_TRUE(row.End.has_value());
        if (row.Id == *first) {
            EXPECT_GE(row.End->Seconds, 0.2);  // it ran through the pause
        }
    }
}

TEST(JobHistoryTest, UnusableHistoryWarnsOnceAndJobsGoOn) {
    struct Case {
        const char* Name;
        bool Corrupt;  // else a read-only folder
        bool Recorded;
    };
    for (const Case c :
         {Case{"read-only folder", false, false}, Case{"corrupt file", true, true}}) {
        test::ScratchFolder folder;
        std::string path;
        if (c.Corrupt) {
            path = folder.File("h.sqlite");
            std::ofstream(path, std::ios::binary) << std::string(4096, '\x5A');
        } else {
            path = test::ReadOnlyFolder(folder) + "/korvalin-history-test.sqlite";
        }
        Warnings warnings;
        const CurrentImage image = test::SampleImage();
        JobHistory history(path, warnings.Sink());
        RunTwoJobsAndARefusal(history, test::SampleFacts(image));
        RunTwoJobsAndARefusal(history, test::SampleFacts(image));
        ASSERT_EQ(warnings.Lines.size(), 1u) << c.Name;
        EXPECT_EQ(warnings.Lines[0].rfind("История прошивок", 0), 0u) << warnings.Lines[0];
        if (c.Corrupt) {
            EXPECT_NE(warnings.Lines[0].find(path + ".corrupt-"), std::string::npos)
                << warnings.Lines[0];
            std::string error;
            const auto rows = HistoryDb::Open(path, "t").Db->Query({}, &error);
            ASSERT_TRUE(rows.has_value()) << error;
            EXPECT_EQ(rows->size(), 6u);
        }
    }
}

// Another process's write transaction on the file, held until Release.
class FileHolder {
  public:
    explicit FileHolder(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~FileHolder() {
        Release();
        sqlite3_close(db_);
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    bool Held() const { return held_; }
    void Release() {
        if (held_) {
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
            held_ = false;
        }
    }

  private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

// Each row's result, or "unfinished", oldest first; read while a writer may hold the file.
std::vector<std::string> Results(const std::string& path) {
    std::vector<std::string> results;
    auto db = HistoryDb::OpenForReading(path).Db;
    if (db == nullptr) {
        return results;
    }
    std::string error;
    const auto rows = db->Query({}, &error);
    if (!rows) {
        return results;
    }
    for (auto row = rows->rbegin(); row != rows->rend(); ++row) {
        results.push_back(row->End ? row->End->Result : "unfinished");
    }
    return results;
}

// A job's end that finds the file held by another process is not lost and holds nothing up: it
// is written once the file is free, by the history's own thread while the front end runs on, or
// at its exit at the latest.
TEST(JobHistoryTest, AnEndThatFindsTheFileBusyIsWrittenWhenItIsFree) {
    const std::vector<std::string> expected = {"written", "interrupted", "refused"};
    for (const bool atExit : {false, true}) {
        SCOPED_TRACE(atExit ? "at exit" : "while running");
        test::ScratchFolder folder;
        const std::string path = folder.File("h.sqlite");
        Warnings warnings;
        const CurrentImage image = test::SampleImage();
        auto history = std::make_unique<JobHistory>(path, warnings.Sink());
        const auto first = history->StartJob(test::SampleFacts(image));
        const auto second = history->StartJob(test::SampleFacts(image));
        ASSERT_TRUE(first && second);
        WriteOutcome written;
        written.Result = WriteResult::Written;

        FileHolder holder(path);
        ASSERT_TRUE(holder.Held());
        history->FinishJob(first, written, {});
        history->InterruptJob(second, "прервано");
        history->RecordRefusal(test::SampleFacts(image), "Прошивка больше памяти прибора");
        EXPECT_EQ(Results(path), (std::vector<std::string>{"unfinished", "unfinished"}));

        if (atExit) {
            std::thread release([&holder] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                holder.Release();
            });
            history.reset();  // waits for the file
            release.join();
            EXPECT_EQ(Results(path), expected);
        } else {
            holder.Release();
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (Results(path) != expected && std::chrono::steady_clock::now() < guard) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_EQ(Results(path), expected);
        }
        EXPECT_TRUE(warnings.Lines.empty()) << warnings.Lines.front();
    }
}

// A job that starts while another process holds the file: its start is kept too, inserted once
// the file is free, and its end follows it; the job is not left out of the history.
TEST(JobHistoryTest, AJobStartedWhileTheFileIsHeldIsRecordedOnceItIsFree) {
    test::ScratchFolder folder;
    const std::string path = folder.File("h.sqlite");
    Warnings warnings;
    const CurrentImage image = test::SampleImage();
    JobHistory history(path, warnings.Sink());
    WriteOutcome written;
    written.Result = WriteResult::Written;

    FileHolder holder(path);
    ASSERT_TRUE(holder.Held());
    const auto kept = history.StartJob(test::SampleFacts(image));
    ASSERT_TRUE(kept.has_value());
    const auto alsoKept = history.StartJob(test::SampleFacts(image));
    history.FinishJob(kept, written, {});
    EXPECT_TRUE(Results(path).empty());
    holder.Release();

    // Written by the history's own thread: looked for until a guard against a hang.
    const auto awaited = [&path](const std::vector<std::string>& expected) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Results(path) != expected && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Results(path);
    };
    EXPECT_EQ(awaited({"written", "unfinished"}),
              (std::vector<std::string>{"written", "unfinished"}));
    history.InterruptJob(alsoKept, "прервано");
    EXPECT_EQ(awaited({"written", "interrupted"}),
              (std::vector<std::string>{"written", "interrupted"}));
    EXPECT_TRUE(warnings.Lines.empty()) << warnings.Lines.front();
}

}  // namespace
}  // namespace korvalin
