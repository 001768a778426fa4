#!/usr/bin/env bash
# run.sh's display check, without a display: the version query passes (the
# program answers it before it needs one), every other start is refused with
# the message. The arguments are read as the program reads its options.
set -u
source "$1/scripts/setup.sh"
unset DISPLAY QT_QPA_PLATFORM WAYLAND_DISPLAY

fails=0
check() {
    local expected="$1"; shift
    local err rc
    err="$(zelm_check_display "$@" 2>&1 >/dev/null)"
    rc=$?
    if [ "$expected" = pass ] && { [ $rc -ne 0 ] || [ -n "$err" ]; }; then
        echo "FAIL: [$*] refused (rc $rc): $err"; fails=1
    elif [ "$expected" = refuse ] && { [ $rc -eq 0 ] || [[ "$err" != "run.sh: no display"* ]]; }; then
        echo "FAIL: [$*] not refused (rc $rc): $err"; fails=1
    fi
}

check pass -v
check pass -V
check pass /v
check pass v
check pass -v:
check pass -Vanything
check pass -tm -l2 /V
check pass "" -v
check refuse
check refuse -tm -l2
check refuse --v
check refuse --version
check refuse /-v
check refuse " -v"
check refuse - /
check refuse -x -n71234
exit $fails
