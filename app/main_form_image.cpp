// The current image: the embedded one at start-up, container files, the image labels, the file
// selector rule and the open button.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/embedded_image.h"
#include "app/image_source.h"
#include "app/label_text.h"
#include "app/main_form.h"
#include "app/recent_files.h"
#include "app/text_codec.h"
#include "image/compat.h"
#include "image/image_file.h"

namespace korvalin {

void TMainForm::LoadEmbeddedImage() {
    std::optional<std::vector<uint8_t>> bytes =
        deps_.EmbeddedImage ? deps_.EmbeddedImage() : ReadEmbeddedImage();
    if (!bytes || bytes->empty()) {
        return;
    }
    // The parse works on this private copy.
    HasEmbeddedImage = ParseFirmwareImage(*bytes);
}

bool TMainForm::LoadFirmwareFile(const std::string& path) {
    ImageFileResult file = ReadImageFile(path);
    if (!file.Ok) {
        return false;
    }
    return ParseFirmwareImage(file.Bytes);
}

bool TMainForm::ParseFirmwareImage(std::span<uint8_t> bytes) {
    if (!korvalin::ParseFirmwareImage(Image, bytes)) {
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
    if (!LoadFirmwareFile(FromQt(chosen))) {
        ShowError(std::string(kMsgBadImageFile));
        return;
    }
    edFWFile->setEditText(chosen);
    commandLineImageFault_.clear();  // the operator has chosen the image
    std::vector<std::string> recent = RecentFiles();
    if (AddRecentPath(recent, FromQt(chosen))) {
        edFWFile->insertItem(0, chosen);
        edFWFile->setEditText(chosen);
    }
}

}  // namespace korvalin
