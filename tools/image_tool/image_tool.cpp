// Dispatch to the sub-commands of korvalin-image.
#include <string_view>

#include "tools/image_tool/commands.h"
#include "tools/image_tool/exit_codes.h"
#include "tools/image_tool/text_escape.h"
#include "tools/image_tool/usage.h"

namespace korvalin::image_tool {

int UsageError(std::ostream& err, const std::string& why, std::string_view usage) {
    err << "korvalin-image: " << PrintableText(why) << "\n\n" << usage;
    return kExitUsage;
}

int RunImageTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        return UsageError(err, "no command given", kToolUsage);
    }
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
        out << kToolUsage;
        return kExitOk;
    }
    if (command == "info") {
        return RunInfo(rest, out, err);
    }
    if (command == "pack") {
        return RunPack(rest, out, err);
    }
    return UsageError(err, "unknown command " + command, kToolUsage);
}

}  // namespace korvalin::image_tool
