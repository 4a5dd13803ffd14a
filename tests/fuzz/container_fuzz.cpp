// libFuzzer target: the container checks, the load into the current image, the label parser, and
// a program file taken apart for its bound image (the PE headers and the trailer).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "image/bound_image.h"
#include "image/container.h"
#include "image/container_builder.h"
#include "image/version.h"

namespace {

using namespace korvalin;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void FuzzLabel(const uint8_t* data, size_t size) {
    const std::string_view label(reinterpret_cast<const char*>(data), size);
    TFirmwareVersion version{"OLD", "keep", 4242, 7};
    const bool ok = ParseVersion(version, label);
    Require(version.PartId == 7);
    Require(ok || (version.Suffix == "keep" && version.Number == 4242));
    Require(!FormatVersion(version).empty());
}

// A valid container whose texts hold no zero byte is exactly what the builder makes of its parts.
void RequireRebuildMatches(const ContainerView& view, const std::vector<uint8_t>& original) {
    if (view.VersionText.size() != view.VersionLength || view.DateText.size() != view.DateLength) {
        return;
    }
    const std::optional<std::string_view> date =
        view.HasDate ? std::optional<std::string_view>(view.DateText) : std::nullopt;
    Require(BuildContainer(view.VersionText, date, view.Payload).Bytes == original);
}

void FuzzContainer(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> original(data, data + size);

    std::vector<uint8_t> checked = original;
    const ContainerResult result = ReadContainer(checked);
    const bool pastLength =
        result.Fault != ContainerFault::TooShort && result.Fault != ContainerFault::LengthMismatch;
    Require(!pastLength || (checked[4] == 0 && checked[5] == 0));

    const CurrentImage previous{TFirmwareVersion{"OLD", "prev", 4242, 0}, "date",
                                ImagePayload({1, 2, 3}, 0)};
    CurrentImage current = previous;
    std::vector<uint8_t> loaded = original;
    const bool accepted = ParseFirmwareImage(current, loaded);
    Require(accepted == (result.Fault == ContainerFault::None));
    Require(loaded == checked);

    if (accepted) {
        const ContainerView& view = result.View;
        Require(view.HeaderLength <= size);
        Require(current.ImageData.size() == size - view.HeaderLength);
        Require(std::equal(current.ImageData.begin(), current.ImageData.end(),
                           original.begin() + view.HeaderLength));
        Require(current.ImageDate == view.DateText);
        RequireRebuildMatches(view, original);
    } else if (result.Fault == ContainerFault::BadLabel) {
        Require(current.ImageVersion.Suffix.empty() && current.ImageVersion.Number == 4242);
        Require(current.ImageDate == previous.ImageDate && current.ImageData == previous.ImageData);
    } else {
        Require(current.ImageVersion == previous.ImageVersion);
        Require(current.ImageDate == previous.ImageDate && current.ImageData == previous.ImageData);
    }
}

// Whatever the bytes, a bound image found in them lies inside them and binds back to the same file.
void FuzzProgram(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    const ProgramParts parts = TakeProgramApart(file);
    Require(parts.AppendableEnd <= size && parts.ProgramEnd <= parts.AppendableEnd);
    if (parts.Binding.Fault != TrailerFault::None) {
        return;
    }
    const std::span<const uint8_t> image = BoundImageBytes(file, parts);
    Require(image.data() >= data && image.data() + image.size() <= data + size);
    // A PE file also gets its checksum brought up to date.
    if (parts.AppendableEnd == size && parts.Layout.Format != ProgramFormat::Pe) {
        const std::vector<uint8_t> program(data, data + parts.ProgramEnd);
        Require(BindImage(program, image) == std::vector<uint8_t>(data, data + size));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLabel(data, size);
    FuzzContainer(data, size);
    FuzzProgram(data, size);
    return 0;
}
