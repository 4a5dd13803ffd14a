// The modal parts of the window (file dialogs, message boxes) behind one interface, so that tests
// answer them without a modal loop.
#pragma once

#include <QMessageBox>
#include <QString>

class QFileDialog;
class QWidget;

namespace korvalin {

class IFormDialogs {
  public:
    virtual ~IFormDialogs() = default;
    // Runs a prepared file dialog; true with the chosen path, false when the operator cancelled.
    virtual bool RunFileDialog(QFileDialog& dialog, QString* chosenPath) = 0;
    // Shows a modal message box with an OK button and returns when it is closed.
    virtual void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                             const QString& text) = 0;
};

// The real dialogs: QFileDialog::exec and QMessageBox.
class QtFormDialogs final : public IFormDialogs {
  public:
    bool RunFileDialog(QFileDialog& dialog, QString* chosenPath) override;
    void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                     const QString& text) override;
};

// The process-wide real dialogs.
IFormDialogs& RealFormDialogs();

}  // namespace korvalin
