// A front end's uploader from its configuration.
#include "central/central_startup.h"

#include "central/central_config.h"

namespace korvalin {

// Turns the setting found for appDirectory into a started uploader. The result is null both when
// there is no setting and when the connection string is refused, so a caller has to cope with
// running without one.
std::unique_ptr<CentralUploader> StartCentralUploader(const std::string& historyPath,
                                                      const std::string& appDirectory,
                                                      const CentralUploader::Notice& tell) {
    const std::optional<std::string> connection = CentralSettingFor(appDirectory);
    if (!connection.has_value()) {
        return nullptr;
    }
    // An empty refusal means the string may be used. Otherwise its text is told on the calling
    // thread, as no uploader thread exists yet.
    if (const std::string refusal = CheckCentralConnection(*connection); !refusal.empty()) {
        tell(refusal);
        return nullptr;
    }
    auto uploader = std::make_unique<CentralUploader>(
        CentralUploader::Setup{historyPath, *connection, tell, UploadTiming{}});
    uploader->Start();
    return uploader;
}

}  // namespace korvalin
