// Drives a running korvalin-station.exe from outside, as the operator sees it, through its own
// controls: finds its window, waits until every device has been written and the counters say so,
// reads each tile (state, device line, bar, Stop), presses "write all present" and waits for the
// second round, then closes the window as its close button does.
//   station_ui_check.exe DEVICES
// With --rewrite one of the devices fails its first job: the check sees the window's title name
// the station, the failed tile and the counters say so, presses "write again" (by its caption
// from the catalogue) and sees the device written and the counters count it.
//   station_ui_check.exe --rewrite DEVICES STATION_NAME
// Exit code 0 when everything was seen; otherwise 1, with what was seen on stderr.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "station_view/tile_words.h"
#include "tests/win32/ui_check_support.h"
#include "text/render.h"
#include "win32/station/station_ids.h"
#include "win32/wide_text.h"

namespace {

using namespace korvalin;
using namespace korvalin::win32;
using namespace korvalin::test;

int BarPosition(HWND tile) {
    DWORD_PTR position = 0;
    ::SendMessageTimeoutW(::GetDlgItem(tile, kIdTileBar), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG,
                          kReplyMs, &position);
    return static_cast<int>(position);
}

std::vector<HWND> TilesOf(HWND station) {
    std::vector<HWND> tiles;
    for (int id = kIdFirstTile;; ++id) {
        const HWND tile = ::GetDlgItem(station, id);
        if (tile == nullptr) {
            return tiles;
        }
        tiles.push_back(tile);
    }
}

// The counters within the first minutes (no hourly rate yet).
std::string Counters(int written, int failed, int jobs, const char* firstPass, const char* yield) {
    return OperatorText(TextId::StationCounters, {std::to_string(written), std::to_string(failed),
                                                  std::to_string(jobs), firstPass, yield, "—"});
}

// After rounds of every device written at its first job.
std::string CountersAfter(int devices, int rounds) {
    return Counters(devices, 0, devices * rounds, "100.0 %", "100.0 %");
}

bool AllWritten(HWND station, int devices, int rounds) {
    return TextOf(station, kIdCounters) == CountersAfter(devices, rounds);
}

// A percent as the counters show it: one decimal.
std::string Percent(int part, int whole) {
    char text[16] = {};
    std::snprintf(text, sizeof(text), "%.1f %%", 100.0 * part / whole);
    return text;
}

void CheckTiles(Check& check, HWND station, int devices) {
    const std::vector<HWND> tiles = TilesOf(station);
    check.That(static_cast<int>(tiles.size()) == devices,
               std::to_string(tiles.size()) + " tiles for " + std::to_string(devices) + " devices");
    const std::string written = PhaseWord(TilePhase::Written, 100);
    RECT client{};
    ::GetClientRect(station, &client);
    for (HWND tile : tiles) {
        const std::string name = TextOf(tile, kIdTileName);
        check.That(TextOf(tile, kIdTileState) == written,
                   name + " says \"" + TextOf(tile, kIdTileState) + "\"");
        check.That(TextOf(tile, kIdTileInfo).find("TAVI-2.18") != std::string::npos,
                   name + " shows its device: " + TextOf(tile, kIdTileInfo));
        check.That(BarPosition(tile) == 100, name + " bar at " + std::to_string(BarPosition(tile)));
        check.That(!::IsWindowEnabled(::GetDlgItem(tile, kIdTileStop)), name + " Stop disabled");
        RECT place{};
        ::GetWindowRect(tile, &place);
        ::MapWindowPoints(HWND_DESKTOP, station, reinterpret_cast<POINT*>(&place), 2);
        check.That(place.left >= 0 && place.right <= client.right && place.top >= 0 &&
                       place.bottom <= client.bottom,
                   name + " inside the window");
    }
}

HWND FindStation() {
    HWND station = nullptr;
    WaitFor([&] {
        station = ::FindWindowW(kStationClass, nullptr);
        return station != nullptr;
    });
    if (station == nullptr) {
        std::fprintf(stderr, "NOT SEEN: the station window\n");
    }
    return station;
}

// The tiles whose state reads the words.
std::vector<HWND> TilesSaying(HWND station, const std::string& words) {
    std::vector<HWND> saying;
    for (HWND tile : TilesOf(station)) {
        if (TextOf(tile, kIdTileState) == words) {
            saying.push_back(tile);
        }
    }
    return saying;
}

// One device failed its first job; "write again" writes it, and only it.
int RunRewrite(int devices, const std::string& stationName) {
    Check check;
    const HWND station = FindStation();
    if (station == nullptr) {
        return 1;
    }
    const std::string title = OperatorText(TextId::StationWindowTitle, {stationName});
    check.That(TextOf(station) == title, "the title: " + TextOf(station));
    const std::string firstPass = Percent(devices - 1, devices);
    const std::string failedOnce =
        Counters(devices - 1, 1, devices, firstPass.c_str(), firstPass.c_str());
    WaitFor([&] { return TextOf(station, kIdCounters) == failedOnce; });
    check.That(TextOf(station, kIdCounters) == failedOnce,
               "counters with one failed: " + TextOf(station, kIdCounters));
    const std::vector<HWND> failed = TilesSaying(station, PhaseWord(TilePhase::Failed, 0));
    check.That(failed.size() == 1, std::to_string(failed.size()) + " tile failed");
    const std::string written = PhaseWord(TilePhase::Written, 100);
    check.That(static_cast<int>(TilesSaying(station, written).size()) == devices - 1,
               "the others written");

    const HWND again = ::GetDlgItem(station, kIdWriteAgain);
    const std::string caption = OperatorText(TextId::StationWriteAgain) + " (F6)";
    check.That(TextOf(again) == caption, "the button: " + TextOf(again));
    WaitFor([&] { return ::IsWindowEnabled(again) != FALSE; });
    check.That(::IsWindowEnabled(again) != FALSE, "\"" + caption + "\" enabled");
    ::PostMessageW(again, BM_CLICK, 0, 0);
    const std::string rewritten = Counters(devices, 0, devices + 1, firstPass.c_str(), "100.0 %");
    WaitFor([&] { return TextOf(station, kIdCounters) == rewritten; });
    check.That(TextOf(station, kIdCounters) == rewritten,
               "after writing it again: " + TextOf(station, kIdCounters));
    if (failed.size() == 1) {
        check.That(TextOf(failed.front(), kIdTileState) == written,
                   TextOf(failed.front(), kIdTileName) + " says \"" +
                       TextOf(failed.front(), kIdTileState) + "\"");
    }
    CheckTiles(check, station, devices);
    check.That(::IsWindowEnabled(again) == FALSE, "\"" + caption + "\" disabled: none left");
    ::PostMessageW(station, WM_CLOSE, 0, 0);
    return check.Failed() ? 1 : 0;
}

int Run(int devices) {
    Check check;
    const HWND station = FindStation();
    if (station == nullptr) {
        return 1;
    }
    const std::string history =
        OperatorText(TextId::HistoryOff, {OperatorText(TextId::HistoryNotBuilt)});
    // Read once the window answers: a window busy starting (a fresh Wine session under load) does
    // not answer within the reply time at first.
    std::string runLine;
    WaitFor([&] {
        runLine = TextOf(station, kIdRunMessage);
        return runLine == history;
    });
    check.That(runLine == history, "the history note: " + history + " (the line: " + runLine + ")");
    WaitFor([&] { return AllWritten(station, devices, 1); });
    check.That(AllWritten(station, devices, 1), "counters: " + TextOf(station, kIdCounters));
    CheckTiles(check, station, devices);
    // The operator writes every attached device again.
    const HWND writeAll = ::GetDlgItem(station, kIdWriteAll);
    check.That(::IsWindowEnabled(writeAll) != FALSE, "\"" + TextOf(writeAll) + "\" enabled");
    ::PostMessageW(writeAll, BM_CLICK, 0, 0);
    WaitFor([&] { return AllWritten(station, devices, 2); });
    check.That(AllWritten(station, devices, 2),
               "after the second round: " + TextOf(station, kIdCounters));
    CheckTiles(check, station, devices);
    ::PostMessageW(station, WM_CLOSE, 0, 0);
    return check.Failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    SetOperatorLanguage(ChooseLanguage(LanguageSettingsFromEnvironment()).Chosen);
    const bool rewrite = argc == 4 && std::string(argv[1]) == "--rewrite";
    const int devices = argc == 2 ? std::atoi(argv[1]) : rewrite ? std::atoi(argv[2]) : 0;
    if (devices <= 0 || (rewrite && devices < 2)) {
        std::fprintf(stderr,
                     "usage: station_ui_check.exe DEVICES\n"
                     "       station_ui_check.exe --rewrite DEVICES STATION_NAME\n");
        return 2;
    }
    return rewrite ? RunRewrite(devices, argv[3]) : Run(devices);
}
