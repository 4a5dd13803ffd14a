// Plays a simulated device at the far end of a fake tty.
#include "sim_far_end.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace korvalin::test {
namespace {

// Plays the device's side of a fake tty on one thread. Each pass of Run writes the reply tails
// that are due, polls for request bytes, feeds them to the simulated device and delivers its
// replies. Other threads share the device and the block counts under deviceMutex_ and read the
// state flags as atomics, while tails_ belongs to the thread alone. Start begins the loop and Stop
// joins it.
constexpr int kPollSliceMs = 10;                          // how soon a stop is noticed
constexpr auto kWritePatience = std::chrono::seconds(2);  // bound on writing one reply back

}  // namespace

SimFarEnd::SimFarEnd(testing::FakeFtdiBench& bench, const testing::FakeTty& tty,
                     SimDeviceConfig config)
    : farEnd_(bench.FarEnd(tty)), device_(std::move(config)) {}

// A std::thread destroyed while still joinable ends the program, so it is joined here.
SimFarEnd::~SimFarEnd() {
    Stop();
}

void SimFarEnd::Start() {
    if (!thread_.joinable()) {
        // Cleared before the thread exists; after an earlier Stop the new loop would otherwise end
        // at once.
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
}

void SimFarEnd::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<uint8_t> SimFarEnd::Flash() const {
    const std::lock_guard lock(deviceMutex_);
    const auto flash = device_.Flash();
    return {flash.begin(), flash.end()};
}

bool SimFarEnd::FlashHolds(const std::vector<uint8_t>& bytes, uint32_t address) const {
    const std::lock_guard lock(deviceMutex_);
    const auto flash = device_.Flash();
    // Checking address first keeps the unsigned subtraction from wrapping. With 0x80000 bytes of
    // flash and address 0x7FFFF one byte is left, so two bytes give false.
    return address <= flash.size() && bytes.size() <= flash.size() - address &&
           std::equal(bytes.begin(), bytes.end(), flash.begin() + address);
}

void SimFarEnd::Run() {
    while (!stop_) {
        const int waitMs = WriteDueTails(kPollSliceMs);
        pollfd ready{farEnd_, POLLIN, 0};
        if (poll(&ready, 1, waitMs) <= 0 || (ready.revents & POLLIN) == 0) {
            // A hang-up before the tool has sent anything does not count as closing.
            if ((ready.revents & POLLHUP) != 0 && used_) {
                closedAfterUse_ = true;
            }
            // While the tool has its end closed the far end reports a hang-up: try again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        uint8_t chunk[1024];
        const ssize_t n = read(farEnd_, chunk, sizeof chunk);
        if (n <= 0) {
            continue;
        }
        used_ = true;
        closedAfterUse_ = false;
        std::vector<SimReply> replies;
        {
            // Held for Receive only: Deliver locks the same mutex, which is not recursive.
            const std::lock_guard lock(deviceMutex_);
            replies = device_.Receive(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
        }
        for (const SimReply& reply : replies) {
            Deliver(reply);
        }
    }
}

// One reply in one write where the pseudo-terminal takes it, or in two when the fault script splits
// it: the rest follows the script's pause later, and requests are read and answered meanwhile, as
// the simulated bench does.
void SimFarEnd::Deliver(const SimReply& reply) {
    if (reply.DelayMs != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.DelayMs));
    }
    // Counted before writing, so a reply that fails to reach the tool counts too. The size test
    // comes first, so DecodeHeader gets a whole header.
    if (reply.Bytes.size() == kPacketHeaderSize && DecodeHeader(reply.Bytes.data()).Address != 0) {
        const std::lock_guard lock(deviceMutex_);
        ++blockReplies_[DecodeHeader(reply.Bytes.data()).Address];
    }
    // A 14-byte reply with SplitAt 7 writes 7 bytes now and queues the other 7.
    const size_t cut = reply.SplitAt != 0 ? reply.SplitAt : reply.Bytes.size();
    WriteBytes({reply.Bytes.data(), cut});
    if (cut < reply.Bytes.size()) {
        tails_.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.SplitDelayMs),
             {reply.Bytes.begin() + static_cast<std::ptrdiff_t>(cut), reply.Bytes.end()}});
    }
}

int SimFarEnd::WriteDueTails(int sliceMs) {
    int waitMs = sliceMs;
    const auto now = std::chrono::steady_clock::now();
    for (auto tail = tails_.begin(); tail != tails_.end();) {
        if (tail->Due <= now) {
            WriteBytes(tail->Bytes);
            tail = tails_.erase(tail);
            continue;
        }
        // Rounded up: 0.4 ms left becomes a wait of 1 ms, where 0 would make the loop spin until
        // the tail is due.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(tail->Due - now).count();
        waitMs = std::min(waitMs, static_cast<int>(left));
        ++tail;
    }
    return waitMs;
}

int SimFarEnd::MostRepliesToOneBlock() const {
    const std::lock_guard lock(deviceMutex_);
    int most = 0;
    for (const auto& [address, count] : blockReplies_) {
        most = std::max(most, count);
    }
    return most;
}

void SimFarEnd::WriteBytes(std::span<const uint8_t> bytes) {
    const auto giveUp = std::chrono::steady_clock::now() + kWritePatience;
    size_t sent = 0;
    while (sent < bytes.size() && !stop_) {
        // A partial write goes on from where it stopped. EINTR and EAGAIN are retried for about
        // two seconds, other errors give up at once, and a stop leaves without marking a failure.
        const ssize_t n = write(farEnd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if ((n < 0 && errno != EINTR && errno != EAGAIN) ||
                   std::chrono::steady_clock::now() > giveUp) {
            writeFailed_ = true;
            return;
        }
    }
}

}  // namespace korvalin::test
