#!/bin/sh
# Writes the seed databases of the dBASE fuzz target into $1 with shapelib's
# dbfcreate and dbfadd: character and numeric fields with records, an empty
# file, and copies changed in place: a deleted record, a big-endian header
# length, logical and date fields, no end-of-file byte.
set -e
out=$1
mkdir -p "$out"

rm -f "$out"/*.dbf
dbfcreate "$out/trees.dbf" -s NAME 10 -n HEIGHT 6 1 -n AGE 3 0
dbfadd "$out/trees.dbf" OAK 20.5 120
dbfadd "$out/trees.dbf" ASH 9 31
dbfadd "$out/trees.dbf" OAK 3 7
dbfcreate "$out/empty.dbf" -s A 1

# The first record deleted (its mark at the header length, 129).
cp "$out/trees.dbf" "$out/deleted.dbf"
printf '*' | dd of="$out/deleted.dbf" bs=1 seek=129 conv=notrunc 2>/dev/null

# The header length (0x0081) stored big-endian.
cp "$out/trees.dbf" "$out/bigendian.dbf"
printf '\000\201' | dd of="$out/bigendian.dbf" bs=1 seek=8 conv=notrunc 2>/dev/null

# Logical and date fields: the type letters of one-wide and eight-wide
# character fields changed.
dbfcreate "$out/kinds.dbf" -s OK 1 -s BORN 8 -s NOTE 4
dbfadd "$out/kinds.dbf" T 19991231 memo
dbfadd "$out/kinds.dbf" n 20000101 x
printf 'L' | dd of="$out/kinds.dbf" bs=1 seek=43 conv=notrunc 2>/dev/null
printf 'D' | dd of="$out/kinds.dbf" bs=1 seek=75 conv=notrunc 2>/dev/null
printf 'M' | dd of="$out/kinds.dbf" bs=1 seek=107 conv=notrunc 2>/dev/null

# Without the end-of-file byte.
size=$(wc -c < "$out/trees.dbf")
head -c $((size - 1)) "$out/trees.dbf" > "$out/noeof.dbf"
