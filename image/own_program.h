// The running program's own file, opened for reading, and the marker that every program able to
// carry a bound image holds, by which the image tool tells our programs from others.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvalin {

// The marker's text. Only programs that look for a bound image hold it verbatim (own_program.cpp
// keeps it in the program); the image tool keeps it complemented (ProgramMarkerComplement), so
// that the tool itself is not taken for such a program.
inline constexpr std::string_view kProgramMarkerText = "korvalin:carries-bound-image:1";

// The marker with every bit flipped, for searching without holding the marker itself.
template <size_t N>
struct MarkerComplement {
    char Bytes[N];
};
consteval MarkerComplement<kProgramMarkerText.size()> ProgramMarkerComplement() {
    MarkerComplement<kProgramMarkerText.size()> flipped{};
    for (size_t i = 0; i < kProgramMarkerText.size(); ++i) {
        flipped.Bytes[i] = static_cast<char>(~kProgramMarkerText[i]);
    }
    return flipped;
}

struct OwnProgramFile {
    int Fd = -1;  // -1 when the program's file cannot be opened
    uint64_t Size = 0;
};

// Opens the running program's file; the caller closes Fd.
OwnProgramFile OpenOwnProgram();

// Refers to the marker so that the linker keeps it in every program that looks for a bound image.
std::string_view ProgramMarker();

}  // namespace korvalin
