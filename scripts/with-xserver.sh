#!/usr/bin/env bash
# Runs a command with its own virtual X server: a 1920x1080x24 screen on a display number the
# server picks itself (-displayfd), so a busy display or a stale lock file of a server that died
# never stops the run. A small window manager runs on it, DISPLAY names it for the command, Mesa draws in software, and the server
# ends with the command, whose status is the script's. Inside such a run (QUELT_SHARED_DISPLAY set
# by an outer call, as .ci/run makes) the command shares the outer server instead of starting one.
#
#   scripts/with-xserver.sh ctest --output-on-failure
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 command [arguments...]" >&2
  exit 2
fi

if [ -n "${QUELT_SHARED_DISPLAY:-}" ] && DISPLAY="$QUELT_SHARED_DISPLAY" xdpyinfo >/dev/null 2>&1; then
  export DISPLAY="$QUELT_SHARED_DISPLAY"
  export LIBGL_ALWAYS_SOFTWARE=1
  export SDL_AUDIODRIVER=dummy
  exec "$@"
fi

work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The display number arrives on descriptor 3 once the server listens.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset +extension GLX \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!

for _ in $(seq 1 200); do
  if [ -s "$work/display" ]; then
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with-xserver: Xvfb ended before it answered:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
number=$(tr -dc '0-9' <"$work/display")
if [ -z "$number" ]; then
  echo "with-xserver: Xvfb gave no display number within 10 s" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

export DISPLAY=":$number"
export QUELT_SHARED_DISPLAY="$DISPLAY"
export LIBGL_ALWAYS_SOFTWARE=1
# No sound device here: the window system is started without audio anyway.
export SDL_AUDIODRIVER=dummy
# Mesa's compiled shaders are kept for the whole run (every test, every build's runners): the
# software drivers compile the same fixture, clear and blit shaders in test after test, and the
# compiling was most of the OpenGL tests' time. The tests' own scratch XDG_CACHE_HOME folders
# still hold the engine's caches; this names Mesa's alone.
if [ -z "${MESA_SHADER_CACHE_DIR:-}" ]; then
  export MESA_SHADER_CACHE_DIR="$work/mesa-shader-cache"
fi
if ! xdpyinfo >/dev/null 2>&1; then
  echo "with-xserver: display $DISPLAY does not answer" >&2
  exit 1
fi

# A window manager, as on a desktop: fullscreen desktop windows are sized by it. An empty
# configuration: no tray or desktop menus taking screen space.
printf '<?xml version="1.0"?>\n<JWM></JWM>\n' >"$work/jwmrc"
jwm -f "$work/jwmrc" >"$work/wm.log" 2>&1 &
wm=$!
for _ in $(seq 1 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    break
  fi
  sleep 0.05
done

status=0
"$@" || status=$?
kill "$wm" 2>/dev/null || true
exit "$status"
