// The window's job history: the history file beside the window, as the program on Linux opens it,
// with a row for each job, refusal and interruption; a history that cannot be used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "central/job_recording.h"
#include "history/history_db.h"
#include "tests/form/window_write.h"
#include "tests/history/history_fixture.h"

namespace korvalin::test {
namespace {

class WindowHistory : public WindowWrite {
  protected:
    void SetUp() override { fixture_.OpenRecord = OpenJobRecord; }
};

std::vector<HistoryRow> HistoryRows(const FormModelFixture& fixture);

// Closing under a job waits for the job: the operator is told, the window closes when it ends.
// The window destroyed under a job (the program ending without a close): the job is stopped and
// waited for; nothing of the window is used after it is gone.

TEST_F(WindowHistory, DestroyingTheWindowUnderAJobStopsIt) {
    MainFormModel& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(60000, 11));
    ASSERT_NO_FATAL_FAILURE(StartAHeldJob(form));
    fixture_.Finish();
    // Stopped and waited for before the window went: its row ends as the window's end says.
    const std::vector<HistoryRow> rows = HistoryRows(fixture_);
    ASSERT_EQ(rows.size(), 1U);
    ASSERT_TRUE(rows[0].End.has_value());
    EXPECT_NE(rows[0].End->Message.find("окно программы закрыто"), std::string::npos)
        << rows[0].End->Message;
}

// The window's history file, beside it (the test folder is writable, as a portable copy's is).
std::vector<HistoryRow> HistoryRows(const FormModelFixture& fixture) {
    HistoryOpen opened = HistoryDb::Open(fixture.Dir.File("korvalin-history.sqlite"), "t");
    EXPECT_NE(opened.Db, nullptr) << opened.Error;
    if (opened.Db == nullptr) {
        return {};
    }
    std::string error;
    auto rows = opened.Db->Query({}, &error);
    EXPECT_TRUE(rows.has_value()) << error;
    return rows.value_or(std::vector<HistoryRow>{});
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(WindowHistory, AJobLeavesOneCompleteHistoryRow) {
    SimDeviceConfig device = Device();
    device.Port = "A3";
    MainFormModel& form = Start(device);
    EXPECT_EQ(fixture_.StartLog,
              std::vector<std::string>{"История прошивок: " +
                                       fixture_.Dir.File("korvalin-history.sqlite")});
    Identify(form);
    const auto payload = Payload(30000, 21);
    UseImage(form, "TAVI-2.19", payload);
    const auto container = BuildContainer("TAVI-2.19", "09.10.2012 18:02:35", payload).Bytes;
    form.btnLoadClick();
    ASSERT_TRUE(WaitForTheJob());
    ASSERT_TRUE(DeviceHolds(payload));

    const std::vector<HistoryRow> rows = HistoryRows(fixture_);
    ASSERT_EQ(rows.size(), 1u);
    const JobStartRow& start = rows[0].Start;
    EXPECT_EQ(start.Source, "window");
    EXPECT_FALSE(start.Station.empty());
    EXPECT_FALSE(start.ProgramVersion.empty());
    EXPECT_EQ(start.Serial, kSerial);
    EXPECT_EQ(start.Slot, "A3");  // where the chosen device sits
    EXPECT_EQ(start.DeviceFirmware, "TAVI-2.18");
    EXPECT_EQ(start.BootLoader, "TAVI-1.7");
    EXPECT_EQ(start.PartId, form.Identity.LoaderVersion.PartId);
    EXPECT_FALSE(start.SectorMap.empty());
    EXPECT_EQ(start.ImageLabel, "TAVI-2.19");
    EXPECT_EQ(start.ImageDate, "09.10.2012 18:02:35");
    EXPECT_EQ(start.ImageLength, payload.size());
    EXPECT_EQ(start.ImageChecksum, container[4] | (container[5] << 8));
    ScratchFolder scratch;
    EXPECT_EQ(start.PayloadSha256, Sha256sumOf(scratch, payload.data(), payload.size()));
    ASSERT_TRUE(rows[0].End.has_value());
    const JobEndRow& end = *rows[0].End;
    EXPECT_EQ(end.Result, "written");
    EXPECT_EQ(end.Message, "Прошивка завершена успешно");
    EXPECT_EQ(end.LastStatus, 128);  // the boot loader's "done"
    EXPECT_GT(end.BlocksWritten, 0u);
    EXPECT_EQ(end.Retries, 0u);
    EXPECT_GE(end.FinishedAt, start.StartedAt);
    EXPECT_GT(end.Seconds, 0.0);
}

// In English the job's log, its outcome and the history's message are what the operator saw.
TEST_F(WindowHistory, ARefusalIsAHistoryRow) {
    MainFormModel& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(483329, 22));
    form.btnLoadClick();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Прошивка больше памяти прибора"});
    const std::vector<HistoryRow> rows = HistoryRows(fixture_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Start.ImageLength, 483329u);
    EXPECT_EQ(rows[0].Start.Slot, "");  // a device whose slot the bridge does not know
    ASSERT_TRUE(rows[0].End.has_value());
    EXPECT_EQ(rows[0].End->Result, "refused");
    EXPECT_EQ(rows[0].End->Message, "Прошивка больше памяти прибора");
}

TEST_F(WindowHistory, AJobEndedByTheWindowGoingIsInterrupted) {
    MainFormModel& form = Start(Device());
    Identify(form);
    UseImage(form, "TAVI-2.19", Payload(60000, 23));
    ASSERT_NO_FATAL_FAILURE(StartAHeldJob(form));
    fixture_.Finish();
    const std::vector<HistoryRow> rows = HistoryRows(fixture_);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].End.has_value());
    EXPECT_EQ(rows[0].End->Result, "interrupted");
}

// A history that cannot be used says so once, at start, and every job is written as before.
TEST_F(WindowHistory, AnUnusableHistorySaysSoOnceAndJobsGoOn) {
    for (const bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "corrupt file" : "read-only folder");
        TearDown();
        fixture_.Host.Messages.clear();
        ScratchFolder scratch;
        std::string path;
        if (corrupt) {
            path = scratch.File("korvalin-history.sqlite");
            fixture_.Dir.Write("corrupt.bin", std::string(4096, 'Z'));
            std::filesystem::copy_file(fixture_.Dir.File("corrupt.bin"), path);
        } else {
            path = ReadOnlyFolder(scratch) + "/korvalin-history-window-test.sqlite";
        }
        ::setenv("KORVALIN_HISTORY", path.c_str(), 1);
        MainFormModel& form = Start(Device());
        ::unsetenv("KORVALIN_HISTORY");
        Identify(form);
        UseImage(form, "TAVI-2.19", Payload(3000, 24));
        for (int job = 0; job < 2; ++job) {
            form.btnLoadClick();
            ASSERT_TRUE(WaitForTheJob());
        }
        EXPECT_EQ(Messages(), std::vector<std::string>(2, "Прошивка завершена успешно"));
        const std::string log = Joined(fixture_.StartLog) + Joined(form.State().Log);
        EXPECT_EQ(CountOf(log, "История прошивок"), 2u) << log;  // where it is, and the fault
        EXPECT_EQ(CountOf(log, corrupt ? "повреждён" : "не записывается"), 1u) << log;
    }
}
}  // namespace
}  // namespace korvalin::test
