// Buffered reading of a binary picture file for the raster readers (BMP,
// PCX, IRIS, Sun, Targa). A reader fetches its bytes one at a time in its
// inner loops; going through stdio's getc for each would cost more than the
// decoding itself on a 12-megapixel picture.
//
// End of file behaves as stdio's: `eof` is set only when a read asks for a
// byte that is not there, and moving the position (skip, seek) never sets it.
#pragma once
#include <cstdio>
#include <cstring>

// The user's escape during a picture load (lib/longread.h): a reader asks
// between its blocks, with the bytes it has read, and stops as at the end
// of its file once told. True once the user has escaped; the pipeline
// begins one pace for each load and gives up a load that was escaped.
bool PVloadEscaped(size_t n);

struct PvInput {
  static constexpr size_t BUFSIZE = 1 << 16;
  FILE *fp = nullptr;
  long base = 0;  // file offset of buf[0]
  size_t pos = 0, len = 0;
  bool eof = false, err = false;
  unsigned char buf[BUFSIZE];

  explicit PvInput(FILE *f) : fp(f) {}

  bool done() const { return eof || err; }
  long tell() const { return base + static_cast<long>(pos); }

  // Next byte, or -1 at the end of the file.
  int get() {
    if (pos < len) return buf[pos++];
    if (!fill()) return -1;
    return buf[pos++];
  }

  // Copies up to n bytes; fewer at the end of the file.
  size_t read(void *dst, size_t n) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    size_t got = 0;
    while (got < n) {
      if (pos == len) {
        // Large reads go straight to the destination.
        if (err) return got;
        if (n - got >= BUFSIZE) {
          base += static_cast<long>(len);
          pos = len = 0;
          size_t r = fread(d + got, 1, n - got, fp);
          base += static_cast<long>(r);
          got += r;
          if (got < n) noteEnd();
          return got;
        }
        if (!fill()) return got;
      }
      size_t k = len - pos < n - got ? len - pos : n - got;
      memcpy(d + got, buf + pos, k);
      pos += k;
      got += k;
    }
    return got;
  }

  // Moves the position by n bytes forward, as fseek from the current one.
  void skip(long n) {
    if (n <= 0) return;
    if (static_cast<size_t>(n) <= len - pos) {
      pos += static_cast<size_t>(n);
      return;
    }
    seek(tell() + n);
  }

  bool seek(long offset) {
    if (offset >= base && offset <= base + static_cast<long>(len)) {
      pos = static_cast<size_t>(offset - base);
      eof = false;
      return true;
    }
    if (fseek(fp, offset, SEEK_SET) != 0) {
      err = true;
      return false;
    }
    base = offset;
    pos = len = 0;
    eof = false;
    return true;
  }

 private:
  bool fill() {
    if (err) return false;  // after a failed seek the stream is elsewhere
    base += static_cast<long>(len);
    if (PVloadEscaped(len)) {
      pos = len = 0;
      err = true;
      return false;
    }
    pos = len = 0;
    len = fread(buf, 1, BUFSIZE, fp);
    if (len == 0) {
      noteEnd();
      return false;
    }
    return true;
  }
  void noteEnd() {
    if (ferror(fp)) err = true;
    else eof = true;
  }
};

// Size of the file in bytes, the position left at its start; 0 when it
// cannot be told.
inline long PVfileSize(FILE *fp) {
  long size = 0;
  if (fseek(fp, 0L, SEEK_END) == 0) size = ftell(fp);
  fseek(fp, 0L, SEEK_SET);
  return size < 0 ? 0 : size;
}
