#!/usr/bin/env bash
# Processor time of the busy indicator: 10 s (or the given seconds) of the
# bar animating against the same span with the main thread merely asleep,
# for the process and for the X server, on a Release build. Starts Xvfb when
# no display is set.
#   bench/busy_bench.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-10}

source scripts/lib/display.sh
ensure_display

work=$root/build/busy-bench
echo "=== build (Release)"
cmake -S . -B "$work" -G Ninja -DBRINDEL_WERROR=ON -DBRINDEL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build "$work" --target busy_cpu >/dev/null

# The X server's own time only when this script started it.
echo "=== $seconds s each, display $DISPLAY"
"$work/bench/busy_cpu" "$seconds" "${XVFB_PID:-0}"
