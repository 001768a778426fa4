#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program against the
# stand-in driver and the sample lab. Arguments go to the program.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"

zelm_install_missing
zelm_build "$ZELM_ROOT/build"

zelm_check_display "$@" || exit 1

export LD_LIBRARY_PATH="$ZELM_ROOT/build/simdriver${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export ZELM_SIM_CONFIG="${ZELM_SIM_CONFIG:-$ZELM_ROOT/simdriver/lab.conf}"
# The kernel-driver model of the older cards answers the program's ioctl
# requests through a preloaded interposer; ZELM_SIM_KDRV=0 leaves it out.
if [ "${ZELM_SIM_KDRV:-1}" != "0" ]; then
    export LD_PRELOAD="$ZELM_ROOT/build/simdriver/libzelm_kdrv_sim.so${LD_PRELOAD:+:$LD_PRELOAD}"
fi
exec "$ZELM_ROOT/build/bin/zelm_control" "$@"
