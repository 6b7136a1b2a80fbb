#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors (QV_WERROR), and runs every test: once in a
# normal build, then again under AddressSanitizer and UndefinedBehaviorSanitizer; last, the updater's
# runner tests under ThreadSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

qv_install_packages

jobs=$(nproc)

qv_build "$QV_ROOT/build" -DQV_WERROR=ON
(cd "$QV_ROOT/build" && ctest --output-on-failure -j "$jobs")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$QV_ROOT/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
qv_build "$QV_ROOT/build-sanitize" -DQV_SANITIZE=ON -DQV_WERROR=ON
(cd "$QV_ROOT/build-sanitize" && ctest --output-on-failure -j "$jobs")

# The updater's worker thread under ThreadSanitizer: only the runner tests are built and run here.
cmake -S "$QV_ROOT" -B "$QV_ROOT/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON -DQV_WERROR=ON
cmake --build "$QV_ROOT/build-tsan" --target library_updater_runner_test
# Without address-space randomisation: ThreadSanitizer's runtime cannot map its shadow memory on
# kernels that randomise with more bits than it was built for.
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R "$QV_ROOT/build-tsan/bin/library_updater_runner_test"
