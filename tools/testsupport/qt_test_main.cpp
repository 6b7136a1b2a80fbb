#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tools/testsupport/test_support.h"

// GUI tests run inside one QApplication on the offscreen platform, so no display is needed.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qvtest::UseSimulatedDriver();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
