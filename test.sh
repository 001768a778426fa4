#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh          the normal build
#   ./test.sh --asan   the same tests in a build with AddressSanitizer and UBSan
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"

dir="$ZELM_ROOT/build"
opts=()
if [ "${1:-}" = "--asan" ]; then
    dir="$ZELM_ROOT/build-asan"
    opts=(-DZELM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    shift
fi

zelm_install_missing
zelm_build "$dir" "${opts[@]}"
cd "$dir"
ctest --output-on-failure -j "$(nproc)" "$@"
