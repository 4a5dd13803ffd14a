// The current image: the embedded one at start-up, container files, the image labels, the file
// selector rule, the path box and its recent files, and the open button.
#include "flash/sector_map.h"
#include "form/embedded_image.h"
#include "form/image_source.h"
#include "form/main_form_model.h"
#include "image/compat.h"
#include "image/fault_words.h"
#include "image/image_load.h"
#include "text/render.h"

namespace korvalin {

// A bound image that cannot be used is said in the log, with why: the operator then works from
// files and would otherwise hear only that a file is not valid.
void MainFormModel::LoadEmbeddedImage() {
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

bool MainFormModel::LoadFirmwareFile(const std::string& path) {
    return !TakeImageFile(path).has_value();
}

std::optional<TextId> MainFormModel::TakeImageFile(const std::string& path) {
    LoadedImageFile file = LoadImageFile(path, kFlashSize);
    if (file.Verdict != ImageFileVerdict::Read) {
        return ImageFileRefusal(file.Verdict);
    }
    if (!AcceptImage(std::move(file.Bytes))) {
        return TextId::BadImageFile;
    }
    return std::nullopt;
}

bool MainFormModel::AcceptImage(std::vector<uint8_t>&& bytes) {
    if (!korvalin::ParseFirmwareImage(Image, std::move(bytes))) {
        return false;
    }
    ShowImageLabels();
    return true;
}

void MainFormModel::ShowImageLabels() {
    state_.ImageVersion = FormatVersion(Image.ImageVersion);
    state_.ImageDate = Image.ImageDate.empty() ? std::string(kNoValue) : Image.ImageDate;
    Repaint();
}

void MainFormModel::ApplyImageSelectorRule() {
    if (FileSelectorShown(HasEmbeddedImage, ExternFirmware)) {
        return;
    }
    state_.FileSelectorShown = false;
    state_.FwOpenEnabled = false;
}

void MainFormModel::btnFwOpenClick() {
    const std::optional<std::string> chosen = host_.RunFileDialog(FileDialogKind::OpenImage);
    if (!chosen) {
        return;
    }
    // The dialog's loop ran the queued work: "autowrite" may have started a job meanwhile, and
    // the image never changes under a job.
    if (WriteFirmware != nullptr) {
        ShowError(OperatorText(TextId::StationImageBusy));
        return;
    }
    const std::string& path = *chosen;
    if (!LoadFirmwareFile(path)) {
        ShowError(OperatorText(TextId::BadImageFile));
        return;
    }
    ShowImagePath(path);
    commandLineImageFault_.clear();  // the operator has chosen the image
    AddRecentPath(state_.RecentFiles, path);
    Repaint();
}

void MainFormModel::ShowImagePath(const std::string& path) {
    state_.ImagePath = path;
    Repaint();
}

void MainFormModel::edFWFileChange(const std::string& path) {
    state_.ImagePath = path;
}

}  // namespace korvalin
