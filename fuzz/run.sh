#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in
# build-fuzz and runs each one over its seed corpus in fuzz/corpus/<target>.
#   fuzz/run.sh [SECONDS] [TARGET...]   SECONDS per target (default 10)
# New inputs go to a scratch folder, never into the repository; a finding
# stops the run with the target's report and leaves the input in build-fuzz/findings.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
seconds="${1:-10}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(setupfile commandline inventory firmwarefile visa versiondoc)

dir="$root/build-fuzz"
if [ ! -f "$dir/build.ninja" ]; then
    CXX=clang++ cmake -S "$here" -B "$dir" -G Ninja >/dev/null
fi
cmake --build "$dir" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$dir/findings"
status=0
for t in "${targets[@]}"; do
    scratch="$(mktemp -d)"
    echo "fuzz_$t: $seconds s"
    if ! "$dir/fuzz_$t" -seed=1 -max_total_time="$seconds" -print_final_stats=0 \
            -artifact_prefix="$dir/findings/$t-" "$scratch" "$here/corpus/$t" >"$dir/fuzz_$t.log" 2>&1; then
        echo "fuzz_$t found a fault:" >&2
        grep -E "violated|ERROR|runtime error|SUMMARY" "$dir/fuzz_$t.log" >&2 || tail -20 "$dir/fuzz_$t.log" >&2
        status=1
    else
        grep -E "^Done" "$dir/fuzz_$t.log" || true
    fi
    rm -rf "$scratch"
done
exit $status
