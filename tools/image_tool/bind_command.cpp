// korvalin-image bind: a copy of one of our programs that carries an image, or (--remove) none.
#include <filesystem>
#include <system_error>
#include <variant>

#include "files/atomic_file.h"
#include "files/regular_file.h"
#include "image/bound_image.h"
#include "image/container.h"
#include "tools/image_tool/commands.h"
#include "tools/image_tool/exit_codes.h"
#include "tools/image_tool/image_report.h"
#include "tools/image_tool/program_marker.h"
#include "tools/image_tool/text_escape.h"

namespace korvalin::image_tool {

namespace {

namespace fs = std::filesystem;

// Larger than any of our programs with its debug information, and than any container.
constexpr uint64_t kLargestProgram = uint64_t{1} << 32;

// Why `file` cannot take an image; empty when it can.
std::string NotOurProgram(std::span<const uint8_t> file, const ProgramParts& parts,
                          const std::string& path) {
    if (parts.Layout.Format == ProgramFormat::Unknown) {
        return PrintableText(path) + " is neither a Linux (ELF) nor a Windows (PE) program";
    }
    if (!HoldsProgramMarker(file)) {
        return PrintableText(path) +
               " is not a Korvalin program that reads a bound image (korvalin, korvalin-cli, "
               "korvalin-station)";
    }
    if (parts.Binding.Fault != TrailerFault::None &&
        parts.Binding.Fault != TrailerFault::NoTrailer) {
        return PrintableText(path) + ": " + std::string(DescribeTrailerFault(parts.Binding.Fault)) +
               "; bind into the program as it was built";
    }
    return "";
}

// An output that exists must be a regular file (or a link to one): it is replaced whole.
std::string OutputRefusal(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!error && fs::exists(status) && !fs::is_regular_file(status)) {
        return "not a regular file; nothing was written";
    }
    return "";
}

// The written program keeps the permission bits of the one it was made from (executable).
void CopyPermissions(const std::string& from, const std::string& to) {
    std::error_code error;
    const fs::perms perms = fs::status(from, error).permissions();
    if (!error) {
        fs::permissions(to, perms, error);
    }
}

// The whole file, or an exit code when it cannot be read. No lock is taken: binds that read the
// same program or image at once must not refuse each other, and every writer of these files
// replaces them whole.
std::variant<std::vector<uint8_t>, int> ReadWhole(const std::string& path, uint64_t maxSize,
                                                  std::ostream& err) {
    const FileReadResult file = ReadRegularFile(path, static_cast<size_t>(maxSize));
    if (file.Status != FileReadStatus::Read) {
        return FileError(err, path, file.Error);
    }
    return std::vector<uint8_t>(file.Bytes.begin(), file.Bytes.end());
}

// The checked image container to bind; an exit code when it cannot be.
std::variant<std::vector<uint8_t>, int> CheckedImage(const std::string& path, std::ostream& err) {
    std::variant<std::vector<uint8_t>, int> file = ReadWhole(path, kMaxContainerLength, err);
    if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&file)) {
        std::vector<uint8_t> copy = *bytes;  // the check zeroes the copy's checksum field
        const ImageReport report = ReportImage(copy);
        if (!report.Valid) {
            return Refuse(err,
                          PrintableText(path) + " is not a valid firmware image: " + report.Reason);
        }
    }
    return file;
}

}  // namespace

int RunBind(const BindArgs& args, std::ostream& out, std::ostream& err) {
    if (const std::string why = OutputRefusal(args.Output); !why.empty()) {
        return FileError(err, args.Output, why);
    }
    std::vector<uint8_t> image;
    if (!args.Remove) {
        std::variant<std::vector<uint8_t>, int> checked = CheckedImage(args.Image, err);
        if (const int* code = std::get_if<int>(&checked)) {
            return *code;
        }
        image = std::move(std::get<std::vector<uint8_t>>(checked));
    }
    std::variant<std::vector<uint8_t>, int> read = ReadWhole(args.Program, kLargestProgram, err);
    if (const int* code = std::get_if<int>(&read)) {
        return *code;
    }
    const std::vector<uint8_t>& program = std::get<std::vector<uint8_t>>(read);
    const ProgramParts parts = TakeProgramApart(program);
    if (const std::string why = NotOurProgram(program, parts, args.Program); !why.empty()) {
        return Refuse(err, why);
    }
    if (args.Remove && parts.Binding.Fault == TrailerFault::NoTrailer) {
        return Refuse(err, PrintableText(args.Program) + " carries no bound image");
    }
    std::vector<uint8_t> bytes = UnboundProgram(program, parts);
    if (!args.Remove) {
        std::optional<std::vector<uint8_t>> bound = BindImage(std::move(bytes), image);
        if (!bound) {
            return Refuse(err, "the SHA-256 of the image could not be computed");
        }
        bytes = std::move(*bound);
    }
    const FileWriteResult written = WriteFileAtomically(args.Output, bytes);
    if (!written.Ok) {
        return FileError(err, args.Output, written.Error);
    }
    CopyPermissions(args.Program, args.Output);
    if (parts.AppendableEnd < program.size()) {
        out << "note: " << PrintableText(args.Program)
            << " was signed; the signature would no longer match and was left out: sign "
            << PrintableText(args.Output) << " again\n";
    }
    out << "wrote " << PrintableText(args.Output) << " (" << bytes.size() << " bytes"
        << (args.Remove ? ", no bound image"
                        : ", image of " + std::to_string(image.size()) + " bytes bound")
        << ")\n";
    return kExitOk;
}

}  // namespace korvalin::image_tool
