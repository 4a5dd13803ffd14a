// The image source rule and the recent-file list's insertion rule.
#include "form/image_source.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace korvalin {

ImageSource ChooseImageSource(bool hasEmbeddedImage, bool externFirmware) {
    return hasEmbeddedImage && !externFirmware ? ImageSource::Embedded : ImageSource::File;
}

bool AddRecentPath(std::vector<std::string>& list, const std::string& path) {
    // An equal entry keeps its place, so the list is ordered by first insertion and not by last
    // use.
    if (std::find(list.begin(), list.end(), path) != list.end()) {
        return false;
    }
    list.insert(list.begin(), path);
    return true;
}

std::string StoredImagePath(const std::string& path) {
    // An empty path must not be resolved against the current folder.
    if (path.empty()) {
        return path;
    }
    // With an error code the call reports a failure here instead of throwing a filesystem error.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

std::vector<std::string> StoredRecentFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> stored;
    for (const std::string& path : paths) {
        std::string entry = StoredImagePath(path);
        // Compared after conversion: from the folder /home, "fw.eraw" and "/home/fw.eraw" become
        // one entry, at the place of the first.
        if (std::find(stored.begin(), stored.end(), entry) == stored.end()) {
            stored.push_back(std::move(entry));
        }
    }
    return stored;
}

}  // namespace korvalin
