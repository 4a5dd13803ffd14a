// The station window's class names and control ids: one list for the window and for the programs
// that drive it from outside (the UI check under Wine).
#pragma once

namespace korvalin::win32 {

inline constexpr const wchar_t* kStationClass = L"KorvalinStation";
inline constexpr const wchar_t* kTileClass = L"KorvalinStationTile";

// The header.
enum StationControl : int {
    kIdImageLine = 100,
    kIdImageRefusal,
    kIdChooseImage,
    kIdArmedState,
    kIdArm,
    kIdWriteAll,
    kIdWriteAgain,
    kIdCounters,
    kIdRunMessage,
};

// A tile's parts; each tile's window id is kIdFirstTile + its index.
enum TileControl : int {
    kIdTileName = 200,
    kIdTileState,
    kIdTileDetail,
    kIdTileInfo,
    kIdTileTime,
    kIdTileBar,
    kIdTilePrevious,
    kIdTileStop,
};

inline constexpr int kIdFirstTile = 1000;

}  // namespace korvalin::win32
