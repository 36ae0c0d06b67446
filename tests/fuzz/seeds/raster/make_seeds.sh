#!/bin/sh
# Writes the seed pictures of the raster-reader fuzz target into $1 with the
# netpbm and ImageMagick writers: small files of every variant of BMP, PCX,
# IRIS, Sun rasterfile and Targa. Seeds of the other raster formats may sit
# beside this script as files of their own.
set -e
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 13 x 6 source picture of a handful of colours, and smaller palettes.
"$(dirname "$0")/../source_ppm.sh" 13 6 > "$work/src.ppm"
pnmquant 8 "$work/src.ppm" > "$work/c8.ppm" 2>/dev/null
pnmquant 16 "$work/src.ppm" > "$work/c16.ppm" 2>/dev/null
ppmtopgm "$work/src.ppm" > "$work/src.pgm"
pgmtopbm "$work/src.pgm" > "$work/src.pbm" 2>/dev/null

ppmtobmp -bpp 24 "$work/src.ppm" > "$out/24.bmp" 2>/dev/null
ppmtobmp -bpp 8 "$work/src.ppm" > "$out/8.bmp" 2>/dev/null
ppmtobmp -bpp 4 "$work/c16.ppm" > "$out/4.bmp" 2>/dev/null
ppmtobmp -bpp 1 "$work/src.pbm" > "$out/1.bmp" 2>/dev/null
ppmtobmp -os2 -bpp 8 "$work/src.ppm" > "$out/os2.bmp" 2>/dev/null
convert "$work/src.ppm" -type Palette -compress RLE BMP3:"$out/rle8.bmp"
convert "$work/src.ppm" BMP:"$out/v5.bmp"
ppmtopcx "$work/c16.ppm" > "$out/4plane.pcx" 2>/dev/null
ppmtopcx -planes 3 "$work/c8.ppm" > "$out/3plane.pcx" 2>/dev/null
ppmtopcx -8bit "$work/src.ppm" > "$out/8.pcx" 2>/dev/null
ppmtopcx -24bit "$work/src.ppm" > "$out/24.pcx" 2>/dev/null
ppmtopcx "$work/src.pbm" > "$out/1.pcx" 2>/dev/null
pnmtosgi "$work/src.ppm" > "$out/rle.rgb"
pnmtosgi -verbatim "$work/src.ppm" > "$out/verbatim.rgb"
pnmtosgi "$work/src.pgm" > "$out/grey.rgb"
pnmtorast "$work/src.ppm" > "$out/8rle.ras" 2>/dev/null
pnmtorast -standard "$work/src.ppm" > "$out/8.ras" 2>/dev/null
pnmtorast "$work/src.pbm" > "$out/1.ras" 2>/dev/null
convert "$work/src.ppm" -type TrueColor sun:"$out/24.ras"
pamtotga -rgb -norle < "$work/src.ppm" > "$out/24.tga"
