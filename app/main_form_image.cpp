// The current image: the embedded one at start-up, container files, the image labels, the file
// selector rule and the open button.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/embedded_image.h"
#include "app/image_file_read.h"
#include "app/image_source.h"
#include "app/label_text.h"
#include "app/main_form.h"
#include "app/text_codec.h"
#include "flash/write_outcome.h"
#include "image/compat.h"
#include "image/fault_words.h"
#include "text/render.h"

namespace korvalin {

// A bound image that cannot be used is said in the log, with why: the operator then works from
// files and would otherwise hear only that a file is not valid.
void TMainForm::LoadEmbeddedImage() {
    std::string problem;
    std::optional<std::vector<uint8_t>> bytes =
        deps_.EmbeddedImage ? deps_.EmbeddedImage() : ReadEmbeddedImage(&problem);
    if (bytes && !bytes->empty()) {
        std::vector<uint8_t> asBound = *bytes;  // the parse zeroes its checksum field
        // The parse works on this private copy, which becomes the image's buffer.
        HasEmbeddedImage = AcceptImage(std::move(*bytes));
        if (!HasEmbeddedImage) {
            problem = ContainerFaultWords(ReadContainer(asBound).Fault)
                          .value_or(OperatorText(TextId::BadImageFile));
        }
    }
    if (!problem.empty()) {
        AddLog(OperatorText(TextId::BoundImageIgnored, {problem}));
    }
}

bool TMainForm::LoadFirmwareFile(const std::string& path) {
    return !TakeImageFile(path).has_value();
}

std::optional<TextId> TMainForm::TakeImageFile(const std::string& path) {
    WindowImageFile file = ReadWindowImageFile(path);
    if (file.Verdict != ImageFileVerdict::Read) {
        return ImageFileRefusal(file.Verdict);
    }
    if (!AcceptImage(std::move(file.Bytes))) {
        return TextId::BadImageFile;
    }
    return std::nullopt;
}

bool TMainForm::ParseFirmwareImage(std::span<uint8_t> bytes) {
    if (!korvalin::ParseFirmwareImage(Image, bytes)) {
        return false;
    }
    ShowImageLabels();
    return true;
}

bool TMainForm::AcceptImage(std::vector<uint8_t>&& bytes) {
    if (!korvalin::ParseFirmwareImage(Image, std::move(bytes))) {
        return false;
    }
    ShowImageLabels();
    return true;
}

void TMainForm::ShowImageLabels() {
    SetLabelText(lblFileVer, ToQt(FormatVersion(Image.ImageVersion)));
    SetLabelText(lblFirmwDate,
                 Image.ImageDate.empty() ? QStringLiteral("------") : ToQt(Image.ImageDate));
}

void TMainForm::ApplyImageSelectorRule() {
    if (FileSelectorShown(HasEmbeddedImage, ExternFirmware)) {
        return;
    }
    edFWFile->setEnabled(false);
    edFWFile->hide();
    btnFwOpen->hide();
    btnFwOpen->setEnabled(false);
}

void TMainForm::btnFwOpenClick() {
    QString chosen;
    if (!dialogs_.RunFileDialog(OpenDialog(), &chosen)) {
        return;
    }
    // The dialog's loop ran the queued events: "autowrite" may have started a job meanwhile, and
    // the image never changes under a job.
    if (WriteFirmware != nullptr) {
        ShowError(OperatorText(TextId::StationImageBusy));
        return;
    }
    const std::string path = FromQtPath(chosen);
    if (!LoadFirmwareFile(path)) {
        ShowError(OperatorText(TextId::BadImageFile));
        return;
    }
    ShowImagePath(path);
    commandLineImageFault_.clear();  // the operator has chosen the image
    std::vector<std::string> recent = RecentFiles();
    if (AddRecentPath(recent, path)) {
        edFWFile->insertItem(0, chosen, QByteArray::fromStdString(path));
        ShowImagePath(path);
    }
}

void TMainForm::ShowImagePath(const std::string& path) {
    shownImagePath_ = path;
    edFWFile->setEditText(ToQtPath(path));
}

std::string TMainForm::ImageFilePath() const {
    const QString text = edFWFile->currentText();
    if (text == ToQtPath(shownImagePath_)) {
        return shownImagePath_;
    }
    const int item = edFWFile->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0) {
        return edFWFile->itemData(item).toByteArray().toStdString();
    }
    return FromQtPath(text);
}

}  // namespace korvalin
