// Where the image to write comes from: the embedded image or the file in the path box, and the
// path box's recent-file list.
#pragma once

#include <string>
#include <vector>

namespace korvalin {

enum class ImageSource { Embedded, File };

// The embedded image only when one was accepted at start-up and "externfirmware" is off.
ImageSource ChooseImageSource(bool hasEmbeddedImage, bool externFirmware);

// The file selector (path box and open button) is shown exactly when a file is the source.
inline bool FileSelectorShown(bool hasEmbeddedImage, bool externFirmware) {
    return ChooseImageSource(hasEmbeddedImage, externFirmware) == ImageSource::File;
}

// Inserts path as the first entry of the recent-file list unless an entry is equal to it byte for
// byte (letter case counts); an equal entry is not moved. Returns true when the path was inserted.
bool AddRecentPath(std::vector<std::string>& list, const std::string& path);

// A path as the settings file keeps it: absolute (from the current folder), so that a start from
// another folder finds the same file. Empty stays empty; one that cannot be made absolute is kept.
std::string StoredImagePath(const std::string& path);

// The recent-file list as the settings file keeps it: each path as above, each once, in order.
std::vector<std::string> StoredRecentFiles(const std::vector<std::string>& paths);

}  // namespace korvalin
