// Starting a front end's uploader: one call that reads the configuration, refuses a connection
// string holding a password, and starts the uploader's thread.
#pragma once

#include <memory>
#include <string>

#include "central/central_uploader.h"

namespace korvalin {

// The running uploader for the history file at historyPath when a central database is
// configured (central/central_config.h); null when none is. A refused connection string is told
// once through tell and no uploader is made. tell is later called on the uploader's thread.
std::unique_ptr<CentralUploader> StartCentralUploader(const std::string& historyPath,
                                                      const std::string& appDirectory,
                                                      const CentralUploader::Notice& tell);

}  // namespace korvalin
