# Sourced by scripts: makes sure an X display is there for the real windows.
# ensure_display: when DISPLAY is unset, starts a virtual display
# (start_virtual_display). start_virtual_display: starts Xvfb on a free
# display number, with any further Xvfb options given, sets DISPLAY and
# XVFB_PID, and stops it when the sourcing script exits (a script that sets
# its own EXIT trap stops XVFB_PID there).

ensure_display() {
  if [[ -n "${DISPLAY:-}" ]]; then
    return 0
  fi
  start_virtual_display
}

start_virtual_display() {
  local number
  for number in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] || break
  done
  Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp "$@" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
  local tries
  for tries in $(seq 100); do
    [[ -e /tmp/.X11-unix/X$number ]] && break
    sleep 0.1
  done
  export DISPLAY=":$number"
}
