// Containers for the tests: valid ones from the builder, and ways to spoil them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "image/container_builder.h"
#include "image/little_endian.h"

namespace korvalin::test {

// A deterministic payload of `size` bytes.
inline std::vector<uint8_t> SamplePayload(size_t size) {
    std::vector<uint8_t> payload(size);
    uint32_t state = 0x2545F491u;
    for (uint8_t& byte : payload) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return payload;
}

// A valid container; the test fails loudly through an empty result if the builder refuses.
inline std::vector<uint8_t> Container(std::string_view label, std::optional<std::string_view> date,
                                      size_t payloadSize) {
    return BuildContainer(label, date, SamplePayload(payloadSize)).Bytes;
}

// Like the firmware shipped inside the program: TAVI-2.19, dated, 239202 bytes in all.
inline std::vector<uint8_t> EmbeddedLikeContainer() {
    return Container("TAVI-2.19", "09.10.2012 18:02:35", 239164);
}

inline void SetU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    WriteU16Le(bytes.data() + offset, value);
}

inline void SetLengthWord(std::vector<uint8_t>& bytes, uint32_t value) {
    WriteU32Le(bytes.data(), value);
}

}  // namespace korvalin::test
