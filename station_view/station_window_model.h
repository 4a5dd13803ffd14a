// What the station window does, whatever paints it: the image chosen, armed or not, the run on
// the station's thread and its events on the board, and which of the operator's commands may be
// taken now. Each view (Qt on Linux, the Windows API on Windows) paints Header() and the board's
// tiles and forwards the operator's commands here; it decides nothing of its own.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "history/job_record.h"
#include "station_view/central_words.h"
#include "station_view/station_board.h"
#include "station_view/station_file.h"
#include "station_view/station_image.h"
#include "station_view/station_inbox.h"
#include "station_view/station_runner.h"
#include "text/text_id.h"

namespace korvalin {

struct StationWindowModelDeps {
    IBridgeBackend* Backend = nullptr;
    IJobRecord* Record = nullptr;  // null records nothing
    StationConfig Config;
    bool Arm = false;  // unattended: the devices present at the start are written too
    bool CheckVersion = true;
    std::string ImagePath;  // empty: none chosen yet
    // Called on the station's thread when a run has ended: the view hands it to its own thread,
    // takes the last events (Refresh) and closes when Closing() says so.
    std::function<void()> RunEnded;
};

// What the header shows.
struct StationWindowHeader {
    std::string ImageLine;  // the image written, or that none is chosen
    bool HasImage = false;
    std::string ImageRefusal;  // why the last image chosen was refused; empty: it was taken
    bool Armed = false;        // plugged devices are written
    TextId ArmWords = TextId::StationArm;  // the arm button's words: arm, or disarm
    std::string ArmedState;                // the state beside the button
    std::string Counters;
    // The operator's last command refused, else the run's last message; empty: neither.
    std::string RunLine;
    bool CanArm = false;
    bool CanWriteAll = false;
    bool CanWriteAgain = false;
};

// Which outcomes the events taken brought: each view sounds its own tone for them.
struct NewOutcomes {
    bool Written = false;
    bool Failed = false;
};

class StationWindowModel {
  public:
    explicit StationWindowModel(StationWindowModelDeps deps);
    ~StationWindowModel();  // ends the run: the running jobs end first
    StationWindowModel(const StationWindowModel&) = delete;
    StationWindowModel& operator=(const StationWindowModel&) = delete;

    // Takes the image named at the start and starts the run; without an image the run lists the
    // attached devices and writes none, and arming is refused.
    void Start();

    // The operator's commands. An image is refused while a device is being written, or when it
    // cannot be used (the image line keeps naming the one still written).
    bool ChooseImage(const std::string& path);
    void ToggleArm();
    void WriteAll();
    // Writes again the attached devices whose last turn failed or was stopped.
    void WriteAgain();
    void Stop(const std::string& serial);
    // True when the window may close now; otherwise the running jobs are asked to end first and
    // the window closes once the run has ended (RunEnded, Closing).
    bool AskToClose();
    bool Closing() const { return closing_; }
    bool Armed() const { return armed_; }

    // Takes the events that arrived onto the board.
    NewOutcomes Refresh();
    // Hands the header's state to the record, which passes on what changed.
    void Publish() const;

    std::string Title() const;
    StationWindowHeader Header() const;
    CentralWords Central() const;
    const StationBoard& Board() const { return board_; }
    // The time since the window opened, on which the board counts.
    StationTime Now() const;

  private:
    void StartRun(bool armed);
    void RefuseArming();
    bool CanWrite() const;

    StationWindowModelDeps deps_;
    std::chrono::steady_clock::time_point openedAt_;
    StationImage image_;
    std::string imageRefusal_;
    StationBoard board_;
    bool armed_ = false;
    bool closing_ = false;
    std::string commandRefusal_;  // the operator's last command refused, until the next one
    StationInbox inbox_;
    StationRunner runner_;  // after the inbox it feeds: ended before it
};

}  // namespace korvalin
