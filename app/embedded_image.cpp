// Looking up the embedded image among the executable's Qt resources, by name.
#include "app/embedded_image.h"

#include <QFile>

namespace korvalin {
namespace {

// The resource's name and type name, as a Qt resource path (prefix /FRMV, alias RC_DATA).
constexpr const char* kEmbeddedImageResource = ":/FRMV/RC_DATA";

}  // namespace

std::optional<std::vector<uint8_t>> ReadEmbeddedImage() {
    QFile resource(QString::fromLatin1(kEmbeddedImageResource));
    if (!resource.exists() || !resource.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const qint64 size = resource.size();
    if (size <= 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const qint64 read = resource.read(reinterpret_cast<char*>(bytes.data()), size);
    if (read != size) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace korvalin
