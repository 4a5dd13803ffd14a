// The window's device tests: the scripted device's answers (tests/form) and the log as the
// window's memo shows it.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "qt_common/text_codec.h"
#include "tests/form/device_answers.h"

namespace korvalin::test {

// The log panel's lines.
inline std::vector<std::string> LogLines(const TMainForm& form) {
    std::vector<std::string> lines;
    const QString text = form.logMemo->toPlainText();
    if (!text.isEmpty()) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            lines.push_back(FromQt(line));
        }
    }
    return lines;
}

}  // namespace korvalin::test
