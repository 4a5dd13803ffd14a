// A stand-in for the bridge vendor's D2XX library, built by the project for tests only: it exports
// the calls the tool makes under their D2XX names, over the simulated bench that KORVALIN_SIM
// describes (the default device without it), so that the tool's real loading of the library and
// its D2XX bridge run end to end. It is never installed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "backend/simulated_backend.h"
#include "bridge/d2xx_api.h"
#include "link/clock.h"
#include "tests/d2xx_double/arrival_notice.h"

namespace {

using korvalin::BridgeHandle;
using korvalin::BridgeStatus;
namespace d2xx = korvalin::d2xx;

// The answer of the calls that can arrive before any device is open, when the bench could not be
// made.
constexpr d2xx::Status kOtherError = 18;

// The bench, made on the first call; null (and a line on stderr) when KORVALIN_SIM is malformed.
korvalin::IBridgeBackend* Bench() {
    // A function-local static is initialised once, even when several threads make the first call.
    // A failure is kept too: the message is printed once and later calls get null without reading
    // the environment again.
    static const std::unique_ptr<korvalin::SimulatedBackend> backend = [] {
        std::string error;
        auto made = korvalin::SimulatedBackend::FromEnvironment(korvalin::RealClock(), &error);
        if (!made) {
            std::fprintf(stderr, "FTD2XX test double: %s\n", error.c_str());
        }
        return made;
    }();
    return backend.get();
}

// The bridge statuses use the library's numbers.
d2xx::Status ToLibrary(BridgeStatus status) {
    return static_cast<d2xx::Status>(status);
}

// A handle is the bench's own value carried in a pointer type, and it is never dereferenced.
// FT_Open does the opposite cast, so the two must change together.
BridgeHandle ToBench(d2xx::Handle handle) {
    return reinterpret_cast<BridgeHandle>(handle);
}

// The arrival notices of the open devices whose callers asked for one.
std::mutex noticesMutex;
// Holds at most one notice per bench handle; noticesMutex must be held for each access.
std::map<BridgeHandle, std::unique_ptr<korvalin::test::ArrivalNotice>> notices;

// Moves the notice out of the map under the lock, then destroys it after the lock is released. Its
// destructor waits for the watching thread, and holding the lock meanwhile would stall calls for
// other devices. A handle without a notice leaves the pointer null, and nothing happens.
void StopNotice(BridgeHandle handle) {
    std::unique_ptr<korvalin::test::ArrivalNotice> notice;
    {
        const std::lock_guard lock(noticesMutex);
        if (auto found = notices.find(handle); found != notices.end()) {
            notice = std::move(found->second);
            notices.erase(found);
        }
    }
    notice.reset();  // joins its thread outside the lock
}

// Copies text, zero-terminated, into a library buffer of size bytes.
void CopyText(const std::string& text, char* buffer, size_t size) {
    // Keeps one byte for the terminating zero: with a size of 16, a text of 20 characters is cut
    // to its first 15. The size must be at least 1, since size - 1 is unsigned and would wrap at
    // 0.
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

extern "C" {

d2xx::Status KORVALIN_D2XX_CALL FT_ListDevices(void* arg1, void* arg2, d2xx::Dword flags) {
    korvalin::IBridgeBackend* bench = Bench();
    if (bench == nullptr) {
        return kOtherError;
    }
    // The flags decide what the two arguments mean. Here arg1 points to the Dword that receives
    // the count, and arg2 is not used.
    if ((flags & d2xx::kListNumberOnly) != 0) {
        uint32_t count = 0;
        const BridgeStatus status = bench->Bridge().ListCount(&count);
        *static_cast<d2xx::Dword*>(arg1) = count;
        return ToLibrary(status);
    }
    // Without the number-only flag, arg1 is the device index itself stored in a pointer, not an
    // address, so it is converted and never dereferenced.
    const auto index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg1));
    std::string text;
    const BridgeStatus status = (flags & d2xx::kOpenBySerialNumber) != 0
                                    ? bench->Bridge().ListSerial(index, &text)
                                    : bench->Bridge().ListDescription(index, &text);
    // On failure the caller's buffer is left untouched. On success it must have room for
    // kListedTextSize bytes, as the call is given no length.
    if (status == BridgeStatus::Ok) {
        CopyText(text, static_cast<char*>(arg2), d2xx::kListedTextSize);
    }
    return ToLibrary(status);
}

d2xx::Status KORVALIN_D2XX_CALL FT_Open(int deviceNumber, d2xx::Handle* handle) {
    korvalin::IBridgeBackend* bench = Bench();
    // A negative number is answered here, because the cast below would turn -1 into index
    // 4294967295. In both of these early returns the caller's handle is not written.
    if (bench == nullptr || deviceNumber < 0) {
        return bench == nullptr ? kOtherError : ToLibrary(BridgeStatus::DeviceNotFound);
    }
    BridgeHandle opened = korvalin::kNoBridgeHandle;
    const BridgeStatus status = bench->Bridge().Open(static_cast<uint32_t>(deviceNumber), &opened);
    *handle = reinterpret_cast<d2xx::Handle>(opened);
    return ToLibrary(status);
}

d2xx::Status KORVALIN_D2XX_CALL FT_SetTimeouts(d2xx::Handle handle, d2xx::Dword readMs,
                                               d2xx::Dword writeMs) {
    // This and the other calls that take a handle use Bench() without a null check: a handle comes
    // from a successful FT_Open, which needs a bench, and the bench does not change once made.
    return ToLibrary(Bench()->Bridge().SetTimeouts(ToBench(handle), readMs, writeMs));
}

d2xx::Status KORVALIN_D2XX_CALL FT_SetLatencyTimer(d2xx::Handle handle, unsigned char ms) {
    return ToLibrary(Bench()->Bridge().SetLatencyTimer(ToBench(handle), ms));
}

d2xx::Status KORVALIN_D2XX_CALL FT_ResetDevice(d2xx::Handle handle) {
    // A reset ends the arrival notice as well, so a caller that still wants events must ask for
    // them again.
    StopNotice(ToBench(handle));
    return ToLibrary(Bench()->Bridge().Reset(ToBench(handle)));
}

// Closing a device saves the bench's flash files, as the tool does after a job.
d2xx::Status KORVALIN_D2XX_CALL FT_Close(d2xx::Handle handle) {
    // The watching thread keeps using the handle, so it must have ended before the handle is
    // closed.
    StopNotice(ToBench(handle));
    const BridgeStatus status = Bench()->Bridge().Close(ToBench(handle));
    std::string error;
    // A failed save is reported on stderr only; the caller gets the status of the close itself.
    if (!Bench()->AfterJob(&error)) {
        std::fprintf(stderr, "FTD2XX test double: %s\n", error.c_str());
    }
    return ToLibrary(status);
}

d2xx::Status KORVALIN_D2XX_CALL FT_Purge(d2xx::Handle handle, d2xx::Dword mask) {
    return ToLibrary(Bench()->Bridge().Purge(ToBench(handle), (mask & d2xx::kPurgeReceive) != 0,
                                             (mask & d2xx::kPurgeTransmit) != 0));
}

d2xx::Status KORVALIN_D2XX_CALL FT_Write(d2xx::Handle handle, void* buffer, d2xx::Dword length,
                                         d2xx::Dword* written) {
    // Starts at 0 and is copied out whatever the status, so the caller never reads an unset count.
    // The local also lets the bridge's uint32_t and the library's Dword be different types.
    uint32_t done = 0;
    const BridgeStatus status = Bench()->Bridge().Write(
        ToBench(handle), static_cast<const uint8_t*>(buffer), length, &done);
    *written = done;
    return ToLibrary(status);
}

d2xx::Status KORVALIN_D2XX_CALL FT_GetStatus(d2xx::Handle handle, d2xx::Dword* receiveQueued,
                                             d2xx::Dword* transmitQueued,
                                             d2xx::Dword* eventStatus) {
    // Only the receive queue comes from the bench; the transmit queue and the event status are
    // always reported as 0.
    uint32_t queued = 0;
    const BridgeStatus status = Bench()->Bridge().QueueStatus(ToBench(handle), &queued);
    *receiveQueued = queued;
    *transmitQueued = 0;
    *eventStatus = 0;
    return ToLibrary(status);
}

d2xx::Status KORVALIN_D2XX_CALL FT_Read(d2xx::Handle handle, void* buffer, d2xx::Dword length,
                                        d2xx::Dword* read) {
    uint32_t done = 0;
    const BridgeStatus status =
        Bench()->Bridge().Read(ToBench(handle), static_cast<uint8_t*>(buffer), length, &done);
    *read = done;
    return ToLibrary(status);
}

d2xx::Status KORVALIN_D2XX_CALL FT_GetDeviceInfo(d2xx::Handle handle, unsigned long* type,
                                                 d2xx::Dword* id, char* serial, char* description,
                                                 void* /*reserved*/) {
    std::string serialText;
    std::string descriptionText;
    const BridgeStatus status =
        Bench()->Bridge().DeviceInfo(ToBench(handle), &serialText, &descriptionText);
    // The outputs are filled on success only. The caller's buffers must hold kSerialTextSize and
    // kDescriptionTextSize bytes, since no lengths are passed.
    if (status == BridgeStatus::Ok) {
        *type = 0;
        *id = 0;
        CopyText(serialText, serial, d2xx::kSerialTextSize);
        CopyText(descriptionText, description, d2xx::kDescriptionTextSize);
    }
    return ToLibrary(status);
}

d2xx::Status KORVALIN_D2XX_CALL FT_SetEventNotification(d2xx::Handle handle, d2xx::Dword mask,
                                                        void* event) {
    // The mask is compared as a whole, not bit by bit: received-character combined with another
    // event is refused too.
    if (mask != d2xx::kEventReceivedCharacter || event == nullptr) {
        return ToLibrary(BridgeStatus::InvalidParameter);
    }
    // The previous notice goes first, so that two threads never watch one handle. The caller's
    // event must stay valid until the notice ends, through another call here, a reset or a close,
    // because the thread may set it until then.
    StopNotice(ToBench(handle));
    auto notice = korvalin::test::ArrivalNotice::Start(Bench()->Bridge(), ToBench(handle), event);
    // Start returns null on Linux, so there the call ends here and nothing enters the map.
    if (!notice) {
        return 17;  // not supported
    }
    const std::lock_guard lock(noticesMutex);
    notices[ToBench(handle)] = std::move(notice);
    return d2xx::kOk;
}

d2xx::Status KORVALIN_D2XX_CALL FT_CreateDeviceInfoList(d2xx::Dword* count) {
    korvalin::IBridgeBackend* bench = Bench();
    if (bench == nullptr || count == nullptr) {
        return bench == nullptr ? kOtherError : ToLibrary(BridgeStatus::InvalidParameter);
    }
    // Only counts the devices. No list is stored, so FT_GetDeviceInfoDetail asks the bench again
    // for each index.
    uint32_t listed = 0;
    const BridgeStatus status = bench->Bridge().ListCount(&listed);
    *count = listed;
    return ToLibrary(status);
}

// The location id is the bench port read as a number (decimal or 0x hexadecimal); a port that is
// no number gives 0, as the library gives for a device whose location it does not know.
d2xx::Status KORVALIN_D2XX_CALL FT_GetDeviceInfoDetail(d2xx::Dword index, d2xx::Dword* flags,
                                                       d2xx::Dword* type, d2xx::Dword* id,
                                                       d2xx::Dword* locationId, void* serial,
                                                       void* description, d2xx::Handle* handle) {
    korvalin::IBridgeBackend* bench = Bench();
    if (bench == nullptr) {
        return kOtherError;
    }
    std::string serialText;
    std::string descriptionText;
    // Both texts are fetched before any output is written, so an index the bench rejects returns
    // its status and leaves the caller's variables alone.
    BridgeStatus status = bench->Bridge().ListSerial(index, &serialText);
    if (status == BridgeStatus::Ok) {
        status = bench->Bridge().ListDescription(index, &descriptionText);
    }
    if (status != BridgeStatus::Ok) {
        return ToLibrary(status);
    }
    const std::string port = bench->Bridge().ListSlot(index);
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix: "0x21" gives 33 and "12" gives 12. For "1-1.4" the
    // parse stops at the dash with the value 1, and since end is not at the terminating zero the
    // location becomes 0.
    const unsigned long number = std::strtoul(port.c_str(), &end, 0);
    *flags = 0;
    *type = 0;
    *id = 0;
    *locationId = !port.empty() && *end == '\0' ? static_cast<d2xx::Dword>(number) : 0;
    CopyText(serialText, static_cast<char*>(serial), d2xx::kSerialTextSize);
    CopyText(descriptionText, static_cast<char*>(description), d2xx::kDescriptionTextSize);
    *handle = nullptr;
    return d2xx::kOk;
}

}  // extern "C"
