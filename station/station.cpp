// The station's run: its queue of calls from other threads, the loop that works them off and
// searches after device changes, until every turn has ended.
#include "station/station.h"

#include "station/device_choice.h"
#include "station/station_impl.h"
#include "text/render.h"

namespace korvalin {

// Calls from other threads are posted to one queue as closures, and Run works them off on the
// station's thread, so the posted changes to the turns, the image and the armed flag take place
// there one after another. Run first sets up the device watch, then chooses among the attached
// devices and starts their turns, then loops between queued calls and due searches until Finished.
Station::Impl::Impl(const StationSetup& given)
    : setup(given),
      image(given.Image),
      record(given.Record != nullptr ? *given.Record : noRecord),
      clock(given.Clock),
      armed(given.Options.Armed) {}

void Station::Impl::Tell(StationEvent event) const {
    if (setup.Events) {
        setup.Events(std::move(event));
    }
}

Station::Station(const StationSetup& setup) : impl_(std::make_unique<Impl>(setup)) {}

// The watch ends first, because its handler posts to the queue. The turns are cleared while the
// rest of Impl still exists.
Station::~Station() {
    std::string ignored;
    impl_->setup.Backend.WatchDeviceChanges(nullptr, &ignored);
    impl_->queue.Close();
    impl_->turns.clear();
}

StationSummary Station::Run() {
    return impl_->Run();
}

void Station::Interrupt() {
    impl_->queue.Post([impl = impl_.get()] { impl->Interrupted(); });
}

void Station::Stop(const std::string& serial) {
    impl_->queue.Post([impl = impl_.get(), serial] { impl->StopTurn(serial); });
}

void Station::WriteAttached(const std::vector<std::string>& serials) {
    impl_->queue.Post([impl = impl_.get(), serials] { impl->WriteAttached(serials); });
}

void Station::Arm(bool armed) {
    impl_->queue.Post([impl = impl_.get(), armed] { impl->armed = armed; });
}

void Station::ChangeImage(std::shared_ptr<const CurrentImage> image) {
    impl_->queue.Post([impl = impl_.get(), image = std::move(image)] { impl->ChangeImage(image); });
}

StationSummary Station::Impl::Run() {
    std::string error;
    // The watch starts before the devices are listed, so one plugged in between the two steps is
    // still noticed. Without Wait a failed watch is no obstacle: the devices already present are
    // enough.
    const bool heard = setup.Backend.WatchDeviceChanges(
        [this](int code) {
            if (code == kDeviceNodesChanged) {
                // The handler just posts; DeviceChanged runs later, when the loop below works off
                // the queue.
                queue.Post([this] { DeviceChanged(); });
            }
        },
        &error);
    if (!heard && setup.Options.Wait) {
        Tell(RunMessage{true, OperatorText(TextId::PlugNotHeard, {error}), {}});
        summary.PlugWatchFailed = true;
        return summary;
    }
    const StationChoice choice = ChooseDevices(ListAttached(), setup.Options);
    if (choice.Refusal != ChoiceRefusal::None) {
        Tell(RunMessage{true, Render(choice.Message), choice.Message});
        summary.NoDeviceChosen = true;
        summary.SeveralDevices = choice.Refusal == ChoiceRefusal::Several;
        return summary;
    }
    // Disarmed, the devices present wait for the front end's write as later ones do.
    if (!setup.Options.Wait || armed) {
        for (const AttachedDevice& device : choice.Devices) {
            StartTurn(device);
        }
    }

    while (!Finished()) {
        // Cleared on each round, so that a searchArmed set by a queued call ends the wait once and
        // the loop reads searchDue afresh.
        searchArmed = false;
        const auto stopWaiting = [this] { return Finished() || searchArmed; };
        if (!searchDue) {
            queue.RunUntil(stopWaiting);
        } else if (!queue.RunUntil(stopWaiting, *searchDue - SteadyTime::now())) {
            // Reset before the search, so that a due time set while Search runs is not wiped
            // afterwards.
            searchDue.reset();
            Search();
        }
    }
    return summary;
}

}  // namespace korvalin
