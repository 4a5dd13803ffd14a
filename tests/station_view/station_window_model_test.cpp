// The station window's model over a simulated bench, as both views use it: which commands are
// taken without an image, with one, while a device is written and while the window closes; which
// devices are written again; what the header says meanwhile.
#include "station_view/station_window_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/simulated_backend.h"
#include "image/container_builder.h"
#include "link/clock.h"
#include "sim/fault_script.h"
#include "tests/support/scratch_dir.h"
#include "text/render.h"

namespace korvalin {
namespace {

// An upper bound only: every wait ends as soon as its condition holds.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(5);

SimDeviceConfig Device(const std::string& serial, SimLatency latency = SimLatency::None,
                       const std::string& faults = "") {
    SimDeviceConfig device;
    device.Serial = serial;
    device.Port = "1-1." + serial.substr(serial.size() - 1);
    device.Latency = latency;
    device.Faults = ParseFaultScript(faults).Script;
    return device;
}

class StationWindowModelTest : public ::testing::Test {
  protected:
    void SetUp() override { image_ = Image("fw.eraw", 9000); }

    std::string Image(const std::string& name, size_t bytes) const {
        return dir_.Write(
            name, BuildContainer("TAVI-2.19", "17.12.2026", std::vector<uint8_t>(bytes, 7)).Bytes);
    }

    void Open(const std::vector<SimDeviceConfig>& devices, bool withImage, bool arm) {
        std::string error;
        backend_ = SimulatedBackend::WithDevices(RealClock(), devices, &error);
        ASSERT_NE(backend_, nullptr) << error;
        StationWindowModelDeps deps;
        deps.Backend = backend_.get();
        deps.Arm = arm;
        deps.ImagePath = withImage ? image_ : std::string();
        deps.RunEnded = [this] { runEnded_ = true; };
        model_ = std::make_unique<StationWindowModel>(std::move(deps));
        model_->Start();
    }

    // Takes the events as the view's timer does until the condition holds; what they brought.
    NewOutcomes RefreshUntil(const std::function<bool()>& condition) {
        NewOutcomes seen;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kPoll);
            const NewOutcomes outcomes = model_->Refresh();
            seen.Written = seen.Written || outcomes.Written;
            seen.Failed = seen.Failed || outcomes.Failed;
        }
        EXPECT_TRUE(condition()) << model_->Header().Counters;
        return seen;
    }

    TilePhase PhaseOf(const std::string& serial) const {
        for (const TileState& tile : model_->Board().Tiles()) {
            if (tile.Serial == serial) {
                return tile.Phase;
            }
        }
        return TilePhase::Empty;
    }

    test::ScratchDir dir_;
    std::string image_;
    std::unique_ptr<SimulatedBackend> backend_;
    std::atomic<bool> runEnded_{false};
    std::unique_ptr<StationWindowModel> model_;
};

TEST_F(StationWindowModelTest, WithoutAnImageNothingIsArmedOrWrittenUntilOneIsChosen) {
    const ScopedOperatorLanguage russian(Language::Russian);
    Open({Device("00101")}, /*withImage=*/false, /*arm=*/true);
    RefreshUntil([&] { return PhaseOf("00101") == TilePhase::Attached; });
    const std::string needsImage = OperatorText(TextId::StationArmNeedsImage);

    // Asked on the command line and by the operator: refused, with the reason.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const StationWindowHeader header = model_->Header();
        EXPECT_FALSE(header.Armed);
        EXPECT_EQ(header.ArmWords, TextId::StationArm);
        EXPECT_EQ(header.ArmedState, OperatorText(TextId::StationNotArmedState));
        EXPECT_EQ(header.RunLine, needsImage);
        EXPECT_FALSE(header.HasImage);
        EXPECT_EQ(header.ImageLine, ImageHeaderLine(StationImage{}));
        EXPECT_TRUE(header.CanArm);
        EXPECT_FALSE(header.CanWriteAll);
        EXPECT_FALSE(header.CanWriteAgain);
        model_->ToggleArm();
    }

    ASSERT_TRUE(model_->ChooseImage(image_));
    StationWindowHeader header = model_->Header();
    EXPECT_TRUE(header.HasImage);
    EXPECT_NE(header.ImageLine.find("TAVI-2.19"), std::string::npos) << header.ImageLine;
    EXPECT_EQ(header.RunLine, "");
    EXPECT_TRUE(header.CanWriteAll);
    EXPECT_EQ(PhaseOf("00101"), TilePhase::Attached);  // chosen, not yet written

    model_->ToggleArm();
    header = model_->Header();
    EXPECT_TRUE(header.Armed);
    EXPECT_EQ(header.ArmWords, TextId::StationDisarm);
    EXPECT_EQ(header.ArmedState, OperatorText(TextId::StationArmedState));
    model_->WriteAll();
    const NewOutcomes seen = RefreshUntil([&] { return model_->Board().Counters().Written == 1; });
    EXPECT_TRUE(seen.Written);
    EXPECT_FALSE(seen.Failed);
}

// Refused, an image leaves the one still written in the header; the operator's words beside it,
// the technical reason as the run's message.
TEST_F(StationWindowModelTest, ARefusedImageLeavesTheOneStillWritten) {
    const ScopedOperatorLanguage russian(Language::Russian);
    Open({}, /*withImage=*/true, /*arm=*/false);
    const std::string written = model_->Header().ImageLine;
    ASSERT_NE(written.find("TAVI-2.19"), std::string::npos) << written;
    const std::string missing = dir_.File("missing.eraw");
    const std::string broken = dir_.WriteText("broken.eraw", "not an image");
    for (const std::string& path : {missing, broken}) {
        SCOPED_TRACE(path);
        const StationImage refused = LoadStationImage(path);
        ASSERT_EQ(refused.Image, nullptr);
        EXPECT_FALSE(model_->ChooseImage(path));
        const StationWindowHeader header = model_->Header();
        EXPECT_EQ(header.ImageRefusal, refused.Error);
        EXPECT_EQ(header.RunLine, refused.Detail);
        EXPECT_EQ(header.ImageLine, written);
        EXPECT_TRUE(header.HasImage);
    }
    const std::string other = Image("other.eraw", 5000);
    EXPECT_TRUE(model_->ChooseImage(other));
    EXPECT_EQ(model_->Header().ImageRefusal, "");
    EXPECT_EQ(model_->Header().ImageLine, ImageHeaderLine(LoadStationImage(other)));
}

// Only the device whose last turn failed is written again; the written one is left alone.
TEST_F(StationWindowModelTest, WriteAgainTakesOnlyTheDevicesNotCompletelyWritten) {
    const ScopedOperatorLanguage russian(Language::Russian);
    Open({Device("00101"), Device("00202", SimLatency::None, "write#2:status=133")},
         /*withImage=*/true, /*arm=*/true);
    const NewOutcomes first = RefreshUntil([&] {
        return model_->Board().Counters().Written == 1 && model_->Board().Counters().Failed == 1;
    });
    EXPECT_TRUE(first.Written);
    EXPECT_TRUE(first.Failed);
    EXPECT_EQ(PhaseOf("00202"), TilePhase::Failed);
    EXPECT_EQ(model_->Board().ToWriteAgain(), std::vector<std::string>{"00202"});
    EXPECT_TRUE(model_->Header().CanWriteAgain);
    EXPECT_FALSE(model_->Refresh().Failed);  // each outcome is told once

    model_->WriteAgain();
    const NewOutcomes again = RefreshUntil([&] { return model_->Board().Counters().Written == 2; });
    EXPECT_TRUE(again.Written);
    EXPECT_FALSE(again.Failed);
    EXPECT_EQ(model_->Board().Counters().Failed, 0U);
    EXPECT_EQ(Jobs(model_->Board().Counters()), 3U);  // the written device had no second job
    EXPECT_FALSE(model_->Header().CanWriteAgain);
}

// While a device is written a new image is refused; the close waits for the run, a second one
// ends the job at once.
TEST_F(StationWindowModelTest, WhileADeviceIsWrittenTheImageStaysAndTheCloseWaitsForTheRun) {
    const ScopedOperatorLanguage russian(Language::Russian);
    image_ = Image("large.eraw", 0x10000);
    Open({Device("00101", SimLatency::Realistic)}, /*withImage=*/true, /*arm=*/true);
    RefreshUntil([&] { return PhaseOf("00101") == TilePhase::Writing; });
    const std::string written = model_->Header().ImageLine;

    EXPECT_FALSE(model_->ChooseImage(Image("other.eraw", 5000)));
    EXPECT_EQ(model_->Header().RunLine, OperatorText(TextId::StationImageBusy));
    EXPECT_EQ(model_->Header().ImageLine, written);
    EXPECT_EQ(model_->Header().ImageRefusal, "");

    EXPECT_FALSE(model_->Closing());
    EXPECT_FALSE(model_->AskToClose());
    EXPECT_TRUE(model_->Closing());
    EXPECT_FALSE(model_->AskToClose());  // the second ends the job at once
    RefreshUntil([&] { return runEnded_.load(); });
    model_->Refresh();
    EXPECT_EQ(PhaseOf("00101"), TilePhase::Stopped);
    EXPECT_TRUE(model_->AskToClose());
    EXPECT_FALSE(model_->Header().CanArm);
    EXPECT_FALSE(model_->Header().CanWriteAll);
}

}  // namespace
}  // namespace korvalin
