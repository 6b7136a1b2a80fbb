/*
 * Keeps the autopatch option off. GetAutopatch answers only the flag that ScopedAutopatchForTests
 * raises while it lives and restores when destroyed.
 */
#include "app/shell/qv_options.h"

namespace QVOptions {
namespace {

bool forcedOnForTests = false;

}  // namespace

bool GetAutopatch() {
    return forcedOnForTests;
}

void SetAutopatch(bool value) {
    (void)value;  // fixed off in this edition
}

ScopedAutopatchForTests::ScopedAutopatchForTests() : previous_(forcedOnForTests) {
    forcedOnForTests = true;
}

ScopedAutopatchForTests::~ScopedAutopatchForTests() {
    forcedOnForTests = previous_;
}

}  // namespace QVOptions
