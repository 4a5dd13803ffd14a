// korvalin-image info: check a file as a container and describe it.
#include <filesystem>
#include <system_error>

#include "image/container.h"
#include "image/image_file.h"
#include "tools/image_tool/command_line.h"
#include "tools/image_tool/commands.h"
#include "tools/image_tool/exit_codes.h"
#include "tools/image_tool/image_report.h"
#include "tools/image_tool/report_output.h"
#include "tools/image_tool/text_escape.h"
#include "tools/image_tool/usage.h"

namespace korvalin::image_tool {

namespace {

constexpr OptionSpec kInfoOptions[] = {{"--json", "", false}};

}  // namespace

int RunInfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ParsedArgs parsed = ParseArgs(args, kInfoOptions);
    if (parsed.Help) {
        out << kInfoUsage;
        return kExitOk;
    }
    if (!parsed.Ok) {
        return UsageError(err, parsed.Error, kInfoUsage);
    }
    if (parsed.Operands.size() != 1) {
        return UsageError(err, "expected exactly one FILE", kInfoUsage);
    }
    const std::string& path = parsed.Operands.front();

    // A file longer than any container is invalid, not unreadable: judge it by its size.
    std::error_code statError;
    const uintmax_t size = std::filesystem::file_size(path, statError);
    ImageReport report;
    if (!statError && size > kMaxContainerLength) {
        report = ReportOversized(size);
    } else {
        ImageFileResult file = ReadImageFile(path);
        if (!file.Ok) {
            err << "korvalin-image: " << PrintableText(path) << ": " << file.Error << "\n";
            return kExitUsage;
        }
        report = ReportImage(file.Bytes);
    }
    out << (parsed.Options.count("--json") != 0 ? ReportJson(report) : ReportText(report, path));
    return report.Valid ? kExitOk : kExitRefused;
}

}  // namespace korvalin::image_tool
