// Where the image to write comes from: the embedded image or the file in the path box.
#pragma once

namespace korvalin {

enum class ImageSource { Embedded, File };

// The embedded image only when one was accepted at start-up and "externfirmware" is off.
ImageSource ChooseImageSource(bool hasEmbeddedImage, bool externFirmware);

// The file selector (path box and open button) is shown exactly when a file is the source.
inline bool FileSelectorShown(bool hasEmbeddedImage, bool externFirmware) {
    return ChooseImageSource(hasEmbeddedImage, externFirmware) == ImageSource::File;
}

}  // namespace korvalin
