// Starts a real MainFormModel on a scripted host, a virtual clock and a scripted bridge that lists
// no device unless the test adds some, its folder a TempDir; and what the device tests share.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "form/main_form_model.h"
#include "tests/form/device_answers.h"
#include "tests/form/device_search_lines.h"
#include "tests/form/form_support.h"
#include "tests/form/scripted_host.h"
#include "tests/link/fake_bridge.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {

class FormModelFixture {
  public:
    FormModelFixture() = default;
    ~FormModelFixture();
    FormModelFixture(const FormModelFixture&) = delete;
    FormModelFixture& operator=(const FormModelFixture&) = delete;

    // Makes the model and shows it (FormShow runs); the log it writes at start is kept apart.
    MainFormModel& Start(std::vector<std::string> arguments = {},
                         std::optional<std::vector<uint8_t>> embedded = std::nullopt);
    // The same, with the start-up search not yet run (its timer stopped).
    MainFormModel& StartQuiet(std::vector<std::string> arguments = {});
    // Destroys the model (FormDestroy writes the settings), the window standing at place; by
    // default where the model placed it (the platform's 0,0 when it placed it nowhere).
    void Finish(std::optional<WindowPlace> place = std::nullopt);

    MainFormModel& Model() { return *model_; }
    const MainFormState& State() const { return model_->State(); }
    // A search by FindDevice, or by the timer, run to its end.
    void SearchNow();
    void SearchByTimer();
    void SettleSearch();

    ScriptedHost Host;
    TempDir Dir;
    VirtualClock Clock{1'000'000};  // not 0: the service chord takes a tick count of 0 as unset
    FakeBridge Bridge{Clock};
    ScriptedBackend Backend{Bridge};
    IBridgeBackend* OtherBackend = nullptr;  // used in place of Backend when set
    std::vector<std::string> StartLog;       // the log at start, before Start cleared it
    JobRecordOpener OpenRecord;  // null: the window records no jobs, as in a build without them

  private:
    std::unique_ptr<MainFormModel> model_;
};

inline Display Shown(const MainFormState& state) {
    return {state.Serial, state.DeviceVersion, state.LoaderVersion, state.LoadEnabled};
}

// The default answers of the simulated boot loader with one change.
template <typename Change>
DeviceAnswers Answers(const Change& change) {
    DeviceAnswers answers;
    change(answers);
    return answers;
}

}  // namespace korvalin::test
