// The central database's state in the operator's words.
#include "station_view/central_words.h"

#include "text/render.h"

namespace korvalin {

// Turns the database's reach and the number of waiting rows into one text and a flag. Only an
// unreachable database raises the flag, even with no rows waiting. Reachable with 3 rows waiting
// gives the sending text with "3" and no flag; with 0 rows, the plain reachable text.
CentralWords DescribeCentral(const CentralStatus& status) {
    const std::string waiting = std::to_string(status.RowsWaiting);
    switch (status.Reach) {
        case CentralReach::NotConfigured:
            return {OperatorText(TextId::StationCentralNotConfigured), false};
        case CentralReach::Unknown:
            return {OperatorText(TextId::StationCentralChecking), false};
        case CentralReach::Reachable:
            if (status.RowsWaiting > 0) {
                return {OperatorText(TextId::StationCentralSending, {waiting}), false};
            }
            return {OperatorText(TextId::StationCentralReachable), false};
        case CentralReach::Unreachable:
            break;
    }
    return {OperatorText(TextId::StationCentralUnreachable, {waiting}), true};
}

}  // namespace korvalin
