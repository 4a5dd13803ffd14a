// Writes a deterministic stand-in payload for the demo image: SIZE pseudo-random bytes to FILE.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_payload SIZE FILE\n");
        return 2;
    }
    const auto size = static_cast<size_t>(std::strtoul(argv[1], nullptr, 10));
    std::vector<char> bytes(size);
    uint32_t state = 0x4B4F5256u;  // fixed seed: the same bytes on every build
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFFu);
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "demo_payload: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
