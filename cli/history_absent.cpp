// A korvalin-cli built without the history (KORVALIN_WITH_HISTORY off): the history subcommand
// says so.
#include <ostream>

#include "cli/history_command.h"
#include "text/render.h"

namespace korvalin::cli {

ExitCode RunHistoryCommand(const CliOptions& /*options*/, std::ostream& /*out*/,
                           std::ostream& err) {
    err << "korvalin-cli: " << OperatorText(TextId::CliHistoryNotBuilt) << '\n';
    return ExitCode::Usage;
}

}  // namespace korvalin::cli
