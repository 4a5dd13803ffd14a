// korvalin-upload-bench: the central uploader against a PostgreSQL server of its own (started as
// the tests start theirs). Prints upload_rows_per_s, the rate at which a 10,000-row backlog goes
// up, and upload_job_ratio, a flashing job's wall time on the simulated device while an upload
// runs over the time without one (goal: at most 1.02; the job never waits for the upload).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backend/simulated_backend.h"
#include "central/central_schema.h"
#include "central/central_uploader.h"
#include "central/upload_pass.h"
#include "flash/hand_over_queue.h"
#include "flash/packet_port.h"
#include "flash/write_firmware.h"
#include "flash/write_outcome.h"
#include "history/job_history.h"
#include "history/job_id.h"
#include "link/transport.h"
#include "station/identification.h"
#include "tests/support/postgres_server.h"

namespace korvalin {
namespace {

constexpr int kBacklogRows = 10000;
constexpr uint32_t kJobImageBytes = 0x10000;  // a 64 KB image: a job of about a second
constexpr int kJobPairs = 4;                  // jobs without and with an upload, alternating
// More than the uploader sends in a job's time here, so that it works throughout the job.
constexpr int kBesideJobRows = 60000;

class QuietWindow final : public IJobWindow {
  public:
    bool LogShown() const override { return false; }
    void AppendJobLog(const std::string&) override {}
    void SetProgress(int32_t) override {}
    void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void Beep(uint32_t, uint32_t) override {}
};

class SilentReport final : public IOperatorReport {
  public:
    void AddLog(const std::string&) override {}
    void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowResult(const std::string&, bool) override {}
};

// The backlog written straight into a migrated file, in one transaction.
bool FillBacklog(const std::string& path, int rows) {
    if (HistoryDb::Open(path, NowStamp()).Db == nullptr) {
        return false;
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO jobs (job_id, started_at, station, program_version, source, "
                       "serial, device_firmware, boot_loader, part_id, sector_map, image_label, "
                       "image_date, image_length, image_checksum, payload_sha256, finished_at, "
                       "result, last_status, message, blocks_written, retries, seconds) VALUES "
                       "(?1, '2026-12-16T07:00:00.000Z', 'bench', '0.1.0', 'cli', ?2, "
                       "'TAVI-2.18', 'TAVI-1.07', 637615927, 'SectorMap30', 'TAVI-2.19', "
                       "'09.10.2012', 6000, 54243, ?3, '2026-12-16T07:00:01.000Z', 'written', "
                       "128, 'Прошивка завершена успешно', 944, 0, 0.923)",
                       -1, &insert, nullptr);
    const std::string digest(64, 'a');
    bool ok = true;
    for (int i = 0; i < rows && ok; ++i) {
        const std::string jobId = NewJobId();
        const std::string serial = std::to_string(10000 + i % 500);
        sqlite3_bind_text(insert, 1, jobId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, serial.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, digest.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Written through to the disk now, so that the writing does not fall into a measured job.
    ok = ok && sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) ==
                   SQLITE_OK;
    sqlite3_close(db);
    ::sync();
    return ok;
}

int64_t ReportedRows(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM jobs WHERE reported = 1", -1, &count, nullptr);
    const int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

// One job on a simulated device with the realistic latency model; its wall time in seconds, or
// a negative number when it failed.
double JobSeconds() {
    SimDeviceConfig device;
    device.PartId = kPartLpc1768;
    device.Latency = SimLatency::Realistic;
    std::string error;
    const auto backend = SimulatedBackend::WithDevices(RealClock(), {device}, &error);
    if (!backend) {
        return -1;
    }
    DeviceLink link(backend->Bridge(), RealClock());
    SilentReport report;
    TFirmwareVersion deviceVersion;
    TFirmwareVersion loaderVersion;
    QueryDeviceInfo(link, report, deviceVersion, loaderVersion);
    std::minstd_rand random(7);
    std::vector<uint8_t> image(kJobImageBytes);
    for (auto& b : image) {
        b = static_cast<uint8_t>(random() % 255);
    }
    if (!link.OpenDevice()) {
        return -1;
    }
    HandOverQueue mainThread;
    QuietWindow window;
    DeviceLinkPort port(link);
    TWriteFirmware job({port, window, mainThread, RealClock()}, deviceVersion.Family);
    job.SetFirmware(image.data(), static_cast<uint32_t>(image.size()), loaderVersion,
                    deviceVersion);
    bool done = false;
    bool ok = false;
    job.SetOnTerminate([&](TWriteFirmware& finished) {
        ok = finished.Outcome().Result == WriteResult::Written;
        link.CloseDevice();
        done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    job.Start();
    mainThread.RunUntil([&] { return done; });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Run() {
    // At idle priority: a server on another machine does not share the station's processor.
    test::PostgresServer server(true);
    if (!server.Running()) {
        std::fprintf(stderr, "korvalin-upload-bench: %s\n", server.Error().c_str());
        return 1;
    }
    const std::string database = server.NewDatabase("bench");
    const std::string connection = server.AdminConnection(database);
    CentralFault fault;
    auto central = CentralConnection::Connect(connection, &fault);
    if (central == nullptr || !InitCentral(*central, &fault)) {
        std::fprintf(stderr, "korvalin-upload-bench: %s\n", fault.Detail.c_str());
        return 1;
    }
    test::ScratchDir dir;
    const std::string path = dir.File("history.sqlite");
    if (!FillBacklog(path, kBacklogRows)) {
        std::fprintf(stderr, "korvalin-upload-bench: the backlog was not written\n");
        return 1;
    }
    HistoryOpen opened = HistoryDb::Open(path, NowStamp());
    const auto start = std::chrono::steady_clock::now();
    const UploadReport report = UploadBacklog(*opened.Db, *central);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!report.Ok() || report.Uploaded != kBacklogRows) {
        std::fprintf(stderr, "korvalin-upload-bench: uploaded %lld: %s%s\n",
                     static_cast<long long>(report.Uploaded), report.Fault.Detail.c_str(),
                     report.LocalError.c_str());
        return 1;
    }
    std::printf("upload_rows %d\nupload_s %.3f\nupload_rows_per_s %.0f\n", kBacklogRows, seconds,
                kBacklogRows / seconds);

    // The same backlog through the uploader's thread, paced as on a station (no job beside it).
    const std::string paced = dir.File("paced.sqlite");
    if (!FillBacklog(paced, kBacklogRows)) {
        return 1;
    }
    const auto pacedStart = std::chrono::steady_clock::now();
    {
        CentralUploader uploader({paced, connection, nullptr, UploadTiming{}});
        uploader.Start();
        while (ReportedRows(paced) < kBacklogRows) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    const double pacedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pacedStart).count();
    std::printf("uploader_paced_s %.3f\nuploader_paced_rows_per_s %.0f\n", pacedSeconds,
                kBacklogRows / pacedSeconds);

    // The product's uploader on its own thread, sending a fresh backlog (rows the server does not
    // hold yet) for the whole of the job; the job alone alternates with it.
    std::vector<double> without;
    std::vector<double> with;
    for (int pair = 0; pair < kJobPairs; ++pair) {
        without.push_back(JobSeconds());
        const std::string backlog = dir.File("backlog-" + std::to_string(pair) + ".sqlite");
        if (!FillBacklog(backlog, kBesideJobRows)) {
            return 1;
        }
        CentralUploader uploader({backlog, connection, nullptr, UploadTiming{}});
        uploader.Start();
        with.push_back(JobSeconds());
        const int64_t sent = ReportedRows(backlog);
        uploader.Stop();
        std::fprintf(stderr,
                     "korvalin-upload-bench: job %.3f s alone, %.3f s beside an upload (%lld of "
                     "%d rows sent during it)\n",
                     without.back(), with.back(), static_cast<long long>(sent), kBesideJobRows);
    }
    if (*std::min_element(without.begin(), without.end()) < 0 ||
        *std::min_element(with.begin(), with.end()) < 0) {
        std::fprintf(stderr, "korvalin-upload-bench: a job failed\n");
        return 1;
    }
    std::printf("job_s_without_upload %.3f\njob_s_with_upload %.3f\nupload_job_ratio %.4f\n",
                Median(without), Median(with), Median(with) / Median(without));
    return 0;
}

}  // namespace
}  // namespace korvalin

int main() {
    return korvalin::Run();
}
