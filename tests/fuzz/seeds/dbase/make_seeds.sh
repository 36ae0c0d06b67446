#!/bin/sh
# Writes the seed databases of the dBASE fuzz target into $1 with shapelib's
# dbfcreate and dbfadd: character and numeric fields with records, an empty
# file, and copies changed in place: a deleted record, a big-endian header
# length, logical and date fields, no end-of-file byte, record counts the
# file does not hold and a last record cut short.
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

# Record counts that the file does not hold (three records are there): too
# large, too small, all ones, byte-reversed, zero; and the last record cut
# short with the count still three.
count() {
  cp "$out/trees.dbf" "$out/$1.dbf"
  printf "$2" | dd of="$out/$1.dbf" bs=1 seek=4 conv=notrunc 2>/dev/null
}
count count-large '\005\000\000\000'
count count-small '\001\000\000\000'
count count-ones '\377\377\377\377'
count count-reversed '\000\000\000\003'
count count-zero '\000\000\000\000'
head -c $((size - 9)) "$out/trees.dbf" > "$out/cut.dbf"
