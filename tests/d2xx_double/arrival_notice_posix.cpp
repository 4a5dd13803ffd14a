// No arrival events in the Linux form of the test double.
#include "tests/d2xx_double/arrival_notice.h"

namespace korvalin::test {

std::unique_ptr<ArrivalNotice> ArrivalNotice::Start(IBridge& /*bridge*/, BridgeHandle /*handle*/,
                                                    void* /*event*/) {
    return nullptr;
}

ArrivalNotice::~ArrivalNotice() = default;

}  // namespace korvalin::test
