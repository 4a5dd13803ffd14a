// korvalin-image info: check a file as a container and describe it; for a program, describe the
// image bound into it.
#include <filesystem>
#include <system_error>

#include "image/container.h"
#include "image/image_file.h"
#include "image/program_layout.h"
#include "tools/image_tool/commands.h"
#include "tools/image_tool/exit_codes.h"
#include "tools/image_tool/image_report.h"
#include "tools/image_tool/program_report.h"
#include "tools/image_tool/report_output.h"

namespace korvalin::image_tool {

namespace {

int DescribeProgram(const InfoArgs& args, std::span<const uint8_t> file, std::ostream& out) {
    const ProgramReport report = ReportProgram(file);
    out << (args.Json ? ProgramReportJson(report) : ProgramReportText(report, args.File));
    return report.Valid() ? kExitOk : kExitRefused;
}

}  // namespace

int RunInfo(const InfoArgs& args, std::ostream& out, std::ostream& err) {
    const std::string& path = args.File;
    // A file longer than any container is invalid, not unreadable: judge it by its size.
    std::error_code statError;
    const uintmax_t size = std::filesystem::file_size(path, statError);
    ImageReport report;
    if (!statError && size > kMaxContainerLength) {
        report = ReportOversized(size);
    } else {
        ImageFileResult file = ReadImageFile(path);
        if (!file.Ok) {
            return FileError(err, path, file.Error);
        }
        if (ReadProgramLayout(file.Bytes).Format != ProgramFormat::Unknown) {
            return DescribeProgram(args, file.Bytes, out);
        }
        report = ReportImage(file.Bytes);
    }
    out << (args.Json ? ReportJson(report) : ReportText(report, path));
    return report.Valid ? kExitOk : kExitRefused;
}

}  // namespace korvalin::image_tool
