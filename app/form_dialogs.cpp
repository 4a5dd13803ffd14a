// The real file dialogs and message boxes.
#include "app/form_dialogs.h"

#include <QFileDialog>
#include <QStringList>
#include <cstdio>

#include "qt_common/signal_close.h"

namespace korvalin {

bool QtFormDialogs::RunFileDialog(QFileDialog& dialog, QString* chosenPath) {
    if (CloseOnSignal::Received() || dialog.exec() != QDialog::Accepted) {
        return false;
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) {
        return false;
    }
    *chosenPath = files.first();
    return true;
}

void QtFormDialogs::ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                const QString& text) {
    if (CloseOnSignal::Received()) {
        // The run is ending on a signal: nobody is there to close a box. The text still goes out.
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

IFormDialogs& RealFormDialogs() {
    static QtFormDialogs dialogs;
    return dialogs;
}

}  // namespace korvalin
