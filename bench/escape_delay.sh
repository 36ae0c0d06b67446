#!/bin/sh
# The user's escape during a long load, measured by hand: runshow runs a
# flow that opens a window, saves the variables to before.var, loads a big
# file that is mostly a sparse hole (the sample animation with 64 MB of
# zero bytes after it, or a variable file of 4 GB of zero bytes), then
# saves them to after.var. Once runshow has the big file open and has read
# for a while (0.1 s of the animation, whose load now takes some 0.3 s; a
# second of the variable file), xdotool presses Control+Shift+E in the
# window; the figure is
# the time from that key press to the end of runshow, and whether the icon
# after the load ran (it must not). Runs on a private Xvfb.
#   bench/escape_delay.sh BUILD_DIR [RUNSHOW] [animation|variables ...]
# RUNSHOW defaults to BUILD_DIR/runshow (another build's program, to compare).
set -eu
build=$(cd "${1:?usage: escape_delay.sh BUILD_DIR [RUNSHOW] [kinds]}" && pwd)
shift
runshow=$build/runshow
if [ $# -gt 0 ] && [ -x "$1" ]; then runshow=$1; shift; fi
kinds=${*:-animation variables}
here=$(cd "$(dirname "$0")/.." && pwd)

case "${INSIDE_XVFB:-}" in
'')
  INSIDE_XVFB=1 exec "$here/tests/support/with-xvfb.sh" -s 1280x1024x24 "$0" "$build" "$runshow" $kinds
  ;;
esac

dir=$(mktemp -d /tmp/escapedelayXXXXXX)
trap 'rm -rf "$dir"' EXIT
export BRV_PATHFILE=$build/runtime/corvano.pth

cp "$build/samples/hello_anim.ani" "$dir/tail.ani"
truncate -s +64M "$dir/tail.ani"
printf '@A\n1\n' > "$dir/big.var"
truncate -s 4G "$dir/big.var"

flow() {   # $1: the loading icon's lines
  cat <<EOF
file version=6.02 ident=CORVANO platform=WS
icon type=120 name="create" next=2
slot text="100,100,300,200"
slot text=""
slot text="Load"
slot text=""
slot text="WHITE"
slot text="w"
icon type=53 name="before" next=3
slot text="$dir/before.var"
$1
icon type=53 name="after" next=none
slot text="$dir/after.var"
EOF
}

# Microseconds of the clock.
now() { echo $(($(date +%s%N) / 1000)); }

for kind in $kinds; do
  case $kind in
  animation)
    big=$dir/tail.ani
    load=$(printf 'icon type=1 name="load" next=4\nslot id=102\nslot text="%s"\nslot text="0,0"\nslot text=""' "$big")
    after=0.1
    ;;
  variables)
    big=$dir/big.var
    load=$(printf 'icon type=54 name="load" next=4\nslot text="%s"' "$big")
    after=1
    ;;
  *) echo "unknown kind $kind" >&2; exit 2 ;;
  esac
  rm -f "$dir/before.var" "$dir/after.var"
  flow "$load" > "$dir/flow.qdt"
  "$build/tests/support/qdwrite" "$dir/flow.qdt" "$dir/flow.qd"
  "$runshow" "$dir/flow.qd" > "$dir/out.txt" 2>&1 &
  pid=$!
  # The load has begun once the program holds the big file open.
  tries=0
  until [ -e "$dir/before.var" ] && ls -l /proc/$pid/fd 2>/dev/null | grep -q "$big"; do
    tries=$((tries + 1))
    if [ $tries -gt 3000 ] || ! kill -0 $pid 2>/dev/null; then echo "$kind: the load never began" >&2; break; fi
    sleep 0.01
  done
  sleep $after
  xdotool mousemove 150 150
  start=$(now)
  xdotool key ctrl+shift+e
  wait $pid || true
  end=$(now)
  ran=no
  [ -e "$dir/after.var" ] && ran=yes
  printf '%-10s escape to end of run: %8.3f s   icon after the load ran: %s   (%s)\n' "$kind" \
    "$(echo "$start $end" | awk '{ print ($2 - $1) / 1000000 }')" "$ran" "$runshow"
done
