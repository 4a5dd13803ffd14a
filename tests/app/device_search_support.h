// What the device-search tests of the window share: the log lines they expect, what the labels
// show, and a window whose start-up search has not run yet.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/boot_loader_replies.h"
#include "tests/app/form_harness.h"
#include "tests/form/device_search_lines.h"

namespace korvalin::test {

inline Display Shown(const TMainForm& form) {
    return {FromQt(form.lblSerial->text()), FromQt(form.lblDevVer->text()),
            FromQt(form.lblLoaderVer->text()), form.btnLoad->isEnabled()};
}

// A started window whose start-up search has not run yet.
inline TMainForm& StartQuiet(FormFixture& fixture, std::vector<std::string> arguments = {}) {
    TMainForm& form = fixture.Start(std::move(arguments));
    form.FindDevTimer->stop();
    return form;
}

// The default answers of the simulated boot loader with one change.
inline DeviceAnswers Answers(const std::function<void(DeviceAnswers&)>& change) {
    DeviceAnswers answers;
    change(answers);
    return answers;
}

}  // namespace korvalin::test
