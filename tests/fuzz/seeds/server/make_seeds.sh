#!/bin/sh
# Writes the seeds of the server-mode fuzz target into $1. Each is a list of
# operations: \375 and a 260-byte record (code in little-endian order, text
# padded with NULs), n and n + 1 bytes of a record in pieces, \377 to end
# the current run, \376 to close the pipe.
set -e
out=$1
mkdir -p "$out"

# rec CODE TEXT: the operation that writes one whole record.
rec() {
  printf '\375'
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
  printf '%s' "$2"
  head -c $((256 - ${#2})) /dev/zero
}

{ rec 1 a.qd; rec 5 x; rec 1 missing.qd; rec 1 b.qd; printf '\376'; } >"$out/serve"
# A record in two pieces of 100 and 160 bytes.
rec 1 a.qd | tail -c 260 >"$out/.rec"
{ printf '\143'; head -c 100 "$out/.rec"; printf '\237'; tail -c 160 "$out/.rec"; } >"$out/pieces"
rm -f "$out/.rec"
# Requests during a run: two arrive, only the last is run; one during that.
{ rec 1 a.qd; rec 1 b.qd; rec 1 c.qd; printf '\377'; rec 1 d.qd; printf '\377\377'; } >"$out/interrupt"
{ rec 1 a.qd; rec 9999 ""; } >"$out/quit-in-run"
# A text of 256 characters without its NUL.
{ printf '\375\001\000\000\000'; head -c 256 /dev/zero | tr '\0' x; } >"$out/no-nul"
{ rec 1 a.qd; printf '\143'; head -c 100 /dev/zero; printf '\376'; } >"$out/closed-in-piece"
