// Handlers whose work arrives with the device search, the write command and the service chord;
// until then they do the least that keeps the window consistent.
#include <QKeyEvent>
#include <QTimer>

#include "app/main_form.h"

namespace korvalin {

// The timer fires once per arming.
void TMainForm::FindDevTimerTimer() {
    FindDevTimer->stop();
}

bool TMainForm::FormKeyDown(QKeyEvent* /*event*/) {
    return false;
}

void TMainForm::btnLoadClick() {}

}  // namespace korvalin
