# Sourced by scripts: makes sure an X display is there for the real windows.
# When DISPLAY is unset, starts Xvfb on a free display number and stops it
# when the sourcing script exits.

ensure_display() {
  if [[ -n "${DISPLAY:-}" ]]; then
    return 0
  fi
  local number
  for number in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] || break
  done
  Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
  local tries
  for tries in $(seq 100); do
    [[ -e /tmp/.X11-unix/X$number ]] && break
    sleep 0.1
  done
  export DISPLAY=":$number"
}
