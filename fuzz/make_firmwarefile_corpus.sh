#!/usr/bin/env bash
# Writes the seed corpus of fuzz_firmwarefile with the project's own writer:
#   fuzz/make_firmwarefile_corpus.sh [BUILD_DIR]   (default build; needs bin/zelm_fwwrite)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="${1:-$root/build}/bin/zelm_fwwrite"
out="$root/fuzz/corpus/firmwarefile"
mkdir -p "$out"
rm -f "$out"/*.kfw
w() { local name="$1"; shift; "$tool" "$@" "$out/$name.kfw"; }
hdr=(--device 20 --component 1122 --version 0x0D0000 --min-driver 9000 --min-base 12)
w tagged_empty "${hdr[@]}"
w tagged_steps "${hdr[@]}" --steps 12,5 --bits 70
w tagged_long_shifts "${hdr[@]}" --steps 3,1 --bits 300 --seed 7
w tagged_extra_words "${hdr[@]}" --tag 3=0x0E0000,1,2 --tag 7=4,5,6 --steps 2,0
w tagged_unknown_tag "${hdr[@]}" --tag 99=1,2 --steps 1,1
w tagged_no_end "${hdr[@]}" --no-end-tag --cut 60
w tagged_counts_beyond "${hdr[@]}" --steps 2,2 --count-a 5000
w tagged_bad_check1 "${hdr[@]}" --check1 0
w tagged_bad_check2 "${hdr[@]}" --steps 4,0 --check2 1
w tagged_flipped_step "${hdr[@]}" --steps 4,2 --flip 120:3
w fixed_empty --fixed --device 20 --component 3 --version 0x120000
w fixed_steps --fixed --device 20 --component 13 --version 0x140100 --steps 10,10 --bits 40
w wrong_identifier --identifier KorvanexFirmwareXY --component 1
echo "corpus written to $out"
