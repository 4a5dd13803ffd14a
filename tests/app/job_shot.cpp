// Shows the real window writing a full-size image into the simulated device with the log panel
// open, for the screenshot of a job in progress (docs/window-job.png). Not a test; ends on SIGTERM
// like the program. Run it with KORVALIN_SIM naming a bench (the default device has realistic
// latency, so the job takes about 12 s).
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/korvalin_application.h"
#include "app/main_form.h"
#include "image/container_builder.h"
#include "qt_common/signal_close.h"

int main(int argc, char** argv) {
    using namespace korvalin;
    CloseOnSignal::InstallHandlers();
    KorvalinApplication application(argc, argv);
    const QTemporaryDir folder;  // the image and the settings of this run go nowhere lasting
    const std::string dir = folder.path().toStdString() + "/";

    // As much as SectorMap30 can hold, without a block of only 0xFF.
    std::minstd_rand random(1);
    std::vector<uint8_t> payload(483328);
    for (auto& b : payload) {
        b = static_cast<uint8_t>(random() % 255);
    }
    const BuildResult image = BuildContainer("TAVI-2.19", "09.10.2012 18:02:35", payload);
    std::ofstream(dir + "job.eraw", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.Bytes.data()),
               static_cast<std::streamsize>(image.Bytes.size()));

    MainFormDeps deps;
    deps.AppDirectoryOverride = dir;
    deps.Arguments = {"simulate", "autowrite", "nomessages", dir + "job.eraw"};
    TMainForm form(std::move(deps));
    CloseOnSignal closeOnSignal([] { QApplication::closeAllWindows(); });
    form.show();
    form.btnHideLogClick();  // the job's lines are kept only while the log is shown
    QApplication::exec();
    return 0;
}
