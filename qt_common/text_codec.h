// The one conversion point between the tool's 8-bit texts (the system's encoding: UTF-8 on Linux,
// the ANSI code page on Windows) and the controls' QString.
#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace korvalin {

inline QString ToQt(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// File names: shown as text, but kept as the system's bytes wherever they can be, since a name that
// is not valid text does not survive the way back from QString.
inline QString ToQtPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

inline std::string FromQtPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace korvalin
