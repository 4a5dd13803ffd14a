// The one conversion point between the tool's 8-bit texts (the system's encoding: UTF-8 on Linux,
// the ANSI code page on Windows) and the controls' QString.
#pragma once

#include <QString>
#include <string>

namespace korvalin {

inline QString ToQt(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

}  // namespace korvalin
