// The recent-file list of the image path box: a new path goes to the top, a known one stays put.
#pragma once

#include <string>
#include <vector>

namespace korvalin {

// Inserts path as the first entry unless an entry is equal to it byte for byte (letter case
// counts); an equal entry is not moved. Returns true when the path was inserted.
bool AddRecentPath(std::vector<std::string>& list, const std::string& path);

}  // namespace korvalin
