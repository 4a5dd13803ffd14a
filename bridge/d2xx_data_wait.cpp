// What both forms of the data-arrived wait ask the library.
#include "bridge/d2xx_data_wait.h"

namespace korvalin {

bool D2xxDataWait::AnyQueued() {
    d2xx::Dword receive = 0;
    d2xx::Dword transmit = 0;
    d2xx::Dword events = 0;
    return api_.GetStatus(handle_, &receive, &transmit, &events) != d2xx::kOk || receive > 0;
}

}  // namespace korvalin
