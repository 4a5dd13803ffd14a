// The real file dialogs and message boxes.
#include "app/form_dialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace korvalin {

bool QtFormDialogs::RunFileDialog(QFileDialog& dialog, QString* chosenPath) {
    if (dialog.exec() != QDialog::Accepted) {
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
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

IFormDialogs& RealFormDialogs() {
    static QtFormDialogs dialogs;
    return dialogs;
}

}  // namespace korvalin
