#!/usr/bin/env bash
# Runs the bundled sample application on $DISPLAY, or on a private Xvfb when
# there is none, and saves a screenshot of the screen while it runs.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$top/$build" && pwd)
export BRV_PATHFILE="$build/runtime/corvano.pth"
sample="$build/samples/hello.qd"
shot="$build/sample.png"
page_shot="$build/sample-page.png"
anim_shot="$build/sample-anim.png"
widgets_shot="$build/sample-widgets.png"

run_it() {
  "$build/runshow" "$sample" &
  pid=$!
  # Take the picture while the sample shows its window.
  sleep "${SAMPLE_SHOT_DELAY:-1.5}"
  if kill -0 "$pid" 2>/dev/null; then
    xwd -root -silent | convert xwd:- "$shot" || echo "run-sample: no screenshot taken" >&2
  fi
  # And once more when the smart-text page shows.
  sleep "${SAMPLE_PAGE_SHOT_DELAY:-3.5}"
  if kill -0 "$pid" 2>/dev/null; then
    xwd -root -silent | convert xwd:- "$page_shot" || echo "run-sample: no page screenshot taken" >&2
  fi
  # And after the animation has played.
  sleep "${SAMPLE_ANIM_SHOT_DELAY:-7}"
  if kill -0 "$pid" 2>/dev/null; then
    xwd -root -silent | convert xwd:- "$anim_shot" || echo "run-sample: no animation screenshot taken" >&2
  fi
  # And when the page of widgets shows.
  sleep "${SAMPLE_WIDGETS_SHOT_DELAY:-3}"
  if kill -0 "$pid" 2>/dev/null; then
    xwd -root -silent | convert xwd:- "$widgets_shot" || echo "run-sample: no widgets screenshot taken" >&2
  fi
  set +e
  wait "$pid"
  status=$?
  set -e
  echo "runshow ended with status $status; screenshots: $shot $page_shot $anim_shot $widgets_shot"
  return $status
}

if [ -n "${DISPLAY:-}" ]; then
  run_it
else
  export -f run_it
  export build sample shot page_shot anim_shot widgets_shot
  "$top/tests/support/with-xvfb.sh" -s 1280x1024x24 bash -c run_it
fi
