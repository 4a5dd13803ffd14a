// The D2XX backend through the project's test double of the vendor library, loaded by path as the
// real library is loaded by name: loading failures name what is missing, the bench's devices are
// listed and identified through the library's calls, and an open that fails says why.
#include "backend/d2xx_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "image/version.h"
#include "link/clock.h"
#include "station/discovery.h"
#include "station/identification.h"
#include "tests/station/recording_report.h"
#include "text/language.h"
#include "text/render.h"

namespace korvalin {
namespace {

// Returns null after recording the load error. A function with a return value cannot use ASSERT,
// so each caller checks the pointer itself before using it.
std::unique_ptr<D2xxBackend> LoadDouble() {
    std::string error;
    auto backend = D2xxBackend::Load(KORVALIN_D2XX_DOUBLE, &error);
    EXPECT_NE(backend, nullptr) << error;
    return backend;
}

struct LoadFailure {
    // The path handed to Load.
    std::string Library;
    std::vector<std::string> Named;  // texts the message must hold
};

class D2xxLoadFailure : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(D2xxLoadFailure, NamesTheLibraryAndWhatIsMissing) {
    // The message follows the operator's language, so it is fixed before Load runs; the texts
    // searched for are English.
    const ScopedOperatorLanguage english(Language::English);
    std::string error;
    EXPECT_EQ(D2xxBackend::Load(GetParam().Library, &error), nullptr);
    for (const std::string& text : GetParam().Named) {
        EXPECT_NE(error.find(text), std::string::npos) << error;
    }
}

// Two separate ways to fail: a path in a folder that does not exist, so nothing can be loaded, and
// a library that is found but lacks FT_Open. The second expects only the file name, because the
// folder depends on the build.
INSTANTIATE_TEST_SUITE_P(
    Libraries, D2xxLoadFailure,
    ::testing::Values(LoadFailure{(std::filesystem::path(::testing::TempDir()) / "no-such" /
                                   "FTD2XX-absent.DLL")
                                      .string(),
                                  {"cannot load", "FTD2XX-absent.DLL"}},
                      LoadFailure{KORVALIN_D2XX_PARTIAL,
                                  {std::filesystem::path(KORVALIN_D2XX_PARTIAL).filename().string(),
                                   "has no FT_Open"}}));

TEST(D2xxLoadFailure, SpeaksTheOperatorsLanguage) {
    const ScopedOperatorLanguage russian(Language::Russian);
    std::string error;
    EXPECT_EQ(D2xxBackend::Load("FTD2XX-absent.DLL", &error), nullptr);
    // rfind with position 0 can match only at the very start, so this is a "begins with" test. The
    // message is checked up to the opening bracket, and the reason after it is left open.
    EXPECT_EQ(error.rfind("Не удалось загрузить библиотеку моста FTD2XX-absent.DLL (", 0), 0u)
        << error;
}

// The mapping cannot be a plain cast or a single range: 4 stays IoError, 5 becomes OtherError, and
// 6 is kept again as InvalidParameter.
TEST(D2xxBridge, KeepsTheStatusesItSharesWithTheLibraryAndCallsTheRestOtherError) {
    const std::pair<d2xx::Status, BridgeStatus> cases[] = {
        {0, BridgeStatus::Ok},
        {1, BridgeStatus::InvalidHandle},
        {2, BridgeStatus::DeviceNotFound},
        {3, BridgeStatus::DeviceNotOpened},
        {4, BridgeStatus::IoError},
        {5, BridgeStatus::OtherError},  // insufficient resources: not one of ours
        {6, BridgeStatus::InvalidParameter},
        {17, BridgeStatus::OtherError},
        {18, BridgeStatus::OtherError},
    };
    for (const auto& [library, bridge] : cases) {
        EXPECT_EQ(ToBridgeStatus(library), bridge) << library;
    }
}

TEST(D2xxBackend, ListsTheBenchInOrderThroughTheLibrary) {
    const auto backend = LoadDouble();
    ASSERT_NE(backend, nullptr);
    IBridge& bridge = backend->Bridge();
    uint32_t count = 0;
    ASSERT_EQ(bridge.ListCount(&count), BridgeStatus::Ok);
    // Fatal because the loop indexes the three-entry table below by this count; a larger count
    // would read past its end.
    ASSERT_EQ(count, 3u);
    const std::pair<const char*, const char*> listed[] = {
        {"Velmorant", "00123"}, {"Velmorant", "00456"}, {"Someone else", "00789"}};
    for (uint32_t index = 0; index < count; ++index) {
        std::string description;
        std::string serial;
        EXPECT_EQ(bridge.ListDescription(index, &description), BridgeStatus::Ok);
        EXPECT_EQ(bridge.ListSerial(index, &serial), BridgeStatus::Ok);
        EXPECT_EQ(description, listed[index].first) << index;
        EXPECT_EQ(serial, listed[index].second) << index;
    }
    std::string text;
    // Valid indexes run from 0 to count - 1, so count itself, here 3, is the first one that must
    // be refused.
    EXPECT_NE(bridge.ListSerial(count, &text), BridgeStatus::Ok);
}

// The slot is the library's location id in hexadecimal; none for a device the library has no
// location for, nor past the end of the list.
TEST(D2xxBackend, ListsEachDevicesLocationIdAsItsSlot) {
    const auto backend = LoadDouble();
    ASSERT_NE(backend, nullptr);
    IBridge& bridge = backend->Bridge();
    // Index 2 is the listed device without a location, and index 3 is one past the end of the
    // three-device list. Both give the same answer.
    const char* const slots[] = {"0x2141", "0x2142", "", ""};
    for (uint32_t index = 0; index < std::size(slots); ++index) {
        EXPECT_EQ(bridge.ListSlot(index), slots[index]) << index;
    }
}

// The digits are upper case and not padded, and all 32 bits are kept: 1 gives 0x1, not 0x00000001,
// and 0xFFFFFFFF does not turn negative.
TEST(D2xxBridge, WritesALocationIdInHexadecimal) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x2141, "0x2141"}, {1, "0x1"}, {0xABCDEF12, "0xABCDEF12"}, {0xFFFFFFFF, "0xFFFFFFFF"}};
    for (const auto& [id, text] : cases) {
        EXPECT_EQ(LocationIdText(id), text);
    }
}

TEST(D2xxBackend, IdentifiesEachMatchingDeviceThroughTheLibrary) {
    const auto backend = LoadDouble();
    ASSERT_NE(backend, nullptr);
    // Serial and expected firmware number. The two differ, so an answer taken from the wrong
    // device would show.
    const std::pair<const char*, uint16_t> devices[] = {{"00123", 218}, {"00456", 220}};
    // The bench lists three devices, but the third has another description and must be filtered
    // out.
    ASSERT_EQ(ListMatchingDevices(backend->Bridge(), "Velmorant").size(), 2u);
    for (const auto& [serial, firmware] : devices) {
        // Each device gets its own link, selected by serial rather than by list index.
        DeviceLink link(backend->Bridge(), RealClock());
        link.SelectDevice(serial);
        test::RecordingReport report;
        TFirmwareVersion device;
        TFirmwareVersion loader;
        QueryDeviceInfo(link, report, device, loader);
        EXPECT_EQ(device.Number, firmware) << serial;
        EXPECT_EQ(loader.Family, "TAVI") << serial;
        // The query has to leave the link closed. An open device refuses a second opener, as the
        // next test shows.
        EXPECT_FALSE(link.IsOpen());
    }
}

TEST(D2xxBackend, TheOpenDeviceDescribesItselfAndAFailedOpenSaysWhy) {
    const auto backend = LoadDouble();
    ASSERT_NE(backend, nullptr);
    IBridge& bridge = backend->Bridge();
    BridgeHandle handle = kNoBridgeHandle;
    ASSERT_EQ(bridge.Open(1, &handle), BridgeStatus::Ok);
    std::string serial;
    std::string description;
    EXPECT_EQ(bridge.DeviceInfo(handle, &serial, &description), BridgeStatus::Ok);
    EXPECT_EQ(serial, "00456");
    EXPECT_EQ(description, "Velmorant");
    // Starts at a value the queue should not report, so the 0 below must have been written by the
    // call.
    uint32_t queued = 99;
    EXPECT_EQ(bridge.QueueStatus(handle, &queued), BridgeStatus::Ok);
    EXPECT_EQ(queued, 0u);
    // The open succeeded, so there is no reason to hand out.
    EXPECT_EQ(bridge.TakeOpenError(), "");
    // A second opener is refused as the driver refuses it, and told the likely reason.
    BridgeHandle second = kNoBridgeHandle;
    // The first handle is still open here, and that is what makes this open fail. Closing it
    // earlier would break the case.
    EXPECT_EQ(bridge.Open(1, &second), BridgeStatus::DeviceNotOpened);
    EXPECT_EQ(bridge.TakeOpenError(), OperatorText(TextId::D2xxDeviceNotOpened));
    EXPECT_EQ(bridge.Close(handle), BridgeStatus::Ok);

    BridgeHandle none = kNoBridgeHandle;
    // Index 7 lies beyond the three devices. This failure has its own status, and its text names
    // the library call instead of giving the likely reason used above.
    EXPECT_EQ(bridge.Open(7, &none), BridgeStatus::DeviceNotFound);
    EXPECT_EQ(none, kNoBridgeHandle);
    EXPECT_NE(bridge.TakeOpenError().find("FT_Open"), std::string::npos);
    EXPECT_EQ(bridge.TakeOpenError(), "");  // taken once
}

}  // namespace
}  // namespace korvalin
