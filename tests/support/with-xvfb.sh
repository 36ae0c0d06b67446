#!/usr/bin/env bash
# Runs a command on a private Xvfb of its own.
#   with-xvfb.sh [-s WIDTHxHEIGHTxDEPTH] [-x "more server args"] command...
# The server picks a free display number itself (-displayfd), so any number
# of these can run side by side.
set -u
geom=1280x1024x24
extra=""
while [ $# -gt 0 ]; do
  case "$1" in
    -s) geom=$2; shift 2 ;;
    -x) extra=$2; shift 2 ;;
    *) break ;;
  esac
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck disable=SC2086
Xvfb -displayfd 3 -screen 0 "$geom" -nolisten tcp -noreset $extra 3>"$dir/display" 2>"$dir/xvfb.log" &
xpid=$!
# A guard against a server that never comes up, not a bound on how soon it
# does: on a busy machine a start can take many seconds.
for _ in $(seq 1 1200); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$xpid" 2>/dev/null; then
    echo "with-xvfb: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "with-xvfb: Xvfb gave no display number" >&2
  kill "$xpid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
rc=$?
# A server that does not go on a polite request within a few seconds is
# killed, so that a finished test never waits on its server.
kill "$xpid" 2>/dev/null
for _ in $(seq 1 100); do
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.05
done
kill -9 "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
