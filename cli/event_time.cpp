// ISO 8601 UTC time stamps with milliseconds.
#include "cli/event_time.h"

#include <ctime>
#include <iomanip>
#include <sstream>

namespace korvalin::cli {

std::string IsoUtcTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = time.time_since_epoch();
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    const auto millis = duration_cast<milliseconds>(sinceEpoch - wholeSeconds).count();
    const std::time_t seconds = wholeSeconds.count();
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::ostringstream text;
    text << std::put_time(&utc, "%Y-%m-%dT%H:%M:%S") << '.' << std::setw(3) << std::setfill('0')
         << millis << 'Z';
    return text.str();
}

}  // namespace korvalin::cli
