// Long reads of a user's file. A file that an author names can be of any
// size (a copy that preallocated its room leaves gigabytes of zero bytes
// behind the content), so it is read in blocks, and between blocks the
// user's escape (Control+Shift+E) is looked for: a run the user ends must
// not wait for a read to finish first.
//
// lib/ knows nothing of runs. The run time installs its escape check at
// start-up, as it installs the variable callbacks (cvu.h); without one,
// nothing is ever escaped (a tool, a test of the library alone).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// Non-zero once the user has asked to end the run. The run time's check
// takes only the escape key from the event queues: every other event stays
// queued in its order for the next full event loop.
using CvEscapeCheck = int (*)();
void CVset_escape_check(CvEscapeCheck check);
CvEscapeCheck CVescape_check();
// Asks the installed check now; 0 when none is installed.
int CVuser_escaped();

// How often one long piece of work asks the check: after each MB done, or
// after 50 ms, whichever comes first, counted from its first step. A small
// file is read before it would ask at all; a large one asks a few times a
// second, however slow the work on each block. Zeroed, it is a new pace (a
// record made by calloc may hold one).
struct CvEscapePace {
  static constexpr std::uint64_t EVERY_BYTES = std::uint64_t{1} << 20;
  static constexpr std::int64_t EVERY_MS = 50;
  std::uint64_t bytes = 0;    // done since the check was last asked
  std::int64_t last_ms = 0;   // when it was last asked; 0 before the first step
  bool escaped = false;       // once set, every later step says so at once
  // Counts n more bytes (or units of work) done; true once the user has
  // escaped.
  bool step(std::size_t n);
};

// A file read in blocks of 64 KB through its descriptor, from where the
// descriptor stands. The reader owns neither the descriptor nor the file's
// position beyond what it has read ahead. A read that fails, the end of the
// file and the user's escape all end what it hands out; escaped() and
// error() tell them apart.
class CvBlockReader {
 public:
  static constexpr std::size_t BLOCK = std::size_t{1} << 16;
  explicit CvBlockReader(int fd);
  CvBlockReader(const CvBlockReader &) = delete;
  CvBlockReader &operator=(const CvBlockReader &) = delete;

  // The next byte, -1 at the end.
  int byte() {
    if (pos_ == len_ && !fill()) return -1;
    return buf_[pos_++];
  }
  // A 16-bit little-endian word, 0..65535; -1 when fewer than two bytes are
  // left.
  int word();
  // Exactly n bytes into out, or false (the bytes that were there are
  // taken).
  bool read(void *out, std::size_t n);
  // Up to n bytes into out: how many came (fewer only at the end).
  std::size_t read_some(void *out, std::size_t n);

  bool escaped() const { return pace_.escaped; }
  int error() const { return error_; }   // errno of a failed read, else 0

 private:
  bool fill();

  int fd_;
  std::unique_ptr<unsigned char[]> buf_;
  std::size_t pos_ = 0, len_ = 0;
  bool end_ = false;
  int error_ = 0;
  CvEscapePace pace_;
};
