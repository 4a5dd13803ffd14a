// The recent-file list insertion rule.
#include "app/recent_files.h"

#include <algorithm>

namespace korvalin {

bool AddRecentPath(std::vector<std::string>& list, const std::string& path) {
    if (std::find(list.begin(), list.end(), path) != list.end()) {
        return false;
    }
    list.insert(list.begin(), path);
    return true;
}

}  // namespace korvalin
