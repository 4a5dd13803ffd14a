// The station window's buttons as an operator screen draws them: calm grey, and a thick frame in
// the tiles' focus colour on the one the keyboard is on, to be seen from across the bench (the
// style's own focus line is one pixel). The frame takes the padding's room: a button keeps its
// size.
#pragma once

namespace korvalin {

constexpr const char* kButtonLook =
    "QPushButton { border: 2px solid #9a9a9a; border-radius: 4px; padding: 5px 12px;"
    "  background: #f4f4f4; color: #202020; }"
    "QPushButton:hover { background: #e8eef8; }"
    "QPushButton:pressed { background: #d4def0; }"
    "QPushButton:disabled { color: #a0a0a0; border-color: #d0d0d0; }"
    "QPushButton:focus { border: 4px solid #1e64c8; padding: 3px 10px; }";

}  // namespace korvalin
