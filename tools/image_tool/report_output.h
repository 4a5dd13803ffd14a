// Printing an image report as one JSON object or as readable lines.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/image_tool/image_report.h"

namespace korvalin::image_tool {

// The report as a JSON object, keys in a fixed order; unknown fields are null.
nlohmann::ordered_json ReportJsonObject(const ImageReport& report);

// One JSON object on one line, keys in a fixed order; unknown fields are null.
std::string ReportJson(const ImageReport& report);

// A headline naming the file and its verdict, then one indented line per known field.
std::string ReportText(const ImageReport& report, std::string_view fileName);

}  // namespace korvalin::image_tool
