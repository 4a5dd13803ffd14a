// The service exchange and the caption it gives.
#include "station/service_query.h"

#include <gtest/gtest.h>

#include "link/packet.h"
#include "tests/link/case_name.h"
#include "tests/link/fake_bridge.h"
#include "tests/support/boot_loader_reply.h"
#include "tests/support/virtual_clock.h"

namespace korvalin::test {
namespace {

// A bare header stating these fields.
Bytes ServiceReply(uint16_t size, uint16_t headerSize, uint16_t status, uint16_t checksum = 0) {
    // The size is only stated, never applied: the result stays a bare header whatever size says. A
    // case that needs payload bytes has to append them itself, and payload_cut_short relies on
    // getting none.
    return ReplyBytes({size, headerSize, status, kQuerySector, 0, checksum});
}

// The request on the wire: 30 bytes, payload 0x15 then 15 zeros.
Bytes ServiceRequest() {
    // Fifteen bytes are listed: a 14-byte header and the first payload byte. The leading 0x1E is
    // the full 30 bytes, low byte first, and 0x82 equals the sum of the others: 30 + 14 + 55 + 10
    // + 21 = 130.
    Bytes request = {0x1E, 0x00, 0x0E, 0x00, 0x37, 0x00, 0x0A, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x82, 0x00, 0x15};
    request.resize(30, 0);
    return request;
}

// An empty reply means the bridge answers nothing; an empty caption means none is given at all,
// which is not the same as "Fail". The statuses come last so that most cases can leave them at Ok.
struct ServiceCase {
    const char* name;
    std::optional<Bytes> reply;
    std::optional<std::string> caption;
    BridgeStatus openStatus = BridgeStatus::Ok;
    BridgeStatus writeStatus = BridgeStatus::Ok;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ServiceCase; a failure then shows the case's name.
void PrintTo(const ServiceCase& c, std::ostream* out) {
    *out << c.name;
}

class ServiceExchange : public testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceExchange, GivesTheCaption) {
    const ServiceCase& c = GetParam();
    VirtualClock clock;
    FakeBridge bridge{clock};
    bridge.Devices = {{"Velmorant", "00123"}};
    bridge.OpenStatus = c.openStatus;
    bridge.WriteStatus = c.writeStatus;
    bridge.Responder = [&c](const Bytes&) { return c.reply; };
    DeviceLink link{bridge, clock};

    EXPECT_EQ(ServiceTest(link), c.caption);

    // Checked while the link is still in scope, so the exchange itself must have closed it, not
    // the destructor.
    EXPECT_FALSE(link.IsOpen());
    if (c.openStatus == BridgeStatus::Ok && c.writeStatus == BridgeStatus::Ok) {
        ASSERT_FALSE(bridge.Requests().empty());
        EXPECT_EQ(bridge.Requests().back(), ServiceRequest());
    }
    // A failed write still has to end in a close; only a failed open is exempt.
    if (c.openStatus == BridgeStatus::Ok) {
        EXPECT_EQ(bridge.Calls().back(), "close");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ServiceExchange,
    testing::Values(ServiceCase{"header_only_success", ServiceReply(14, 14, stOk), "OK"},
                    ServiceCase{"wrong_checksum_still_ok", ServiceReply(14, 14, stOk, 0xBEEF),
                                "OK"},
                    ServiceCase{"with_payload",
                                [] {
                                    // The header states 18, so four bytes are added to make the
                                    // length agree: 14 + 4.
                                    Bytes reply = ServiceReply(18, 14, stOk);
                                    reply.resize(18, 0x11);
                                    return reply;
                                }(),
                                "OK"},
                    ServiceCase{"status_131", ServiceReply(14, 14, stProtected), "Fail"},
                    ServiceCase{"header_size_wrong", ServiceReply(14, 12, stOk), "Fail"},
                    ServiceCase{"size_below_14", ServiceReply(13, 14, stOk), "Fail"},
                    ServiceCase{"short_reply", Bytes(13, 0x80), "Fail"},
                    // Not whole: fewer or more bytes than the header states.
                    ServiceCase{"payload_cut_short", ServiceReply(18, 14, stOk), "Fail"},
                    ServiceCase{"bytes_beyond_its_size",
                                [] {
                                    // The opposite mismatch: 14 stated, 17 delivered.
                                    Bytes reply = ServiceReply(14, 14, stOk);
                                    reply.resize(17, 0);
                                    return reply;
                                }(),
                                "Fail"},
                    ServiceCase{"no_reply", std::nullopt, "Fail"},
                    ServiceCase{"request_not_written", ServiceReply(14, 14, stOk), "Fail",
                                BridgeStatus::Ok, BridgeStatus::IoError},
                    ServiceCase{"no_device", ServiceReply(14, 14, stOk), std::nullopt,
                                BridgeStatus::DeviceNotOpened}),
    CaseName());

}  // namespace
}  // namespace korvalin::test
