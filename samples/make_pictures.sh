#!/bin/sh
# Makes the sample's pictures in the given directory with netpbm and
# compress: a GIF, and the same picture as a compressed PPM.
set -e
cd "$1"
ppmpat -quiet -madras -randomseed=7 300 200 > hello_display.ppm
pamtogif -quiet hello_display.ppm > hello_display.gif
compress -c -f hello_display.ppm > hello_display.ppm.Z
rm -f hello_display.ppm
