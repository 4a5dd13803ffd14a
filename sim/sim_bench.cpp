// The bench of simulated devices behind the bridge interface: the bridge calls, the reply
// schedule and the bridge model. The roster and the flash files are in sim_bench_roster.cpp.
#include "sim/sim_bench.h"

#include <filesystem>
#include <utility>

#include "sim/flash_file.h"
#include "text/render.h"

#include <algorithm>
#include <chrono>

namespace korvalin {
namespace {

// True when tick a comes after tick b on the wrapping 32-bit millisecond counter.
bool IsLater(uint32_t a, uint32_t b) {
    // The unsigned difference wraps and its sign gives the order: for a = 5 and b = 0xFFFFFFFB it
    // is 10, so a is later. This holds while the two ticks are less than 2^31 ms (about 24 days)
    // apart.
    return static_cast<int32_t>(a - b) > 0;
}

}  // namespace

// Only a device with realistic latency sends its bytes through the bridge model. For the others
// Bridge exists but stays empty, so code that clears or queries it need not ask which kind of link
// it has.
SimBench::Link::Link(Slot* owner, uint32_t nowMs)
    : Owner(owner),
      Buffered(owner->Device.Config().Latency == SimLatency::Realistic),
      Bridge(owner->Device.Config().LatencyTimerMs, nowMs) {}

// The clock's type decides how WaitForData sleeps: on the condition variable for the steady clock,
// through SleepMs for any other.
SimBench::SimBench(IClock& clock)
    : clock_(clock), realTime_(dynamic_cast<SteadyClock*>(&clock) != nullptr) {}

SimBench::~SimBench() = default;

BridgeStatus SimBench::ListCount(uint32_t* count) {
    if (count == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    std::lock_guard lock(mutex_);
    *count = static_cast<uint32_t>(std::count_if(slots_.begin(), slots_.end(),
                                                 [](const auto& slot) { return slot->Attached; }));
    return BridgeStatus::Ok;
}

BridgeStatus SimBench::ListDescription(uint32_t index, std::string* description) {
    if (description == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    std::lock_guard lock(mutex_);
    const Slot* slot = AttachedAt(index);
    if (slot == nullptr) {
        return BridgeStatus::DeviceNotFound;
    }
    *description = slot->Device.Config().Description;
    return BridgeStatus::Ok;
}

BridgeStatus SimBench::ListSerial(uint32_t index, std::string* serial) {
    if (serial == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    std::lock_guard lock(mutex_);
    const Slot* slot = AttachedAt(index);
    if (slot == nullptr) {
        return BridgeStatus::DeviceNotFound;
    }
    *serial = slot->Device.Config().Serial;
    return BridgeStatus::Ok;
}

std::string SimBench::ListSlot(uint32_t index) {
    std::lock_guard lock(mutex_);
    const Slot* slot = AttachedAt(index);
    return slot != nullptr ? slot->Device.Config().Port : std::string();
}

BridgeStatus SimBench::Open(uint32_t index, BridgeHandle* handle) {
    if (handle == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    std::lock_guard lock(mutex_);
    Slot* slot = AttachedAt(index);
    if (slot == nullptr) {
        return BridgeStatus::DeviceNotFound;
    }
    // Must come before TakeDevice: a second try at the lock fails even within this process, and
    // its null result would replace slot->Lock and so release the lock the open handle relies on.
    if (slot->OpenHandle != kNoBridgeHandle) {
        return BridgeStatus::DeviceNotOpened;  // one handle per device, as the bridge library
    }
    if (!TakeDevice(*slot)) {
        return BridgeStatus::DeviceNotOpened;  // and one process, as the bridge's driver
    }
    slot->OpenHandle = nextHandle_++;
    slot->Device.DiscardInput();
    auto& link = links_.emplace(slot->OpenHandle, Link(slot, clock_.TickMs())).first->second;
    // When set, this replaces the timer value from the device's configuration, counted from the
    // open.
    if (latencyTimerOnOpenMs_) {
        link.Bridge.SetLatencyTimer(*latencyTimerOnOpenMs_, clock_.TickMs());
    }
    *handle = slot->OpenHandle;
    return BridgeStatus::Ok;
}

// The timeout values are ignored, but the call counts as the start of a new exchange, so an unplug
// that waits for its reply to be read happens here.
BridgeStatus SimBench::SetTimeouts(BridgeHandle handle, uint32_t, uint32_t) {
    BridgeStatus status = BridgeStatus::Ok;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        UsableLink(handle, true, &status, &changed);
    }
    // Runs after the block has released mutex_, so that whatever it triggers does not run under
    // the bench's lock.
    if (changed) {
        NotifyChange();
    }
    return status;
}

// Empties both directions and leaves the latency timer as it is.
BridgeStatus SimBench::Reset(BridgeHandle handle) {
    return Purge(handle, true, true);
}

BridgeStatus SimBench::SetLatencyTimer(BridgeHandle handle, uint8_t ms) {
    if (ms == 0) {
        return BridgeStatus::InvalidParameter;
    }
    std::lock_guard lock(mutex_);
    BridgeStatus status = BridgeStatus::Ok;
    // Passing false means that no exchange begins: a pending unplug stays pending, and the null
    // for changed is not written through.
    Link* link = UsableLink(handle, false, &status, nullptr);
    if (link != nullptr) {
        Deliver(*link);  // what was due went out under the old timer
        link->Bridge.SetLatencyTimer(ms, clock_.TickMs());
    }
    return status;
}

BridgeStatus SimBench::Close(BridgeHandle handle) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        Link* link = FindLink(handle);
        if (link == nullptr) {
            return BridgeStatus::InvalidHandle;
        }
        // For a link that is gone, Disconnect has already cleared the slot's handle and let go of
        // the device, so only the link itself remains to be removed.
        if (!link->Gone) {
            // A close also ends the exchange: the device goes even if part of the reply was not
            // read.
            if (link->UnplugAfterReply) {
                Disconnect(*link->Owner);
                changed = true;
            } else {
                link->Owner->OpenHandle = kNoBridgeHandle;
                link->Owner->Device.DiscardInput();
                LetGoOfDevice(*link->Owner);
            }
        }
        // Comes last because link points into links_. The wake-up lets a WaitForData on this
        // handle look it up again, find nothing and return.
        links_.erase(handle);
        changed_.notify_all();
    }
    if (changed) {
        NotifyChange();
    }
    return BridgeStatus::Ok;
}

BridgeStatus SimBench::Purge(BridgeHandle handle, bool receive, bool transmit) {
    BridgeStatus status = BridgeStatus::Ok;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        Link* link = UsableLink(handle, true, &status, &changed);
        // A reply can be in three places: not yet due, waiting in the bridge, or already at the
        // host. All three are emptied, so a purge also cancels replies that were due later.
        if (link != nullptr && receive) {
            link->Arrivals.clear();
            link->Bridge.Clear();
            link->Received.clear();
        }
        if (link != nullptr && transmit) {
            link->Owner->Device.DiscardInput();
        }
    }
    if (changed) {
        NotifyChange();
    }
    return status;
}

BridgeStatus SimBench::Write(BridgeHandle handle, const uint8_t* data, uint32_t length,
                             uint32_t* written) {
    if (written == nullptr || (data == nullptr && length > 0)) {
        return BridgeStatus::InvalidParameter;
    }
    *written = 0;
    BridgeStatus status = BridgeStatus::Ok;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        Link* link = UsableLink(handle, true, &status, &changed);
        if (link == nullptr) {
            return status;
        }
        *written = length;
        // Read once, so that all replies to this write count their delays from the same tick.
        const uint32_t now = clock_.TickMs();
        bool unplugNow = false;
        for (auto& reply : link->Owner->Device.Receive({data, length})) {
            // Noted before the bytes are moved into the schedule, because the unplug decision
            // below still needs it.
            const bool silent = reply.Bytes.empty();
            const uint32_t due = now + reply.DelayMs;
            // The sum is made in 64 bits so that two large delays cannot wrap.
            modelledDelayMs_ += uint64_t{reply.DelayMs} + reply.SplitDelayMs;
            if (link->Buffered) {
                modelledDelayMs_ += BridgeModel::WriteDurationMs(reply.Bytes.size());
            }
            // SplitAt must not exceed the reply's length. With now = 1000, a delay of 20, SplitAt
            // 10 and a split delay of 50, a 30-byte reply gives 10 bytes due at 1020 and 20 bytes
            // due at 1070.
            if (reply.SplitAt != 0) {
                const auto cut = reply.Bytes.begin() + reply.SplitAt;
                Schedule(*link, {reply.Bytes.begin(), cut}, due);
                Schedule(*link, {cut, reply.Bytes.end()}, due + reply.SplitDelayMs);
            } else if (!silent) {
                Schedule(*link, std::move(reply.Bytes), due);
            }
            // A device that answers nothing goes at once; one that answers goes after the host has
            // read the reply.
            unplugNow = unplugNow || (reply.Unplug && silent);
            link->UnplugAfterReply = link->UnplugAfterReply || (reply.Unplug && !silent);
        }
        // Done after the loop because Disconnect also clears the replies just scheduled.
        if (unplugNow) {
            Disconnect(*link->Owner);
            changed = true;
        }
        // A waiting WaitForData chose its sleep before these replies existed and has to work out
        // the next due tick again.
        changed_.notify_all();
    }
    if (changed) {
        NotifyChange();
    }
    return status;
}

BridgeStatus SimBench::QueueStatus(BridgeHandle handle, uint32_t* receiveQueued) {
    if (receiveQueued == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    *receiveQueued = 0;
    std::lock_guard lock(mutex_);
    BridgeStatus status = BridgeStatus::Ok;
    Link* link = UsableLink(handle, false, &status, nullptr);
    if (link != nullptr) {
        // Bytes move only when a call asks for them, so the count would be out of date without
        // this.
        Deliver(*link);
        *receiveQueued = static_cast<uint32_t>(link->Received.size());
    }
    return status;
}

BridgeStatus SimBench::Read(BridgeHandle handle, uint8_t* buffer, uint32_t length, uint32_t* read) {
    if (read == nullptr || (buffer == nullptr && length > 0)) {
        return BridgeStatus::InvalidParameter;
    }
    *read = 0;
    BridgeStatus status = BridgeStatus::Ok;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        Link* link = UsableLink(handle, false, &status, nullptr);
        if (link == nullptr) {
            return status;
        }
        Deliver(*link);
        // Takes what is there, up to length, without waiting; 0 bytes is still Ok.
        const auto count = std::min<size_t>(length, link->Received.size());
        const auto end = link->Received.begin() + static_cast<std::ptrdiff_t>(count);
        std::copy(link->Received.begin(), end, buffer);
        link->Received.erase(link->Received.begin(), end);
        *read = static_cast<uint32_t>(count);
        // The last byte has to leave all three places first. A 64-byte reply may reach the host as
        // 62 bytes and then 2; after the first read the bridge still holds 2, so the device stays.
        if (link->UnplugAfterReply && link->Received.empty() && link->Arrivals.empty() &&
            link->Bridge.Empty()) {
            Disconnect(*link->Owner);
            changed = true;
        }
    }
    if (changed) {
        NotifyChange();
    }
    return status;
}

BridgeStatus SimBench::WaitForData(BridgeHandle handle, uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    if (FindLink(handle) == nullptr) {
        return BridgeStatus::InvalidHandle;
    }
    const uint32_t start = clock_.TickMs();
    for (;;) {
        // Looked up on each pass: the mutex is released while waiting, and a Close in that time
        // destroys the link.
        Link* link = FindLink(handle);
        if (link == nullptr) {
            return BridgeStatus::Ok;  // closed meanwhile
        }
        // An unplugged device sends nothing: the wait runs to its end (or to the close) rather
        // than returning at once, so that a caller polling the queue count neither spins nor, on
        // a virtual clock, loops without time passing.
        Deliver(*link);
        const uint32_t now = clock_.TickMs();
        // Unsigned subtraction survives the wrap: from start 0xFFFFFFF0 to now 0x10 it gives 32.
        const uint32_t elapsed = now - start;
        if (!link->Received.empty()) {
            return BridgeStatus::Ok;
        }
        // Checked after the data, so a timeout of 0 works as a poll and bytes arriving on the last
        // tick still count.
        if (elapsed >= timeoutMs) {
            return link->Gone ? BridgeStatus::IoError : BridgeStatus::Ok;
        }
        uint32_t waitMs = timeoutMs - elapsed;
        if (const auto due = NextDueMs(*link)) {
            // Deliver has used up what was due by now, so the difference is above 0. With 400 ms
            // left and bytes due in 20, the wait is 20. Those bytes may only enter the bridge, in
            // which case the next pass waits for its transfer.
            waitMs = std::min(waitMs, *due - now);
        }
        if (realTime_) {
            // Ticks are the steady clock's whole milliseconds: wake at the start of the tick the
            // bytes are due, not waitMs after some moment inside the current tick.
            const auto tickStart =
                std::chrono::floor<std::chrono::milliseconds>(std::chrono::steady_clock::now());
            changed_.wait_until(lock, tickStart + std::chrono::milliseconds(waitMs));
        } else {
            // Released so that other threads can write or close meanwhile; this path notices their
            // changes only after the sleep.
            lock.unlock();
            clock_.SleepMs(waitMs);
            lock.lock();
        }
    }
}

BridgeStatus SimBench::DeviceInfo(BridgeHandle handle, std::string* serial,
                                  std::string* description) {
    if (serial == nullptr || description == nullptr) {
        return BridgeStatus::InvalidParameter;
    }
    std::lock_guard lock(mutex_);
    // FindLink rather than UsableLink, so a pending unplug is left alone and a device that is gone
    // gives DeviceNotFound instead of IoError.
    const Link* link = FindLink(handle);
    if (link == nullptr) {
        return BridgeStatus::InvalidHandle;
    }
    if (link->Gone) {
        return BridgeStatus::DeviceNotFound;
    }
    *serial = link->Owner->Device.Config().Serial;
    *description = link->Owner->Device.Config().Description;
    return BridgeStatus::Ok;
}

SimBench::Slot* SimBench::FindSlot(const std::string& serial) {
    const auto found = std::find_if(slots_.begin(), slots_.end(), [&](const auto& slot) {
        return slot->Device.Config().Serial == serial;
    });
    return found == slots_.end() ? nullptr : found->get();
}

// Counts attached devices only: with A, a detached B and C, index 1 is C. An unplug therefore
// shifts the indices behind it. The caller holds mutex_.
SimBench::Slot* SimBench::AttachedAt(uint32_t index) {
    for (const auto& slot : slots_) {
        // The index goes down only for attached slots, because && skips the decrement for the
        // others.
        if (slot->Attached && index-- == 0) {
            return slot.get();
        }
    }
    return nullptr;
}

SimBench::Link* SimBench::FindLink(BridgeHandle handle) {
    const auto found = links_.find(handle);
    return found == links_.end() ? nullptr : &found->second;
}

// Finds the link and applies an unplug left pending by the last reply if the call begins a new
// exchange. changed may be null only when beginsExchange is false.
SimBench::Link* SimBench::UsableLink(BridgeHandle handle, bool beginsExchange, BridgeStatus* status,
                                     bool* changed) {
    Link* link = FindLink(handle);
    if (link == nullptr) {
        *status = BridgeStatus::InvalidHandle;
        return nullptr;
    }
    if (!link->Gone && beginsExchange && link->UnplugAfterReply) {
        Disconnect(*link->Owner);
        *changed = true;
    }
    // Tested after the step above, since Disconnect marks this same link as gone.
    if (link->Gone) {
        *status = BridgeStatus::IoError;
        return nullptr;
    }
    *status = BridgeStatus::Ok;
    return link;
}

// Keeps Arrivals sorted by due tick. Inserting before the first strictly later entry leaves equal
// ticks in the order they were scheduled, so reply bytes do not swap.
void SimBench::Schedule(Link& link, std::vector<uint8_t> bytes, uint32_t dueMs) {
    const auto later = std::find_if(link.Arrivals.begin(), link.Arrivals.end(),
                                    [&](const Arrival& a) { return IsLater(a.DueMs, dueMs); });
    link.Arrivals.insert(later, Arrival{dueMs, std::move(bytes)});
}

void SimBench::Deliver(Link& link) {
    const uint32_t now = clock_.TickMs();
    while (!link.Arrivals.empty() && !IsLater(link.Arrivals.front().DueMs, now)) {
        const auto& arrival = link.Arrivals.front();
        if (link.Buffered) {
            // The bridge is given the due tick, not the current one, so the timing does not depend
            // on when a call happens to look.
            link.Bridge.DeviceWrites(arrival.Bytes, arrival.DueMs);
        } else {
            link.Received.insert(link.Received.end(), arrival.Bytes.begin(), arrival.Bytes.end());
        }
        link.Arrivals.pop_front();
    }
    // Runs even when nothing new arrived: bytes from an earlier call may have been waiting for the
    // timer.
    if (link.Buffered) {
        const auto sent = link.Bridge.Transfer(now);
        link.Received.insert(link.Received.end(), sent.begin(), sent.end());
    }
}

// The earlier of the next bridge transfer and the next arrival, or nothing when no bytes are on
// their way.
std::optional<uint32_t> SimBench::NextDueMs(const Link& link) {
    std::optional<uint32_t> due = link.Bridge.NextTransferMs();
    if (!link.Arrivals.empty() && (!due || IsLater(*due, link.Arrivals.front().DueMs))) {
        due = link.Arrivals.front().DueMs;
    }
    return due;
}

void SimBench::Disconnect(Slot& slot) {
    slot.Attached = false;
    slot.Device.DiscardInput();
    // Needs OpenHandle, so it comes before the reset below. The link stays in links_ marked Gone,
    // which makes later calls on the handle report an error until it is closed.
    if (Link* link = FindLink(slot.OpenHandle); link != nullptr) {
        link->Gone = true;
        link->UnplugAfterReply = false;
        link->Arrivals.clear();
        link->Bridge.Clear();
        link->Received.clear();
    }
    slot.OpenHandle = kNoBridgeHandle;
    LetGoOfDevice(slot);
    changed_.notify_all();
}

bool SimBench::TakeDevice(Slot& slot) {
    const std::string& path = slot.Device.Config().FlashPath;
    if (path.empty()) {
        return true;  // its memory lives in this process only
    }
    std::string error;
    bool held = false;
    slot.Lock = DeviceLock::Take(path, &error, &held);
    if (slot.Lock == nullptr) {
        openError_ =
            held ? OperatorText(TextId::BridgeInUse, {slot.Device.Config().Serial}) : error;
        return false;
    }
    // Also true when only the lengths differ. Memory with unsaved changes is not replaced by the
    // file, or those changes would be lost.
    const bool unsaved = !std::equal(slot.SavedFlash.begin(), slot.SavedFlash.end(),
                                     slot.Device.Flash().begin(), slot.Device.Flash().end());
    if (!unsaved && FlashFileExists(path)) {
        // Loads into a copy that starts as the current flash: a short file leaves the rest
        // unchanged, and the device sees the result only if the load succeeded.
        std::vector<uint8_t> flash(slot.Device.Flash().begin(), slot.Device.Flash().end());
        if (LoadFlashFile(path, flash).empty()) {
            slot.Device.LoadFlash(flash);
            slot.SavedFlash = FlashAsSaved(path, slot.Device.Flash());
        }
    }
    return true;
}

// Cuts the flash to the file's length: for a 1000-byte file and a 4096-byte flash the copy has
// 1000 bytes, compares unequal, and the next save writes the full size. Without a path or a
// readable size the whole flash is returned.
std::vector<uint8_t> FlashAsSaved(const std::string& path, std::span<const uint8_t> flash) {
    std::error_code error;
    const uintmax_t size = path.empty() ? flash.size() : std::filesystem::file_size(path, error);
    const size_t kept =
        error ? flash.size() : static_cast<size_t>(std::min<uintmax_t>(size, flash.size()));
    return {flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(kept)};
}

// Saves before releasing the lock, so that the next process to take it finds the finished file. A
// slot that holds no lock has nothing to do here.
void SimBench::LetGoOfDevice(Slot& slot) {
    if (slot.Lock != nullptr) {
        std::string ignored;  // a failed save leaves the flash changed: SaveFlash reports it
        SaveChangedFlash(slot, &ignored);
        slot.Lock.reset();
    }
}

bool SimBench::SaveChangedFlash(Slot& slot, std::string* error) {
    const std::string& path = slot.Device.Config().FlashPath;
    const std::span<const uint8_t> flash = slot.Device.Flash();
    const bool unchanged =
        std::equal(slot.SavedFlash.begin(), slot.SavedFlash.end(), flash.begin(), flash.end());
    // Unchanged flash is still written when its file is missing.
    if (path.empty() || (unchanged && FlashFileExists(path))) {
        return true;  // a file another process wrote meanwhile is never overwritten by a copy
    }
    if (std::string failure = SaveFlashFile(path, flash); !failure.empty()) {
        *error = std::move(failure);
        return false;
    }
    // Updated only after a successful save, so a failed one is tried again next time.
    slot.SavedFlash.assign(flash.begin(), flash.end());
    return true;
}

// Hands the text out once and leaves it empty for the next caller.
std::string SimBench::TakeOpenError() {
    std::lock_guard lock(mutex_);
    return std::exchange(openError_, std::string());
}

}  // namespace korvalin
