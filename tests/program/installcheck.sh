#!/usr/bin/env bash
# installcheck.sh CMAKE BUILD_DIR PREFIX STANDIN_DIR
# Installs the build into an empty PREFIX and checks what a user gets: the
# program, its desktop entry (as desktop-file-validate judges it) and its
# hicolor icons at their sizes, and nothing else (no stand-in, no tests); the
# installed program answers -v as the built one does.
set -euo pipefail
cmake="$1" build="$2" prefix="$3" standin="$4"
fail() { echo "installcheck: $*" >&2; exit 1; }

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

name=korvanex-zelmcontrol
sizes=(16 24 32 48 64 128 256)
expected=(bin/zelm_control "share/applications/$name.desktop")
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/$name.png"); done
diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f -printf '%P\n' | sort) \
    || fail "installed files differ from the expected ones (- expected, + installed)"

command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (package desktop-file-utils)"
desktop-file-validate "$prefix/share/applications/$name.desktop" || fail "the desktop file does not validate"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for s in "${sizes[@]}"; do
    f="$prefix/share/icons/hicolor/${s}x${s}/apps/$name.png"
    read -r w h < <(od -An -tu1 -j16 -N8 "$f" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "$f is ${w}x${h}, not ${s}x${s}"
done

set +e
"$build/bin/zelm_control" -v; want=$?
LD_LIBRARY_PATH="$standin" "$prefix/bin/zelm_control" -v; got=$?
set -e
[ "$want" -ne 0 ] || fail "the built program answers -v with 0"
[ "$got" -eq "$want" ] || fail "the installed program answers -v with $got, the built one with $want"
echo "installcheck: ${#expected[@]} files, desktop entry valid, -v gives $got"
