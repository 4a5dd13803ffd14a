// Boot-loader replies as tests build them by hand: a header, written as the test states it, then a
// payload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/packet.h"

namespace korvalin::test {

// The header exactly as given (a Size or HeaderSize that does not match the bytes is kept, so that
// a test can see such a reply refused), followed by payload.
inline std::vector<uint8_t> ReplyBytes(const PacketHeader& header,
                                       const std::vector<uint8_t>& payload = {}) {
    std::vector<uint8_t> reply(kPacketHeaderSize);
    EncodeHeader(header, reply.data());
    reply.insert(reply.end(), payload.begin(), payload.end());
    return reply;
}

// A reply whose header states status, sector kQuerySector and a Size (the real one unless
// statedSize is given), followed by payload.
inline std::vector<uint8_t> Reply(uint16_t status, const std::vector<uint8_t>& payload = {},
                                  int statedSize = -1) {
    const size_t size =
        statedSize >= 0 ? static_cast<size_t>(statedSize) : kPacketHeaderSize + payload.size();
    return ReplyBytes({static_cast<uint16_t>(size), kPacketHeaderSize, status, kQuerySector, 0, 0},
                      payload);
}

// A version label as the boot loader sends it: zero-terminated text after the header.
inline std::vector<uint8_t> LabelReply(const std::string& label) {
    std::vector<uint8_t> payload(label.begin(), label.end());
    payload.push_back(0);
    return Reply(stOk, payload);
}

}  // namespace korvalin::test
