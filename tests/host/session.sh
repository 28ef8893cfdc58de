#!/usr/bin/env bash
# The desktop window on a display with a window manager: it opens with its title and size,
# serves the entry document, has its bridge (full screen on and off, failures for unknown
# commands, malformed messages ignored), opens the print dialog for the page's print request,
# keeps its web profile and its loopback port from one run to the next, takes its data folder
# from VENDRIKA_DATA and ends with status 0 when it is closed. Without a display it refuses to
# start. Run by run.sh inside xvfb-run; with a second argument (the checkout's ./run.sh) the first
# window is opened through that command.
set -uo pipefail
app=$1/src/main/vendrika
run_command=${2:-$app}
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
export VENDRIKA_DATA=$work/shop
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The port the window's server announced in a run's output.
served_port() { sed -n 's|^vendrika: serving http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/$1.out"; }

# One run of the window with its in-page checks; RUN names its output files and checks, COMMAND
# starts the window.
exercise() {
  local run=$1 command=$2 out=$work/$1.out err=$work/$1.err pid
  VENDRIKA_HOST_TEST=1 "$command" >"$out" 2>"$err" &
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

# Port 8080 is taken during the first run, so the window's server takes a later one; the second
# run keeps that port although 8080 is free again.
python3 -c 'import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 8080)); s.listen(); time.sleep(600)' 2>/dev/null &
blocker=$!
within 5 bash -c 'echo >/dev/tcp/127.0.0.1/8080' 2>/dev/null
exercise first "$run_command"
kill "$blocker" 2>/dev/null
wait "$blocker" 2>/dev/null
first_port=$(served_port first)
check "first: the window's server avoids the taken port 8080 (got ${first_port:-none})" \
  test -n "$first_port" -a "$first_port" != 8080
check "first: data and web profile are in VENDRIKA_DATA" test -d "$VENDRIKA_DATA/webview" -a -f "$VENDRIKA_DATA/vendrika.db"
check "first: no cookie from an earlier run" has_line "$work/first.out" "^host-test: cookie absent$"
exercise second "$app"
check "second: cookie of the first run is kept" has_line "$work/second.out" "^host-test: cookie kept$"
check "second: the same port as the first run (${first_port:-none})" test "$(served_port second)" = "$first_port"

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
