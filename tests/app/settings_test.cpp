// The saved position as the window applies it: placed on a screen the window can be reached on.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <filesystem>

#include "form/profile_file.h"
#include "tests/app/form_harness.h"

namespace korvalin::test {
namespace {

std::string Value(const FormFixture& fixture, const char* section, const char* key) {
    return ProfileFile(fixture.Dir.File("Korvalin.ini")).ReadString(section, key, "<missing>");
}

struct PositionCase {
    const char* Stored;
    bool Moves;
    int Top;
    int Left;
    int SavedTop;  // 0 for a text without a whole position: it is ignored whole
};

TEST(Settings, SavedPositionIsScannedAsTopCommaLeft) {
    const PositionCase cases[] = {
        {"120,344", true, 120, 344, 120},
        {"-5,10", true, -5, 10, -5},
        {"7, 9 and more", true, 7, 9, 7},
        {"77", false, 0, 0, 0},
        {"77 ,5", false, 0, 0, 0},
        {"x,5", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.Stored);
        FormFixture fixture;
        fixture.Dir.Write("Korvalin.ini", "[COMMON]\nMainForm=" + std::string(c.Stored) + "\n");
        TMainForm& form = fixture.Start();
        EXPECT_EQ(form.Model().SavedPosition, c.Stored);
        EXPECT_EQ(form.Model().SavedTop, c.SavedTop);
        if (c.Moves) {
            EXPECT_EQ(form.y(), c.Top);
            EXPECT_EQ(form.x(), c.Left);
            EXPECT_EQ(form.Model().SavedLeft, c.Left);
        }
    }
}

TEST(Settings, APositionOffEveryScreenIsBroughtBackAndAnUnreadOneIsWrittenWhole) {
    struct Case {
        const char* Stored;
        const char* Written;  // "MainForm" after an unmoved run
    };
    // Off every screen, or most of the title bar above one: brought back, the new place written.
    // No whole position: the platform's place, written whole.
    const Case cases[] = {
        {"120,344", "120,344"}, {"-20000,-20000", nullptr},
        {"30000,50", nullptr},  {"-25,100", nullptr},
        {"77", nullptr},        {"50,", nullptr},
        {"5,x", nullptr},       {"garbage", nullptr},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        FormFixture fixture;
        fixture.Dir.Write("Korvalin.ini", "[COMMON]\nMainForm=" + std::string(c.Stored) + "\n");
        TMainForm& form = fixture.Start();
        QCoreApplication::processEvents();  // the platform places the window
        EXPECT_TRUE(screen.intersects(form.frameGeometry())) << form.x() << "," << form.y();
        EXPECT_GE(form.frameGeometry().top(), screen.top() - 15) << "the title bar within reach";
        const std::string shownAt = std::to_string(form.y()) + "," + std::to_string(form.x());
        fixture.Finish();
        EXPECT_EQ(Value(fixture, "COMMON", "MainForm"), c.Written ? c.Written : shownAt);
    }
}

}  // namespace
}  // namespace korvalin::test
