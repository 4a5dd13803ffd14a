// korvalin-image pack: build a container around a payload file.
#include <filesystem>
#include <optional>

#include "files/atomic_file.h"
#include "image/container.h"
#include "image/container_builder.h"
#include "image/image_file.h"
#include "image/version.h"
#include "tools/image_tool/commands.h"
#include "tools/image_tool/exit_codes.h"
#include "tools/image_tool/text_escape.h"

namespace korvalin::image_tool {

namespace {

// Why the label or date cannot go into a container; empty when they can.
std::string CheckTexts(const std::string& label, const std::optional<std::string>& date) {
    // Length comes before form, so an overlong label is refused by its size and not quoted whole
    // in the message.
    if (label.size() > kMaxTextLength) {
        return "the label is " + std::to_string(label.size()) + " bytes long, more than 65535";
    }
    if (date && date->size() > kMaxTextLength) {
        return "the date is " + std::to_string(date->size()) + " bytes long, more than 65535";
    }
    // Parsed for the verdict alone; the container is built from the label text as given.
    TFirmwareVersion version;
    if (!ParseVersion(version, label)) {
        return "the label \"" + label + "\" is not of the form FAMILY-MAJOR.MINOR[SUFFIX]";
    }
    return "";
}

}  // namespace

int RunPack(const PackArgs& args, std::ostream& out, std::ostream& err) {
    const std::string& payloadPath = args.Payload;
    const std::optional<std::string>& date = args.Date;
    const std::string& label = args.Label;

    // Done before the payload is touched, so the header length below is computed from texts
    // already within their limit.
    if (const std::string why = CheckTexts(label, date); !why.empty()) {
        return Refuse(err, why);
    }
    // No date and an empty date differ: the first passes no length at all, the second a length of
    // 0.
    const std::optional<size_t> dateLength =
        date ? std::optional<size_t>(date->size()) : std::nullopt;
    const uint64_t header = ContainerHeaderLength(label.size(), dateLength);
    const uint64_t maxPayload = kMaxContainerLength - header;
    std::error_code statError;
    const uintmax_t payloadSize = std::filesystem::file_size(payloadPath, statError);
    // On failure file_size returns the largest uintmax_t, so without the statError test a missing
    // file would be refused as too large. With it, the read below reports the problem as a file
    // error, with the usage exit code.
    if (!statError && payloadSize > maxPayload) {
        return Refuse(err, "the payload is " + std::to_string(payloadSize) + " bytes; with the " +
                               std::to_string(header) +
                               "-byte header the container would be longer than " +
                               std::to_string(kMaxContainerLength) + " bytes");
    }

    // The file may have grown since its size was asked, so the limit goes along with the read as
    // well.
    const ImageFileResult payload = ReadImageFile(payloadPath, maxPayload);
    if (!payload.Ok) {
        return FileError(err, payloadPath, payload.Error);
    }
    const BuildResult built = BuildContainer(label, date, payload.Bytes);
    if (built.Fault != BuildFault::None) {
        return Refuse(err, std::string(DescribeBuildFault(built.Fault)));
    }
    // The output path is first touched here, once the whole container is in memory; a refused
    // label or unreadable payload leaves an existing output file alone.
    const FileWriteResult written = WriteFileAtomically(args.Output, built.Bytes);
    if (!written.Ok) {
        return FileError(err, args.Output, written.Error);
    }
    out << "wrote " << PrintableText(args.Output) << " (" << built.Bytes.size() << " bytes)\n";
    return kExitOk;
}

}  // namespace korvalin::image_tool
