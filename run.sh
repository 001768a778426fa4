#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program against the
# stand-in driver and the sample lab. Arguments go to the program.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"

zelm_install_missing
zelm_build "$ZELM_ROOT/build"

# Qt aborts without a display; say so plainly instead.
if [ -z "${QT_QPA_PLATFORM:-}" ]; then
    if [ -z "${DISPLAY:-}" ]; then
        echo "run.sh: no display (DISPLAY is not set); start it from an X11 session or set QT_QPA_PLATFORM=offscreen." >&2
        exit 1
    fi
    if [[ "$DISPLAY" =~ ^:([0-9]+) ]] && [ ! -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]; then
        echo "run.sh: display $DISPLAY is not reachable; start it from an X11 session or set QT_QPA_PLATFORM=offscreen." >&2
        exit 1
    fi
fi

export LD_LIBRARY_PATH="$ZELM_ROOT/build/simdriver${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export ZELM_SIM_CONFIG="${ZELM_SIM_CONFIG:-$ZELM_ROOT/simdriver/lab.conf}"
# The kernel-driver model of the older cards answers the program's ioctl
# requests through a preloaded interposer; ZELM_SIM_KDRV=0 leaves it out.
if [ "${ZELM_SIM_KDRV:-1}" != "0" ]; then
    export LD_PRELOAD="$ZELM_ROOT/build/simdriver/libzelm_kdrv_sim.so${LD_PRELOAD:+:$LD_PRELOAD}"
fi
exec "$ZELM_ROOT/build/bin/zelm_control" "$@"
