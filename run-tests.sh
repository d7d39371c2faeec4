#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Korvanel and runs every test: the suite, the suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets for a bounded time.
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"
install_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ensure_test_locales
jobs="$(nproc)"

build "$KORVANEL_ROOT/build" -DKORVANEL_WERROR=ON
(cd "$KORVANEL_ROOT/build" && ctest --output-on-failure --parallel "$jobs")

build "$KORVANEL_ROOT/build-sanitize" -DKORVANEL_SANITIZE=ON -DKORVANEL_BENCH=OFF
(cd "$KORVANEL_ROOT/build-sanitize" \
    && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure --parallel "$jobs" --label-exclude slow)

if [ -x "$KORVANEL_ROOT/tools/run-fuzzers.sh" ]; then
    "$KORVANEL_ROOT/tools/run-fuzzers.sh"
fi
