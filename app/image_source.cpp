// The image source rule.
#include "app/image_source.h"

namespace korvalin {

ImageSource ChooseImageSource(bool hasEmbeddedImage, bool externFirmware) {
    return hasEmbeddedImage && !externFirmware ? ImageSource::Embedded : ImageSource::File;
}

}  // namespace korvalin
