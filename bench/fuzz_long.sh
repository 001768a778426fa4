#!/usr/bin/env bash
# The long fuzz run (by hand, not in CI): every target for SECONDS (default 30 minutes).
set -euo pipefail
exec "$(dirname "$0")/../fuzz/run.sh" "${1:-1800}"
