// korvalin-cli from its arguments to its exit code.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace korvalin::cli {

// args without the program's name. Events go to out (terminal: out is one, so device lines are
// redrawn in place), errors to err. Blocks SIGINT and SIGTERM in the calling thread and takes
// them itself while devices are worked on.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool terminal);

}  // namespace korvalin::cli
