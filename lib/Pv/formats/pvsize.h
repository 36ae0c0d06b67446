// What a picture file can hold, checked against what its header claims
// before the picture is allocated.
//
// A reader knows, from its header, the fewest bytes its picture data can
// take in the file: for uncompressed data the data's own size, for
// run-length data the decoded size divided by the most one byte of the
// stream can give (each reader states its bound beside its check). A file
// cut short still loads, its missing rows filled as the reader does; but a
// file that holds less than a sixteenth of that least size is refused, so
// that a few bytes claiming a huge picture allocate and touch nothing. A
// picture of at most a megabyte is let through whatever its file holds, so
// the small truncated files the readers describe keep loading.
#pragma once

// Picture bytes a file may claim whatever it holds.
constexpr long long PV_SHORT_SLACK = 1LL << 20;
// A file must hold at least this fraction (one part in so many) of its data.
constexpr long long PV_SHORT_PART = 16;

// `have`: bytes of the file from where the picture data starts to its end,
// negative when the header puts the data past the end (always refused);
// `least`: the fewest bytes the claimed data can take; `decoded`: the bytes
// of the picture the reader would allocate.
inline bool PVfileHolds(long long have, long long least, long long decoded) {
  if (have < 0) return false;
  if (decoded <= PV_SHORT_SLACK) return true;
  return have * PV_SHORT_PART >= least;
}

// The fewest bytes of a run-length stream that decodes to `decoded` bytes
// when `in` bytes of the stream give at most `out` decoded bytes.
inline long long PVrunLeast(long long decoded, long long in, long long out) {
  return decoded / out * in;
}

// Comment text a reader keeps of one file (the comment window shows it):
// comments beyond it are dropped, their bytes still read past, so that no
// file makes a reader hold more text than a person reads.
constexpr long long PV_COMMENT_MAX = 1LL << 16;
