/*
 * Entry point for the tests: it selects the simulated driver before gtest runs any test.
 */
#include <gtest/gtest.h>

#include "tools/testsupport/test_support.h"

int main(int argc, char** argv) {
    qvtest::UseSimulatedDriver();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
