// korvalin-station's start: a station file or bench file that cannot be used is said on stderr
// and in a real message box, which the operator answers before the program ends with 2; without a
// display, on stderr alone.
#include "station_app/station_start.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <sstream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "text/render.h"

namespace korvalin {
namespace {

// A message box shown while the start runs, as the operator saw it; answered at once.
struct SeenBox {
    bool Shown = false;
    QString Title;
    QString Text;
};

// Runs the start while a timer on the box's own loop looks for a box and answers it.
StationStart StartWatchingForABox(const StationCommandLine& options, const std::string& folder,
                                  std::ostream& err, bool withBox, SeenBox& seen) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && !seen.Shown) {
            seen = SeenBox{true, box->windowTitle(), box->text()};
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start();
    return StartStation(options, folder, err, withBox);
}

TEST(StationStart, AnUnusableStationOrBenchFileIsSaidInABoxAndOnStderrAndEndsWithTwo) {
    const ScopedOperatorLanguage russian(Language::Russian);
    const test::ScratchDir dir;
    const std::string goodStation = dir.WriteText("station.ini", "[station]\nname = Bench 3\n");
    const std::string badStation = dir.WriteText("bad-station.ini", "[bogus]\nx = 1\n");
    const std::string goodBench = dir.WriteText("bench.ini", "[dev-1]\nserial = 1001\n");
    const std::string badBench = dir.WriteText("bad-bench.ini", "[dev-1]\nwhatever = 3\n");
    ::unsetenv("KORVALIN_STATION_FILE");
    struct Case {
        const char* Name;
        std::string StationFile;
        std::string BenchFile;
        bool WithBox;
        int ExitCode;
        std::string Said;  // in the box and on stderr; empty: nothing said
    };
    const Case cases[] = {
        {"usable files", goodStation, goodBench, true, 0, ""},
        {"malformed station file", badStation, goodBench, true, kStationFileUnusable,
         "неизвестный раздел [bogus]"},
        {"malformed bench file", goodStation, badBench, true, kStationFileUnusable,
         "unknown key 'whatever'"},
        {"malformed station file, no display", badStation, goodBench, false, kStationFileUnusable,
         "неизвестный раздел [bogus]"},
        {"malformed bench file, no display", goodStation, badBench, false, kStationFileUnusable,
         "unknown key 'whatever'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ::setenv("KORVALIN_SIM", c.BenchFile.c_str(), 1);
        StationCommandLine options;
        options.Simulate = true;
        options.StationFile = c.StationFile;
        std::ostringstream err;
        SeenBox box;
        const StationStart start =
            StartWatchingForABox(options, dir.File("") + "/", err, c.WithBox, box);

        EXPECT_EQ(start.ExitCode, c.ExitCode);
        EXPECT_EQ(start.Config.has_value(), c.ExitCode == 0);
        EXPECT_EQ(start.Backend != nullptr, c.ExitCode == 0);
        if (c.Said.empty()) {
            EXPECT_EQ(err.str(), "");
            EXPECT_FALSE(box.Shown);
            continue;
        }
        EXPECT_NE(err.str().find(c.Said), std::string::npos) << err.str();
        EXPECT_EQ(err.str().rfind("korvalin-station: ", 0), 0U) << err.str();
        EXPECT_EQ(box.Shown, c.WithBox);
        if (c.WithBox) {
            EXPECT_EQ(box.Title.toStdString(), OperatorText(TextId::StationStartFailed));
            EXPECT_NE(box.Text.toStdString().find(c.Said), std::string::npos)
                << box.Text.toStdString();
        }
    }
    ::unsetenv("KORVALIN_SIM");
}

}  // namespace
}  // namespace korvalin
