// korvalin-image pack: build a container around a payload file.
#include <filesystem>
#include <optional>

#include "files/atomic_file.h"
#include "image/container.h"
#include "image/container_builder.h"
#include "image/image_file.h"
#include "image/version.h"
#include "tools/image_tool/command_line.h"
#include "tools/image_tool/commands.h"
#include "tools/image_tool/exit_codes.h"
#include "tools/image_tool/text_escape.h"
#include "tools/image_tool/usage.h"

namespace korvalin::image_tool {

namespace {

constexpr OptionSpec kPackOptions[] = {
    {"--label", "", true},
    {"--date", "", true},
    {"--output", "-o", true},
};

int Refuse(std::ostream& err, const std::string& why) {
    err << "korvalin-image: " << PrintableText(why) << "\n";
    return kExitRefused;
}

int IoError(std::ostream& err, const std::string& path, const std::string& why) {
    err << "korvalin-image: " << PrintableText(path) << ": " << why << "\n";
    return kExitUsage;
}

// Why the label or date cannot go into a container; empty when they can.
std::string CheckTexts(const std::string& label, const std::optional<std::string>& date) {
    if (label.size() > kMaxTextLength) {
        return "the label is " + std::to_string(label.size()) + " bytes long, more than 65535";
    }
    if (date && date->size() > kMaxTextLength) {
        return "the date is " + std::to_string(date->size()) + " bytes long, more than 65535";
    }
    TFirmwareVersion version;
    if (!ParseVersion(version, label)) {
        return "the label \"" + label + "\" is not of the form FAMILY-MAJOR.MINOR[SUFFIX]";
    }
    return "";
}

}  // namespace

int RunPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = ParseArgs(args, kPackOptions);
    if (parsed.Help) {
        out << kPackUsage;
        return kExitOk;
    }
    if (!parsed.Ok) {
        return UsageError(err, parsed.Error, kPackUsage);
    }
    const auto label = parsed.Options.find("--label");
    const auto output = parsed.Options.find("--output");
    if (label == parsed.Options.end()) {
        return UsageError(err, "--label LABEL is required", kPackUsage);
    }
    if (output == parsed.Options.end()) {
        return UsageError(err, "-o OUT is required", kPackUsage);
    }
    if (parsed.Operands.size() != 1) {
        return UsageError(err, "expected exactly one PAYLOAD file", kPackUsage);
    }
    const std::string& payloadPath = parsed.Operands.front();
    std::optional<std::string> date;
    if (const auto found = parsed.Options.find("--date"); found != parsed.Options.end()) {
        date = found->second;
    }

    if (const std::string why = CheckTexts(label->second, date); !why.empty()) {
        return Refuse(err, why);
    }
    const std::optional<size_t> dateLength =
        date ? std::optional<size_t>(date->size()) : std::nullopt;
    const uint64_t header = ContainerHeaderLength(label->second.size(), dateLength);
    const uint64_t maxPayload = kMaxContainerLength - header;
    std::error_code statError;
    const uintmax_t payloadSize = std::filesystem::file_size(payloadPath, statError);
    if (!statError && payloadSize > maxPayload) {
        return Refuse(err, "the payload is " + std::to_string(payloadSize) + " bytes; with the " +
                               std::to_string(header) +
                               "-byte header the container would be longer than " +
                               std::to_string(kMaxContainerLength) + " bytes");
    }

    const ImageFileResult payload = ReadImageFile(payloadPath, maxPayload);
    if (!payload.Ok) {
        return IoError(err, payloadPath, payload.Error);
    }
    const BuildResult built = BuildContainer(label->second, date, payload.Bytes);
    if (built.Fault != BuildFault::None) {
        return Refuse(err, std::string(DescribeBuildFault(built.Fault)));
    }
    const FileWriteResult written = WriteFileAtomically(output->second, built.Bytes);
    if (!written.Ok) {
        return IoError(err, output->second, written.Error);
    }
    out << "wrote " << PrintableText(output->second) << " (" << built.Bytes.size() << " bytes)\n";
    return kExitOk;
}

}  // namespace korvalin::image_tool
