// korvalin-image bind: a copy of one of our programs that carries an image, or (--remove) none.
// The files are read and written piece by piece: memory stays small whatever their size.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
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

// Why the program cannot take an image; empty when it can.
std::string NotOurProgram(bool holdsMarker, const ProgramParts& parts, const std::string& path) {
    if (parts.Layout.Format == ProgramFormat::Unknown) {
        return PrintableText(path) + " is neither a Linux (ELF) nor a Windows (PE) program";
    }
    if (!holdsMarker) {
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

// Why a read that began failed part-way.
std::string ReadFailure() {
    if (errno == 0) {
        return "the file ended early: it was cut short while it was read";
    }
    return std::string("cannot read the file: ") + std::strerror(errno);
}

// The open file, or an exit code when it cannot be read. No lock is taken: binds that read the
// same program or image at once must not refuse each other, and every writer of these files
// replaces them whole, so the open file stays as it was while it is read.
std::variant<OpenedFile, int> OpenInput(const std::string& path, uint64_t maxSize,
                                        std::ostream& err) {
    OpenedFile file = OpenRegularFile(path, maxSize);
    if (file.Status != FileReadStatus::Read) {
        return FileError(err, path, file.Error);
    }
    return file;
}

// The image container to bind, opened and its header checked; an exit code when it cannot be.
std::variant<OpenedFile, int> CheckedImage(const std::string& path, std::ostream& err) {
    std::variant<OpenedFile, int> opened = OpenInput(path, kMaxContainerLength, err);
    if (const auto* file = std::get_if<OpenedFile>(&opened)) {
        // Every check reads the head only; it is a copy (the check zeroes its checksum field).
        std::vector<uint8_t> head(
            static_cast<size_t>(std::min<uint64_t>(file->Size, kMaxHeaderLength)));
        if (!FileSource(file->Fd.get(), file->Size).ReadAt(0, head)) {
            return FileError(err, path, ReadFailure());
        }
        const ImageReport report = ReportImageHead(head, file->Size);
        if (!report.Valid) {
            return Refuse(err,
                          PrintableText(path) + " is not a valid firmware image: " + report.Reason);
        }
    }
    return opened;
}

// The program to bind into, opened and taken apart; an exit code when it cannot take an image.
struct OpenedProgram {
    OpenedFile File;
    ProgramParts Parts;
};

std::variant<OpenedProgram, int> CheckedProgram(const BindArgs& args, std::ostream& err) {
    std::variant<OpenedFile, int> opened = OpenInput(args.Program, kLargestProgram, err);
    if (const int* code = std::get_if<int>(&opened)) {
        return *code;
    }
    OpenedFile& file = std::get<OpenedFile>(opened);
    const FileSource source(file.Fd.get(), file.Size);
    const std::optional<ProgramParts> parts = TakeProgramApart(source);
    const std::optional<bool> holdsMarker = parts ? HoldsProgramMarker(source) : std::nullopt;
    if (!parts || !holdsMarker) {
        return FileError(err, args.Program, ReadFailure());
    }
    if (const std::string why = NotOurProgram(*holdsMarker, *parts, args.Program); !why.empty()) {
        return Refuse(err, why);
    }
    if (args.Remove && parts->Binding.Fault == TrailerFault::NoTrailer) {
        return Refuse(err, PrintableText(args.Program) + " carries no bound image");
    }
    return OpenedProgram{std::move(file), *parts};
}

// What was written, for the closing lines.
struct Written {
    uint64_t Size = 0;
    std::optional<uint64_t> ImageSize;
    bool SignatureLeftOut = false;
};

// Checks the inputs, then writes the output into `writer`, made here and not yet put in place; an
// exit code when it cannot. The input files are closed on return, before the output replaces one
// of them (a bind in place).
std::variant<Written, int> WriteOutput(const BindArgs& args,
                                       std::optional<AtomicFileWriter>& writer, std::ostream& err) {
    std::optional<OpenedFile> image;
    if (!args.Remove) {
        std::variant<OpenedFile, int> checked = CheckedImage(args.Image, err);
        if (const int* code = std::get_if<int>(&checked)) {
            return *code;
        }
        image.emplace(std::move(std::get<OpenedFile>(checked)));
    }
    std::variant<OpenedProgram, int> checked = CheckedProgram(args, err);
    if (const int* code = std::get_if<int>(&checked)) {
        return *code;
    }
    const OpenedProgram& program = std::get<OpenedProgram>(checked);
    writer.emplace(args.Output);
    if (!writer->Ok()) {
        return FileError(err, args.Output, writer->Error());
    }
    const FileSource programSource(program.File.Fd.get(), program.File.Size);
    std::optional<FileSource> imageSource;
    if (image) {
        imageSource.emplace(image->Fd.get(), image->Size);
    }
    switch (WriteBoundProgram(programSource, program.Parts, imageSource ? &*imageSource : nullptr,
                              *writer)) {
        case BindOutcome::Written:
            break;
        case BindOutcome::ProgramUnreadable:
            return FileError(err, args.Program, ReadFailure());
        case BindOutcome::ImageUnreadable:
            return FileError(err, args.Image, ReadFailure());
        case BindOutcome::NoDigest:
            return Refuse(err, "the SHA-256 of the image could not be computed");
        case BindOutcome::NotWritten:
            return FileError(err, args.Output, writer->Error());
    }
    const std::optional<uint64_t> imageSize =
        image ? std::optional<uint64_t>(image->Size) : std::nullopt;
    return Written{BoundProgramSize(program.Parts, imageSize), imageSize,
                   program.Parts.AppendableEnd < program.File.Size};
}

}  // namespace

int RunBind(const BindArgs& args, std::ostream& out, std::ostream& err) {
    if (const std::string why = OutputRefusal(args.Output); !why.empty()) {
        return FileError(err, args.Output, why);
    }
    std::optional<AtomicFileWriter> writer;
    std::variant<Written, int> written = WriteOutput(args, writer, err);
    if (const int* code = std::get_if<int>(&written)) {
        return *code;
    }
    const FileWriteResult committed = writer->Commit();
    if (!committed.Ok) {
        return FileError(err, args.Output, committed.Error);
    }
    CopyPermissions(args.Program, args.Output);
    const Written& what = std::get<Written>(written);
    if (what.SignatureLeftOut) {
        out << "note: " << PrintableText(args.Program)
            << " was signed; the signature would no longer match and was left out: sign "
            << PrintableText(args.Output) << " again\n";
    }
    out << "wrote " << PrintableText(args.Output) << " (" << what.Size << " bytes"
        << (what.ImageSize ? ", image of " + std::to_string(*what.ImageSize) + " bytes bound"
                           : ", no bound image")
        << ")\n";
    return kExitOk;
}

}  // namespace korvalin::image_tool
