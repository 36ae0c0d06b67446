#!/usr/bin/env bash
# Runs the bundled sample application on $DISPLAY, or on a private Xvfb when
# there is none, watches it stage by stage (scripts/sample-watch.py), saves
# a screenshot of each stage once it is on the screen, and fails unless the
# whole sample showed and runshow ended by itself with status 0 without a
# failure box.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$top/$build" && pwd)
export BRV_PATHFILE="$build/runtime/corvano.pth"
watch=("python3" "$top/scripts/sample-watch.py" "$build")
if [ -n "${DISPLAY:-}" ]; then
  exec "${watch[@]}"
else
  exec "$top/tests/support/with-xvfb.sh" -s 1280x1024x24 "${watch[@]}"
fi
