// The header's line on the central database: reachable, rows waiting, or not configured.
#pragma once

#include <string>

#include "history/job_record.h"

namespace korvalin {

struct CentralWords {
    std::string Text;
    bool NeedsPerson = false;  // the rows wait on the station: someone should look at the server
};

CentralWords DescribeCentral(const CentralStatus& status);

}  // namespace korvalin
