#!/bin/sh
# Writes the seed pictures of the picture-reader fuzz target into $1 with the
# netpbm and ImageMagick writers and compress: small files of every reader
# and variant (GIF 87a/89a, interlaced, with a comment; PBM, PGM and PPM raw
# and plain, 16-bit; X11 bitmap; PCX 8-bit with its palette, 24-bit in three
# planes, 1-bit and of an odd width; compress-format copies).
set -e
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 12 x 7 source picture of a handful of colours.
"$(dirname "$0")/../source_ppm.sh" 12 7 > "$work/src.ppm"

ppmtogif "$work/src.ppm" > "$out/87a.gif" 2>/dev/null
ppmtogif -interlace "$work/src.ppm" > "$out/interlaced.gif" 2>/dev/null
pamtogif -comment "a seed" "$work/src.ppm" > "$out/comment.gif" 2>/dev/null
convert "$work/src.ppm" gif:"$out/magick.gif"
pamtopnm "$work/src.ppm" > "$out/raw.ppm"
pnmtoplainpnm "$work/src.ppm" > "$out/plain.ppm"
pamdepth 1000 "$work/src.ppm" > "$out/16bit.ppm"
ppmtopgm "$work/src.ppm" > "$out/raw.pgm"
pnmtoplainpnm "$out/raw.pgm" > "$out/plain.pgm"
pamdepth 65535 "$out/raw.pgm" > "$out/16bit.pgm"
pgmtopbm "$out/raw.pgm" > "$out/raw.pbm" 2>/dev/null
pnmtoplainpnm "$out/raw.pbm" > "$out/plain.pbm"
pbmtoxbm "$out/raw.pbm" > "$out/bitmap.xbm"
# PCX lines are written as whole bytes per plane: an 11-pixel width gives
# lines of an odd length, in one plane (netpbm) and in three (ImageMagick).
"$(dirname "$0")/../source_ppm.sh" 11 5 > "$work/odd.ppm"
ppmtopcx -8bit "$work/src.ppm" > "$out/8.pcx" 2>/dev/null
ppmtopcx -24bit "$work/src.ppm" > "$out/24.pcx" 2>/dev/null
ppmtopcx "$out/raw.pbm" > "$out/1.pcx" 2>/dev/null
ppmtopcx -8bit "$work/odd.ppm" > "$out/odd.pcx" 2>/dev/null
convert "$work/odd.ppm" pcx:"$out/odd-planes.pcx"
compress -c -f "$out/87a.gif" > "$out/gif.Z" || [ $? -eq 2 ]
compress -c -f "$out/raw.ppm" > "$out/ppm.Z" || [ $? -eq 2 ]
