// The image source rule and the recent-file list's insertion rule.
#include "app/image_source.h"

#include <algorithm>

namespace korvalin {

ImageSource ChooseImageSource(bool hasEmbeddedImage, bool externFirmware) {
    return hasEmbeddedImage && !externFirmware ? ImageSource::Embedded : ImageSource::File;
}

bool AddRecentPath(std::vector<std::string>& list, const std::string& path) {
    if (std::find(list.begin(), list.end(), path) != list.end()) {
        return false;
    }
    list.insert(list.begin(), path);
    return true;
}

}  // namespace korvalin
