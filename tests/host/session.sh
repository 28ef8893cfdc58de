#!/usr/bin/env bash
# The desktop window on a display with a window manager: it opens with its title and size,
# serves the entry document, has its bridge (full screen on and off, failures for unknown
# commands, malformed messages ignored), opens the print dialog for the page's print request,
# keeps its web profile from one run to the next and ends with status 0 when it is closed.
# Without a display it refuses to start. Run by run.sh inside xvfb-run.
set -uo pipefail
app=$1/src/main/vendrika
work=$(mktemp -d /tmp/vendrika-host.XXXXXX)
passed=0
failed=0

check() {  # NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    echo "ok   $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
}

# Polls COMMAND... every tenth of a second for up to SECONDS.
within() {
  local seconds=$1
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

has_line() { grep -q -- "$2" "$1" 2>/dev/null; }
has_window() { xdotool search --name "^$1\$" >/dev/null 2>&1; }
has_ended() { ! kill -0 "$1" 2>/dev/null; }
screenshot() { command -v import >/dev/null && import -window root "$work/$1.png"; }

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
within 10 wmctrl -m >/dev/null 2>&1 || echo "host: the window manager did not start"

export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# One run of the window with its in-page checks; RUN names its output files and checks.
exercise() {
  local run=$1 out=$work/$1.out err=$work/$1.err pid
  VENDRIKA_HOST_TEST=1 "$app" >"$out" 2>"$err" &
  pid=$!
  check "$run: window \"vendrika\" opens" within 60 has_window vendrika
  check "$run: page's print request opens the print dialog" within 60 has_window Print
  screenshot "$run-print"
  wmctrl -F -c Print
  check "$run: page continues after the print dialog" within 30 has_line "$out" "^host-test: printed$"
  within 30 has_line "$out" "^host-test: done$"
  while read -r verdict name; do
    if [ "$verdict" = pass ]; then check "$run: $name" true; else check "$run: $name" false; fi
  done < <(sed -n 's/^host-test: \(pass\|fail\) /\1 /p' "$out")
  local malformed ignored
  malformed=$(sed -n 's/^host-test: malformed //p' "$out")
  ignored=$(grep -c "ignored a malformed bridge message" "$err")
  check "$run: each malformed message leaves one line on stderr ($ignored of ${malformed:-?})" \
    test "$ignored" = "${malformed:-none}"
  screenshot "$run-window"
  wmctrl -F -c vendrika
  check "$run: closing the window ends the program" within 30 has_ended "$pid"
  wait "$pid"
  local status=$?
  check "$run: exit status 0 after closing (got $status)" test "$status" = 0
}

exercise first
check "first: web profile is kept in the user's data folder" test -d "$XDG_DATA_HOME/vendrika/webview"
check "first: no cookie from an earlier run" has_line "$work/first.out" "^host-test: cookie absent$"
exercise second
check "second: cookie of the first run is kept" has_line "$work/second.out" "^host-test: cookie kept$"

env -u DISPLAY -u WAYLAND_DISPLAY "$app" >"$work/headless.out" 2>"$work/headless.err"
status=$?
check "without a display the program refuses to start (status $status)" test "$status" != 0
check "without a display it says so" has_line "$work/headless.err" "no display available"

kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
if ((failed)); then
  echo "host: output and screenshots are in $work"
else
  rm -rf "$work"
fi
echo "$passed passed, $failed failed"
((failed == 0))
