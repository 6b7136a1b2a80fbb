#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>
#include <cstdlib>

#include "tools/testsupport/test_support.h"

// GUI tests run inside one QApplication on the offscreen platform, so no display is needed.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qvtest::UseSimulatedDriver();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Qt paints and converts images on its global thread pool, whose idle workers wait until the
    // application ends and only then exit: one still exiting as the process ends leaves its thread
    // data (152 bytes, made by Qt Core) to the leak checker. Workers that exit as soon as their work
    // is done are gone long before.
    QThreadPool::globalInstance()->setExpiryTimeout(0);
    return RUN_ALL_TESTS();
}
