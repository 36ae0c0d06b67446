// Decoder of Huffman-compressed PDS images: variable-length records (a
// 16-bit length, least significant byte first, the record, a pad byte after
// an odd length), text labels up to "END" that point at the objects by
// record number, an ENCODING_HISTOGRAM object of 511 32-bit counts (least
// significant byte first) of the first differences -255 to +255, and one
// record per image line: the line's first sample as it is, then the codes
// of the differences between neighbouring samples, most significant bit of
// each byte first.
//
// The "vdcomp" program is this decoder behind a command line; the picture
// reader runs it and reads what it writes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Counts of a histogram: entry i counts the difference (previous sample
// minus this one) i - 255.
constexpr int PDS_HIST_ITEMS = 511;

// The Huffman tree of a histogram, as the format's encoder builds it.
struct PdsHuffTree {
  struct Node {
    int left = -1, right = -1;  // children; both -1 at a leaf
    int item = -1;              // histogram entry of a leaf
  };
  std::vector<Node> nodes;
  int root = -1;  // -1 when no difference occurs
};

// Builds the tree: leaves of the entries that occur, in rising order of
// count (equal counts in order of entry); the two least frequent nodes are
// joined under a new node, the least frequent to its right, the next to its
// left, and the new node goes before every node of a count not below its
// own, until one node is left.
PdsHuffTree PDShuffTree(const std::uint32_t *hist);

// The "vdcomp" program the PDS reader runs: the project's own, built with
// the run time; when it is not there, it is looked for beside the running
// program, then on the PATH.
extern char pdsDecompressor[1024];

// Decodes a compressed PDS file from `in` and writes the image lines,
// without labels, to `out`. Returns true on success; on failure `why` says
// what was wrong with the file (or with writing).
bool PDShuffDecode(FILE *in, FILE *out, std::string *why);
