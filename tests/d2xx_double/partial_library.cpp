// A library that has only the first of the D2XX calls the tool needs: its load must fail naming
// the second, FT_Open.
#include "bridge/d2xx_api.h"

extern "C" korvalin::d2xx::Status KORVALIN_D2XX_CALL
FT_ListDevices(void* /*arg1*/, void* /*arg2*/, korvalin::d2xx::Dword /*flags*/) {
    return korvalin::d2xx::kOk;
}
