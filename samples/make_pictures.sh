#!/bin/sh
# Makes the sample's pictures in the given directory with netpbm and
# compress: a GIF, and the same picture as a compressed PPM; and its movie
# with ffmpeg: six seconds of its test pattern, a counter running in it.
set -e
cd "$1"
ppmpat -quiet -madras -randomseed=7 300 200 > hello_display.ppm
pamtogif -quiet hello_display.ppm > hello_display.gif
compress -c -f hello_display.ppm > hello_display.ppm.Z
rm -f hello_display.ppm
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=240x180:rate=10 -t 6 -c:v ffv1 -y hello_movie.mkv
