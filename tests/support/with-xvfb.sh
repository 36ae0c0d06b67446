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
for _ in $(seq 1 200); do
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
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
