// Runs the window tests inside the tool's own application object on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/korvalin_application.h"

int main(int argc, char** argv) {
    // Test discovery runs this program too, without the test's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    korvalin::KorvalinApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
