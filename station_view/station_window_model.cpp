// The station window's behaviour: its commands' guards, the run and the header.
#include "station_view/station_window_model.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "history/history_row.h"
#include "station_view/published_state.h"
#include "station_view/station_lines.h"
#include "text/render.h"

namespace korvalin {

StationWindowModel::StationWindowModel(StationWindowModelDeps deps)
    : deps_(std::move(deps)),
      openedAt_(std::chrono::steady_clock::now()),
      board_(deps_.Config.Slots),
      armed_(deps_.Arm) {}

StationWindowModel::~StationWindowModel() {
    runner_.Join();
}

void StationWindowModel::Start() {
    if (!deps_.ImagePath.empty()) {
        ChooseImage(deps_.ImagePath);
    }
    if (image_.Image == nullptr) {
        // The attached devices are listed and shown; none is written until an image is chosen.
        if (armed_) {
            RefuseArming();
        }
        StartRun(false);
    }
}

bool StationWindowModel::ChooseImage(const std::string& path) {
    commandRefusal_.clear();
    // While a tile shows a job the operator is told to wait for it. The board may be a moment
    // old: a job that started since keeps its own image, and the station takes the new one for
    // its next turns.
    const auto writing = [](const TileState& tile) { return tile.Phase == TilePhase::Writing; };
    if (std::any_of(board_.Tiles().begin(), board_.Tiles().end(), writing)) {
        commandRefusal_ = OperatorText(TextId::StationImageBusy);
        return false;
    }
    StationImage loaded = LoadStationImage(path);
    if (loaded.Image == nullptr) {
        // The image line keeps naming the image that is still written; the header says why in
        // the operator's words, the run's log and stderr the technical reason.
        imageRefusal_ = loaded.Error;
        board_.Apply(RunMessage{false, loaded.Detail, std::nullopt}, Now());
        std::fprintf(stderr, "korvalin-station: %s\n", loaded.Detail.c_str());
        return false;
    }
    image_ = std::move(loaded);
    imageRefusal_.clear();
    board_.SetImageLabel(image_.Label);
    if (runner_.Running()) {
        // Taken by the station between its turns: this thread never waits for it.
        runner_.ChangeImage(image_.Image);
    } else {
        StartRun(armed_);
    }
    return true;
}

void StationWindowModel::RefuseArming() {
    armed_ = false;
    commandRefusal_ = OperatorText(TextId::StationArmNeedsImage);
}

void StationWindowModel::ToggleArm() {
    commandRefusal_.clear();
    if (!armed_ && image_.Image == nullptr) {
        RefuseArming();
        return;
    }
    armed_ = !armed_;
    runner_.Arm(armed_);
}

void StationWindowModel::WriteAll() {
    commandRefusal_.clear();
    if (image_.Image != nullptr) {  // without one the run only lists the devices
        runner_.WriteAttached();
    }
}

void StationWindowModel::WriteAgain() {
    commandRefusal_.clear();
    const std::vector<std::string> again = board_.ToWriteAgain();
    if (!again.empty() && image_.Image != nullptr) {
        runner_.WriteAttached(again);
    }
}

void StationWindowModel::Stop(const std::string& serial) {
    runner_.Stop(serial);
}

bool StationWindowModel::AskToClose() {
    if (!runner_.Running()) {
        return true;
    }
    // The running jobs end first; the window closes when the run has ended.
    closing_ = true;
    runner_.Interrupt();
    return false;
}

void StationWindowModel::StartRun(bool armed) {
    StationRunSetup setup;
    setup.Backend = deps_.Backend;
    setup.Events = [this](StationEvent event) { inbox_.Put(std::move(event)); };
    // Without an image the run only lists the devices: it has nothing to write.
    const bool canWrite = image_.Image != nullptr;
    setup.Options.Action = canWrite ? StationAction::Write : StationAction::Identify;
    setup.Options.All = true;
    setup.Options.Wait = true;
    setup.Options.Armed = armed && canWrite;
    setup.Options.CheckVersion = deps_.CheckVersion;
    setup.Options.Source = kSourceStation;
    setup.Image = image_.Image;
    setup.Record = deps_.Record;
    runner_.Start(std::move(setup), deps_.RunEnded);
}

NewOutcomes StationWindowModel::Refresh() {
    const StationCounters before = board_.Counters();
    const StationTime now = Now();
    for (const StationEvent& event : inbox_.Take()) {
        board_.Apply(event, now);
    }
    return {board_.Counters().WrittenTurns > before.WrittenTurns,
            board_.Counters().FailedTurns > before.FailedTurns};
}

void StationWindowModel::Publish() const {
    if (deps_.Record == nullptr) {
        return;
    }
    // The line's dashboard shows the same tiles; the record sends only what changed.
    const bool hasImage = image_.Image != nullptr;
    deps_.Record->PublishState(StateOfBoard(
        board_, {hasImage ? image_.Label : std::string(), hasImage ? image_.Digest : std::string(),
                 armed_, deps_.Config.Operator, deps_.Config.Lot}));
}

bool StationWindowModel::CanWrite() const {
    return runner_.Running() && image_.Image != nullptr;
}

std::string StationWindowModel::Title() const {
    return OperatorText(TextId::StationWindowTitle, {deps_.Config.Name});
}

StationWindowHeader StationWindowModel::Header() const {
    StationWindowHeader header;
    header.ImageLine = ImageHeaderLine(image_);
    header.HasImage = image_.Image != nullptr;
    header.ImageRefusal = imageRefusal_;
    header.Armed = armed_;
    header.ArmWords = armed_ ? TextId::StationDisarm : TextId::StationArm;
    header.ArmedState =
        OperatorText(armed_ ? TextId::StationArmedState : TextId::StationNotArmedState);
    header.Counters = CountersLine(board_.Counters(), Now());
    if (!commandRefusal_.empty()) {
        header.RunLine = commandRefusal_;
    } else if (!board_.RunMessages().empty()) {
        header.RunLine = board_.RunMessages().back();
    }
    header.CanArm = runner_.Running();
    header.CanWriteAll = CanWrite();
    header.CanWriteAgain = CanWrite() && !board_.ToWriteAgain().empty();
    return header;
}

// Asked of the record on every repaint: the uploader keeps its state under a lock of its own and
// never waits for the server to answer this.
CentralWords StationWindowModel::Central() const {
    return DescribeCentral(deps_.Record != nullptr ? deps_.Record->Central() : CentralStatus{});
}

StationTime StationWindowModel::Now() const {
    return std::chrono::duration_cast<StationTime>(std::chrono::steady_clock::now() - openedAt_);
}

}  // namespace korvalin
