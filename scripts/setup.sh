# Shared set-up of run.sh and test.sh: install what is missing (Debian 12),
# then configure and build. Sourced, not run.

ZELM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ZELM_PACKAGES=(build-essential cmake ninja-build pkg-config qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev xvfb xauth clang python3 openssl desktop-file-utils)

zelm_install_missing() {
    local missing=()
    local p
    for p in "${ZELM_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# zelm_build BUILD_DIR [cmake options...]
zelm_build() {
    local dir="$1"; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ZELM_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    fi
    cmake --build "$dir" -j "$(nproc)"
}

# zelm_is_version_query ARGS...: true when one argument is the program's
# version query as the program reads its options: an optional "-" or "/",
# then the letter v in either case, whatever follows.
zelm_is_version_query() {
    local a
    for a in "$@"; do
        [[ "$a" =~ ^[-/]?[vV] ]] && return 0
    done
    return 1
}

# zelm_check_display ARGS...: Qt aborts without a display; say so plainly
# instead. The version query is answered before Qt starts and needs none.
zelm_check_display() {
    zelm_is_version_query "$@" && return 0
    [ -n "${QT_QPA_PLATFORM:-}" ] && return 0
    if [ -z "${DISPLAY:-}" ]; then
        echo "run.sh: no display (DISPLAY is not set); start it from an X11 session or set QT_QPA_PLATFORM=offscreen." >&2
        return 1
    fi
    if [[ "$DISPLAY" =~ ^:([0-9]+) ]] && [ ! -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]; then
        echo "run.sh: display $DISPLAY is not reachable; start it from an X11 session or set QT_QPA_PLATFORM=offscreen." >&2
        return 1
    fi
    return 0
}
