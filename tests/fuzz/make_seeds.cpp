// Writes the fuzzer's starting corpus: small containers of each shape, valid and not.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/container.h"
#include "image/container_builder.h"
#include "image/little_endian.h"

namespace {

using namespace korvalin;

// Each byte follows from its index alone, modulo 256, so every run writes identical seeds: 11, 48,
// 85, and at index 7 the sum 270 wraps to 14.
std::vector<uint8_t> Payload(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    return bytes;
}

std::vector<uint8_t> Build(std::string_view label, std::optional<std::string_view> date,
                           size_t payloadSize) {
    return BuildContainer(label, date, Payload(payloadSize)).Bytes;
}

// A file that cannot be opened leaves the stream failed and the write does nothing, so the one
// state returned covers both kinds of failure.
bool Save(const std::filesystem::path& dir, const std::string& name,
          const std::vector<uint8_t>& bytes) {
    std::ofstream file(dir / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: container_fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);

    std::vector<uint8_t> datePastEnd = Build("ZELT-9.13", "d", 2);
    // The nine-character label puts the date's length at offset 17. Behind that field stand "d"
    // and two payload bytes, three in all, so a length of 4 points one byte past the end. Sealing
    // has to come after the patch, which changes bytes already sealed.
    WriteU16Le(datePastEnd.data() + 17, 4);
    SealContainer(datePastEnd);

    // The label with a zero inside needs its explicit length of 11, since a view made from the
    // bare literal would stop after nine characters. The last seed is plain text because the fuzz
    // target also hands its whole input to the label parser.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"dated", Build("TAVI-2.19", "09.10.2012 18:02:35", 64)},
        {"suffix_no_date", Build("ZELT-9.13as", std::nullopt, 16)},
        {"header_only_empty_date", Build("MUVO-1.5", "", 0)},
        {"unknown", Build("Unknown", std::nullopt, 3)},
        {"zero_in_label", Build(std::string_view("KESP-3.04\0x", 11), "12\0", 5)},
        {"bad_label", Build("ZELT-9", "d", 8)},
        {"date_past_end", datePastEnd},
        {"label_only", {'Z', 'E', 'L', 'T', '-', ' ', '9', '.', '1', '3', 'b'}},
    };
    for (const auto& [name, bytes] : seeds) {
        if (!Save(dir, name, bytes)) {
            std::fprintf(stderr, "container_fuzz_seeds: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
