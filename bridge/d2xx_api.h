// The calls of the bridge vendor's D2XX library that the tool makes, declared in our own words
// from their documented signatures, with the constants they take. The library itself is loaded at
// run time (d2xx_library.h); no vendor header is used.
#pragma once

#include <cstddef>
#include <cstdint>

// The library's calling convention: WINAPI (__stdcall) on 32-bit Windows; one convention on
// x86-64 and on Linux, where this is empty.
#if defined(_WIN32) && !defined(_WIN64)
#define KORVALIN_D2XX_CALL __stdcall
#else
#define KORVALIN_D2XX_CALL
#endif

namespace korvalin::d2xx {

using Handle = void*;          // an open device (FT_HANDLE)
using Status = unsigned long;  // the result of every call (FT_STATUS, a ULONG); 0 is success
using Dword = uint32_t;        // DWORD: 32 bits on Windows and in the vendor's Linux library

inline constexpr Status kOk = 0;

// FT_ListDevices flags.
inline constexpr Dword kListNumberOnly = 0x80000000;
inline constexpr Dword kListByIndex = 0x40000000;
inline constexpr Dword kOpenBySerialNumber = 0x00000001;
inline constexpr Dword kOpenByDescription = 0x00000002;
// FT_Purge mask.
inline constexpr Dword kPurgeReceive = 1;
inline constexpr Dword kPurgeTransmit = 2;
// FT_SetEventNotification mask: a character was received.
inline constexpr Dword kEventReceivedCharacter = 1;
// Buffers for the texts the library fills in (zero-terminated).
inline constexpr std::size_t kListedTextSize = 64;
inline constexpr std::size_t kSerialTextSize = 16;
inline constexpr std::size_t kDescriptionTextSize = 64;

extern "C" {
// FT_ListDevices(arg1, arg2, flags): with kListNumberOnly arg1 points at the count; with
// kListByIndex arg1 is the index itself and arg2 the text buffer.
using ListDevicesCall = Status KORVALIN_D2XX_CALL(void* arg1, void* arg2, Dword flags);
using OpenCall = Status KORVALIN_D2XX_CALL(int deviceNumber, Handle* handle);
using SetTimeoutsCall = Status KORVALIN_D2XX_CALL(Handle handle, Dword readMs, Dword writeMs);
using SetLatencyTimerCall = Status KORVALIN_D2XX_CALL(Handle handle, unsigned char ms);
// FT_ResetDevice and FT_Close.
using HandleCall = Status KORVALIN_D2XX_CALL(Handle handle);
using PurgeCall = Status KORVALIN_D2XX_CALL(Handle handle, Dword mask);
using WriteCall = Status KORVALIN_D2XX_CALL(Handle handle, void* buffer, Dword length,
                                            Dword* written);
using GetStatusCall = Status KORVALIN_D2XX_CALL(Handle handle, Dword* receiveQueued,
                                                Dword* transmitQueued, Dword* eventStatus);
using ReadCall = Status KORVALIN_D2XX_CALL(Handle handle, void* buffer, Dword length, Dword* read);
// FT_GetDeviceInfo(handle, type, id, serial[16], description[64], reserved).
using GetDeviceInfoCall = Status KORVALIN_D2XX_CALL(Handle handle, unsigned long* type, Dword* id,
                                                    char* serial, char* description,
                                                    void* reserved);
// FT_SetEventNotification(handle, mask, event): on Windows the event is a HANDLE from CreateEvent.
using SetEventNotificationCall = Status KORVALIN_D2XX_CALL(Handle handle, Dword mask, void* event);
// FT_CreateDeviceInfoList(count): builds the library's list of devices and counts them.
using CreateDeviceInfoListCall = Status KORVALIN_D2XX_CALL(Dword* count);
// FT_GetDeviceInfoDetail(index, flags, type, id, locationId, serial[16], description[64], handle):
// one entry of the list the last FT_CreateDeviceInfoList built.
using GetDeviceInfoDetailCall = Status KORVALIN_D2XX_CALL(Dword index, Dword* flags, Dword* type,
                                                          Dword* id, Dword* locationId,
                                                          void* serial, void* description,
                                                          Handle* handle);
}

// The calls, looked up in the loaded library.
struct Api {
    ListDevicesCall* ListDevices = nullptr;
    OpenCall* Open = nullptr;
    SetTimeoutsCall* SetTimeouts = nullptr;
    SetLatencyTimerCall* SetLatencyTimer = nullptr;
    HandleCall* ResetDevice = nullptr;
    HandleCall* Close = nullptr;
    PurgeCall* Purge = nullptr;
    WriteCall* Write = nullptr;
    GetStatusCall* GetStatus = nullptr;
    ReadCall* Read = nullptr;
    GetDeviceInfoCall* GetDeviceInfo = nullptr;
    SetEventNotificationCall* SetEventNotification = nullptr;
    // Only for the devices' location ids: null when the library lacks them, which then leaves
    // every slot unknown rather than refusing the library.
    CreateDeviceInfoListCall* CreateDeviceInfoList = nullptr;
    GetDeviceInfoDetailCall* GetDeviceInfoDetail = nullptr;
};

}  // namespace korvalin::d2xx
