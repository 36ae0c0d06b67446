#!/bin/sh
# Writes a plain PPM of W x H pixels in a handful of colours on standard
# output: the source the seed scripts turn into pictures of every format.
#   source_ppm.sh W H
w=$1
h=$2
printf 'P3\n%d %d\n255\n' "$w" "$h"
y=0
while [ $y -lt "$h" ]; do
  x=0
  while [ $x -lt "$w" ]; do
    printf '%d %d %d ' $(( (x * 40) % 256 )) $(( (y * 60) % 256 )) $(( ((x + y) % 3) * 120 ))
    x=$((x + 1))
  done
  printf '\n'
  y=$((y + 1))
done
