#!/usr/bin/env bash
# Long run of the firmware-file reader's fuzz target (clang with libFuzzer):
#   bench/firmwarefile_fuzz_long.sh [SECONDS]   (default 1800)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I "$root/cardaccess" \
    "$root/fuzz/fuzz_firmwarefile.cpp" "$root/cardaccess/firmwarefile.cpp" "$root/cardaccess/firmwarewriter.cpp" \
    -o "$work/fuzz_firmwarefile"
mkdir -p "$work/corpus"
"$work/fuzz_firmwarefile" -max_total_time="${1:-1800}" -max_len=65536 "$work/corpus" "$root/fuzz/corpus/firmwarefile"
