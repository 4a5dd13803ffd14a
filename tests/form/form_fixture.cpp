// The model's test fixture.
#include "tests/form/form_fixture.h"

#include <gtest/gtest.h>

#include <utility>

namespace korvalin::test {

FormModelFixture::~FormModelFixture() {
    Finish();
}

MainFormModel& FormModelFixture::Start(std::vector<std::string> arguments,
                                       std::optional<std::vector<uint8_t>> embedded) {
    MainFormModelDeps deps;
    deps.Arguments = std::move(arguments);
    deps.AppDirectory = Dir.Path();
    deps.EmbeddedImage = [embedded] { return embedded; };
    deps.Backend = OtherBackend != nullptr ? OtherBackend : &Backend;
    deps.Clock = &Clock;
    deps.OpenRecord = OpenRecord;
    // The window arms the search timer as it is built, before the model.
    Host.StartSearchTimer();
    model_ = std::make_unique<MainFormModel>(Host, std::move(deps));
    model_->FormShow();
    // The lines logged at start (where the job history is kept) are kept apart, so that a test's
    // log holds only what its own actions add.
    StartLog = model_->State().Log;
    model_->logMemoChange({});
    return *model_;
}

MainFormModel& FormModelFixture::StartQuiet(std::vector<std::string> arguments) {
    MainFormModel& model = Start(std::move(arguments));
    Host.StopSearchTimer();
    return model;
}

void FormModelFixture::Finish(std::optional<WindowPlace> place) {
    if (model_) {
        model_->FormDestroy(place.value_or(model_->PositionToRestore().value_or(WindowPlace{})));
        model_.reset();
        Host.DropPosted();
    }
}

void FormModelFixture::SettleSearch() {
    EXPECT_TRUE(Host.RunUntil([this] { return !model_->SearchUnderWay(); }))
        << "the device search did not end";
}

void FormModelFixture::SearchNow() {
    model_->FindDevice();
    SettleSearch();
}

void FormModelFixture::SearchByTimer() {
    model_->FindDevTimerTimer();
    SettleSearch();
}

}  // namespace korvalin::test
