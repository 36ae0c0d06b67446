#!/bin/sh
# Writes the seed pictures of the picture-family fuzz targets into
# $1/library (JPEG, TIFF), $1/xpm and $1/science (FITS, PDS, VICAR) with the
# libjpeg, libtiff, netpbm and ImageMagick writers; PDS labels, which no
# Debian tool writes, are written here.
set -e
out=$1
mkdir -p "$out/library" "$out/xpm" "$out/science"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 12 x 7 source picture of a handful of colours, and its grey version.
"$(dirname "$0")/../source_ppm.sh" 12 7 > "$work/src.ppm"
ppmtopgm "$work/src.ppm" > "$work/src.pgm"

lib=$out/library
cjpeg "$work/src.ppm" > "$lib/baseline.jpg"
cjpeg -progressive "$work/src.ppm" > "$lib/progressive.jpg"
cjpeg -grayscale "$work/src.ppm" > "$lib/grey.jpg"
wrjpgcom -comment "a seed" "$lib/baseline.jpg" > "$lib/comment.jpg"
pamtotiff "$work/src.ppm" > "$lib/rgb.tif" 2>/dev/null
pamtotiff -lzw "$work/src.pgm" > "$lib/grey-lzw.tif" 2>/dev/null
pgmtopbm "$work/src.pgm" 2>/dev/null | pamtotiff -miniswhite > "$lib/bilevel.tif" 2>/dev/null
/usr/bin/convert "$work/src.ppm" -colors 16 -type Palette tiff:"$lib/palette.tif"
/usr/bin/convert "$work/src.ppm" -interlace plane tiff:"$lib/planes.tif"
/usr/bin/convert "$work/src.ppm" -define tiff:tile-geometry=16x16 tiff:"$lib/tiles.tif"
/usr/bin/convert "$work/src.ppm" -depth 16 tiff:"$lib/16bit.tif"
/usr/bin/convert "$work/src.ppm" -compress jpeg -sampling-factor 2x2 tiff:"$lib/ycbcr.tif"

ppmtoxpm -hexonly "$work/src.ppm" > "$out/xpm/hex.xpm" 2>/dev/null
ppmtoxpm "$work/src.ppm" > "$out/xpm/names.xpm" 2>/dev/null
/usr/bin/convert "$work/src.ppm" xpm:"$out/xpm/magick.xpm"

sci=$out/science
pamtofits "$work/src.pgm" > "$sci/8bit.fits"
pamtofits "$work/src.ppm" > "$sci/3planes.fits"
/usr/bin/convert "$work/src.pgm" -depth 16 fits:"$sci/16bit.fits"
/usr/bin/convert "$work/src.pgm" -define quantum:format=floating-point -depth 32 fits:"$sci/float.fits"
/usr/bin/convert "$work/src.pgm" vicar:"$sci/magick.vic"
# A fixed-record PDS file: label lines ending in CR LF in two 128-byte
# records, then 16-bit samples.
{
  printf 'NJPL1I00PDS\r\nRECORD_TYPE = FIXED_LENGTH\r\nRECORD_BYTES = 128\r\nLABEL_RECORDS = 2\r\n'
  printf 'FILE_TYPE = IMAGE\r\nIMAGE_LINES = 4\r\nLINE_SAMPLES = 6\r\nSAMPLE_BITS = 16\r\n'
  printf 'SAMPLE_TYPE = LSB_INTEGER\r\nNOTE = "a seed\r\nof two lines"\r\nEND\r\n'
} > "$work/label"
head -c 256 /dev/zero | tr '\0' ' ' > "$work/pad"
cat "$work/label" "$work/pad" | head -c 256 > "$sci/fixed.img"
head -c 48 "$work/src.pgm" >> "$sci/fixed.img"
# Variable-length records (the data goes through vdcomp): a 16-bit length,
# least significant byte first, then the record padded to even length.
rec() { n=${#1}; printf "\\$(printf %o $((n % 256)))\\$(printf %o $((n / 256)))%s" "$1"; [ $((n % 2)) -eq 0 ] || printf ' '; }
{
  rec 'NJPL1I00PDS'; rec 'RECORD_TYPE = VARIABLE_LENGTH'; rec 'RECORD_BYTES = 836'; rec 'LABEL_RECORDS = 2'
  rec 'IMAGE_LINES = 4'; rec 'LINE_SAMPLES = 6'; rec 'SAMPLE_BITS = 8'; rec 'END'
  head -c 24 "$work/src.pgm"
} > "$sci/huffman.imq"
