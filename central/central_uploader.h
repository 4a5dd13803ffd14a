// The background uploader of a station: on its own thread it sends the history file's finished
// rows to the central database, so that a job never waits for the server. Server down: rows wait
// in the file, one line says so (not one per row or per retry), retries back off up to a minute,
// and the backlog goes up once the server answers again. A front end makes one, calls Start,
// Wake after a job's row is finished, and Stop (or lets it go) at its end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "central/central_connection.h"
#include "central/upload_pass.h"
#include "history/job_record.h"
#include "history/station_state.h"

namespace korvalin {

class HistoryDb;

struct UploadTiming {
    // The first wait after a fault, doubled after each further one up to MaxBackoff: a server
    // that is down is asked a few times a minute, not on every row.
    std::chrono::milliseconds FirstBackoff{1000};
    std::chrono::milliseconds MaxBackoff{60000};
    // Without a wake, how often the file is looked at for rows another program wrote.
    std::chrono::milliseconds IdlePoll{5000};
    // Small batches with a pause after each, PauseFactor times the processor time the batch
    // took: the upload takes about 1 / (1 + PauseFactor) of a processor, so that jobs beside it
    // keep theirs (a process's threads share its slice of the processor, whatever their
    // priority). Still hundreds of rows a second, where a station makes a few jobs a minute.
    int BatchRows = 100;
    int PauseFactor = 19;
    // How long the program's end waits for the uploader's last rows: then the statement under way
    // is cancelled and the rows wait on the station for the next run.
    std::chrono::milliseconds ExitWait{3000};
    // How long each statement may wait for the server (a lock another connection holds).
    CentralBounds Bounds;
    // The station's state goes up at once after a change, yet not more often than StateSpacing,
    // and again every StateRefresh without one, so that the line sees the station is alive.
    std::chrono::milliseconds StateSpacing{250};
    std::chrono::milliseconds StateRefresh{5000};
};

// Lowers the calling thread's scheduling priority (on Linux a nice value of 10 for this thread
// alone), so that a job's threads keep the processor while an upload runs beside them.
void YieldToJobs();

// The wait after a fault, given the previous one (zero after a success).
std::chrono::milliseconds NextBackoff(std::chrono::milliseconds previous,
                                      const UploadTiming& timing);

class CentralUploader {
  public:
    // Called on the uploader's thread with one operator line at each change of state: the server
    // failing (or failing in another way), and the server back after a fault.
    using Notice = std::function<void(const std::string&)>;

    struct Setup {
        std::string HistoryPath;
        std::string Connection;  // checked already (CheckCentralConnection)
        Notice Tell;
        UploadTiming Timing;
    };

    explicit CentralUploader(Setup setup);
    ~CentralUploader();  // Stop
    CentralUploader(const CentralUploader&) = delete;
    CentralUploader& operator=(const CentralUploader&) = delete;

    void Start();
    // A row was finished: look now, unless the server is in a back-off.
    void Wake();
    // The station's state now: sent on the uploader's thread while the server answers (never in
    // a job's way), the latest one only; while the server is down nothing is sent.
    void PublishState(StationState state);
    // Whether the server answered the last try, and the rows that wait; from any thread.
    CentralStatus Status();
    // Ends the thread. When the server answered last, what waits goes up first: the process's last
    // jobs are not left behind. It waits at most the timing's ExitWait for the server (a
    // connection attempt under way at most its time-out), then leaves the rows waiting.
    void Stop();

  private:
    void Loop();
    // One pass; paced, it pauses between batches (and ends early on a stop).
    UploadReport Pass(bool paced);
    void Report(const UploadReport& report);
    // Keeps what the pass learnt for Status.
    void NoteStatus(const UploadReport& report);
    // The rows the server set aside or holds otherwise than this station, one line each.
    void TellRows(const UploadReport& report);
    // The connection the thread now uses, or none; its canceller is kept for Stop.
    void UseConnection(std::unique_ptr<CentralConnection> central);
    // Tells Stop that the thread has done its work.
    void Finish();
    // Waits for the time or a stop (and a wake, when wakeable); false once stopping.
    bool Pause(std::chrono::milliseconds time, bool wakeable);
    // Between passes: waits for a wake or the idle poll, sending the station's state when due;
    // false once stopping.
    bool IdleWait();
    // When the state sent next is due; the far future when there is none or no connection.
    std::chrono::steady_clock::time_point StateDue() const;  // under mutex_
    void SendStateWhenDue();

    Setup setup_;
    std::unique_ptr<HistoryDb> history_;
    std::unique_ptr<CentralConnection> central_;
    std::string lastKind_;  // the fault last told, while failing
    bool failing_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool woken_ = false;
    bool finished_ = false;                        // the thread has ended its work
    bool waitedEnough_ = false;                    // Stop's wait is over: statements are cancelled
    std::shared_ptr<CentralCanceller> canceller_;  // of central_, for Stop
    std::optional<StationState> state_;            // the latest the front end published
    bool stateChanged_ = false;                    // since it was last sent
    CentralStatus status_{CentralReach::Unknown, 0};
    std::chrono::steady_clock::time_point stateSentAt_;
    std::thread thread_;
};

}  // namespace korvalin
