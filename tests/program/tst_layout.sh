#!/usr/bin/env bash
# The application's folders depend on each other one way: the main dialog's
# files all lie in mainwindow/ and no other folder includes them (main.cpp
# aside), devices/ (the records, their reader and the tree) includes none of
# the folders above it, remote/ (the resource strings, the cache, the
# discovery and the remote pass) includes of the other folders only devices/
# and program/ and alone calls the driver's discovery, and only program/
# writes on the error output itself (everything else through WriteErrorLine
# and the message boxes of program/messagebox.h).
set -u
cd "$1/zelm_control" || exit 1

fails=0
report() {
    local what="$1" found="$2"
    if [ -n "$found" ]; then
        echo "FAIL: $what:"
        echo "$found" | sed 's/^/  /'
        fails=1
    fi
}

report "files of the main dialog outside mainwindow/" \
    "$(find . -name 'zelmcontrol_*' -not -path './mainwindow/*' | sort)"
report "includes of mainwindow/ outside mainwindow/ and main.cpp" \
    "$(grep -rnE '^\s*#\s*include\s*"mainwindow/' --include='*.cpp' --include='*.h' . \
        | grep -vE '^\./(mainwindow/|main\.cpp:)')"
report "includes of the folders above devices/ in devices/" \
    "$(grep -rnE '^\s*#\s*include\s*"(mainwindow|program|remote|setupdialogs|jobs|firmware|versioncheck)/' devices)"
report "includes of folders other than devices/ and program/ in remote/" \
    "$(grep -rnE '^\s*#\s*include\s*"(mainwindow|setupdialogs|jobs|firmware|versioncheck)/' remote)"
report "the driver's discovery and identification calls outside remote/" \
    "$(grep -rnE 'DrvLib_dw(Discovery|SendIDNRequest)' --include='*.cpp' --include='*.h' . | grep -v '^\./remote/')"
report "error output written outside program/" \
    "$(grep -rnwE 'stderr|cerr' --include='*.cpp' --include='*.h' . | grep -vE '^\./program/|^[^:]+:[0-9]+:\s*//')"

exit $fails
