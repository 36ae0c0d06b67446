// Segmented container files.
//
// The library keeps the catalog in memory while a file is written; the file
// on disk is whole only after cvFileClose has written the header, the
// catalog and the checksum. Reads of a file opened for reading never reach
// past the seek window, which a reader sets to the segment it reads, so a
// length inside a segment cannot lead a reader into the next one.
#include "lib/cvfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "lib/cvstr.h"
#include "lib/regfile.h"

namespace {

// Filled by the password callback in cvFileOpen and zeroed before each try. All files share it, so
// two opens that ask for a password must not run at the same time.
char password_buffer[CV_PASSWORD_SIZE];

// The high byte of the status word holds the mode of the open file and exists in memory only; the
// low byte is what the file stores.
constexpr std::uint16_t MODE_MASK = 0xff00;
constexpr std::uint16_t STATUS_VALID = 0x1, STATUS_SECURITY = 0x2;
constexpr int COPY_BLOCK = 65534;
constexpr int PASSWORD_TRIES = 5;

// Numbers are laid out byte by byte, lowest first, so 0x1234 becomes 34 12 whatever the byte order
// of the machine. The put and get functions must stay mirror images.
void put16(unsigned char *p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char *p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint16_t get16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t get32(const unsigned char *p) {
  // The bytes are widened before shifting, because a top byte of 0x80 or more shifted by 24 would
  // not fit a signed int.
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// Records the code and returns false, so that a check can fail in one statement. Without a file
// object there is nowhere to keep the code and only the result tells.
bool fail(CvFile *file, std::uint16_t code) {
  if (file) file->error = code;
  return false;
}

// Whole transfers through the descriptor at an offset, or at the current
// position when the offset is negative; the count that was transferred.
std::int64_t read_at(int fd, void *buffer, std::size_t n, std::int64_t offset) {
  std::size_t got = 0;
  auto *out = static_cast<char *>(buffer);
  while (got < n) {
    // With an offset given, the descriptor's position does not move; with a negative one the
    // transfer starts at the position and advances it. Callers depend on this difference.
    ssize_t r = offset < 0 ? read(fd, out + got, n - got)
                           : pread(fd, out + got, n - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (r < 0 && errno == EINTR) continue;
    // End of file and errors both stop the loop with a short count, so callers compare the count
    // with what they asked for.
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<std::int64_t>(got);
}

std::int64_t write_at(int fd, const void *data, std::size_t n, std::int64_t offset) {
  std::size_t done = 0;
  const auto *in = static_cast<const char *>(data);
  while (done < n) {
    ssize_t r = offset < 0 ? write(fd, in + done, n - done)
                           : pwrite(fd, in + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t position(const CvFile *file) { return lseek(file->fd, 0, SEEK_CUR); }
// The size of the file; the position stays where it is.
std::int64_t file_end(const CvFile *file) {
  struct stat st;
  return fstat(file->fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// These bits are set only at the end of a successful cvFileOpen, so during the checks of the open
// a file does not yet count as being written.
bool writing(const CvFile *file) { return (file->header.status & CV_MODE_WRITE) != 0; }
bool updating(const CvFile *file) { return writing(file) && (file->header.status & CV_MODE_UPDATE); }

void close_descriptor(CvFile *file) {
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  file->header.status &= static_cast<std::uint16_t>(~MODE_MASK);
}

// The entry at the catalog's index, with the array grown when the index lies past its end. The
// pointer becomes invalid when the array grows again, so it must not be kept across grow_entries.
CvCatalogEntry *current_entry(CvFile *file) {
  CvCatalog &c = file->catalog;
  if (c.index < 0) return nullptr;
  if (static_cast<std::size_t>(c.index) >= c.entries.size()) {
    try {
      c.entries.resize(static_cast<std::size_t>(c.index) + 1);
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
  }
  return &c.entries[static_cast<std::size_t>(c.index)];
}

bool grow_entries(CvFile *file) {
  try {
    // One slot more than the count is kept for the segment opened next: with three segments the
    // array has four entries and the new one is filled in at index 3.
    file->catalog.entries.resize(static_cast<std::size_t>(file->catalog.count) + 1);
  } catch (const std::bad_alloc &) {
    return fail(file, CV_ERR_MEMORY);
  }
  return true;
}

// Takes over the malloc'ed string and frees the previous one. The length counts the NUL, so "abc"
// gives 4, while no name gives 0.
void set_name(CvSegment *segment, char *owned) {
  std::free(segment->name);
  segment->name = owned;
  segment->name_length = owned ? static_cast<std::uint16_t>(std::strlen(owned) + 1) : 0;
}

// Reads the header and name of the segment at an offset into the segment
// object. The segment must lie whole before the catalog of a file that is
// read: its length covers its header and name, and its name ends with a NUL.
bool read_segment_at(CvFile *file, std::uint32_t offset, CvSegment *segment) {
  unsigned char h[CV_SEGMENT_HEADER_SIZE];
  if (read_at(file->fd, h, sizeof h, offset) != CV_SEGMENT_HEADER_SIZE) return fail(file, CV_ERR_COPY_SEGMENT);
  const std::uint32_t length = get32(h + 4);
  const std::uint16_t name_length = get16(h + 8);
  // The stored length includes the 10 header bytes and the name. A name of 5 bytes therefore needs
  // a length of at least 15; anything less would make the data length negative.
  if (length < CV_SEGMENT_HEADER_SIZE + static_cast<std::uint32_t>(name_length)) return fail(file, CV_ERR_COPY_SEGMENT);
  // Added in 64 bits, since two 32-bit values can sum past the 32-bit range and wrap to a small
  // number that passes the test.
  if (!writing(file) && static_cast<std::uint64_t>(offset) + length > file->header.catalog_offset)
    return fail(file, CV_ERR_COPY_SEGMENT);
  char *name = nullptr;
  if (name_length) {
    name = static_cast<char *>(std::malloc(name_length));
    if (!name) return fail(file, CV_ERR_MEMORY);
    if (read_at(file->fd, name, name_length, offset + CV_SEGMENT_HEADER_SIZE) != name_length) {
      std::free(name);
      return fail(file, CV_ERR_COPY_SEGMENT);
    }
    name[name_length - 1] = 0;
  }
  // The object is changed only after all reads have succeeded, so a failure leaves its former name
  // and fields in place.
  std::free(segment->name);
  segment->name = name;
  segment->type = get16(h);
  segment->version = get16(h + 2);
  segment->length = length;
  segment->name_length = name_length;
  segment->seek = static_cast<std::int64_t>(offset) + CV_SEGMENT_HEADER_SIZE + name_length;
  return true;
}

// Finds the next entry from the catalog's current index whose type (0 any)
// and name (null or empty any) match.
bool find_segment(CvSegment *segment, std::uint16_t type, const char *name) {
  CvFile *file = segment->file;
  if (!file || file->fd < 0) return fail(file, CV_ERR_OPEN);
  const bool named = name && *name;
  const std::uint32_t hash = named ? cvSegmentHashName(name) : 0;
  CvCatalog &c = file->catalog;
  // The index left by the last match is where the search resumes. That makes cvSegmentNext a plain
  // repeat of the call, with cvSegmentFirst setting the index to zero beforehand.
  for (int i = std::max(c.index, 0); i < c.count; ++i) {
    const CvCatalogEntry &e = c.entries[static_cast<std::size_t>(i)];
    if (type && e.type != type) continue;
    // The hash in the catalog rules out most entries without touching the disk. Different names
    // can share a hash, so the stored name is compared afterwards, ignoring case as the hash does.
    if (named && e.hash != hash) continue;
    if (!read_segment_at(file, e.offset, segment)) return false;
    if (named && strcmpi(segment->name ? segment->name : "", name) != 0) continue;
    // The index now stands one past the match. Whoever needs the matching entry itself has to step
    // back, as cvSegmentOpen does for an update.
    c.index = i + 1;
    // The position is left on the first data byte, ready for cvFileRead.
    lseek(file->fd, segment->seek, SEEK_SET);
    return true;
  }
  c.index = c.count;
  return fail(file, CV_ERR_NO_SEGMENT);
}

bool write_segment_header_at(CvFile *file, const CvSegment *s, std::int64_t offset) {
  unsigned char h[CV_SEGMENT_HEADER_SIZE];
  put16(h, s->type);
  put16(h + 2, s->version);
  put32(h + 4, s->length);
  put16(h + 8, s->name_length);
  if (write_at(file->fd, h, sizeof h, offset) != CV_SEGMENT_HEADER_SIZE) return fail(file, CV_ERR_SHORT_WRITE);
  return true;
}

// The value is handed out in every case and the result tells whether it is the expected one:
// expecting 1 of a field that holds 2 stores 2 and returns 0. The value of `any` accepts
// everything. Comparing in 64 bits keeps a 32-bit 0xFFFFFFFF distinct from -1.
template <class T> int get_field(T field, T *out, std::int64_t expected, std::int64_t any) {
  if (out) *out = field;
  return expected == any || static_cast<std::int64_t>(field) == expected;
}

}  // namespace

// ---- File objects ---------------------------------------------------------

int cvNewFileObject(CvFile **out) {
  auto *file = new (std::nothrow) CvFile{};
  if (out) *out = file;
  if (!file) return 0;
  file->fd = -1;
  std::memcpy(file->header.magic, "BRVF", 4);
  file->header.version = 1;
  file->header.status = STATUS_VALID;
  file->catalog.id = 1;
  file->catalog.version = 1;
  file->catalog.length = CV_CATALOG_HEADER_SIZE;
  file->catalog.entries.resize(1);
  file->seek_low = 0;
  file->seek_high = CV_SEEK_MAX;
  return 1;
}

int cvDeleteFileObject(CvFile *file) {
  if (!file) return 0;
  // cvFileClose completes a file being written, so deleting the object also finishes the file. It
  // can return with the descriptor still open when neither read nor write mode is set, and then
  // the descriptor is closed here.
  if (file->fd >= 0 && !cvFileClose(file)) close_descriptor(file);
  file->error = 0;
  delete file;
  return 1;
}

// A new file gets its first bytes written at once; an existing one is checked for magic, version,
// catalog, checksum and password before it counts as open. The mode bits are set last, and every
// failure after opening closes the descriptor and leaves the error code in the object.
int cvFileOpen(CvFile *file, const char *path, std::uint16_t mode, CvPasswordProc callback, const char *password) {
  if (!file) return 0;
  if (!path || !*path) return fail(file, CV_ERR_NO_PATH);
  if (file->fd >= 0) return fail(file, CV_ERR_OPEN);
  const bool write = mode & CV_MODE_WRITE, update = write && (mode & CV_MODE_UPDATE);
  // A new file starts empty: old bytes of a file of the same name would
  // stay behind the header, unread but kept.
  if (write && !update)
    file->fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  else if (update)
    file->fd = open(path, O_RDWR | O_CLOEXEC);
  else
    file->fd = CVopen_regular(path, O_CLOEXEC);
  if (file->fd < 0) return fail(file, CV_ERR_OPEN);
  file->seek_low = 0;
  file->seek_high = CV_SEEK_MAX;

  if (write && !update) {
    file->header.type = 0;
    file->header.attributes = (mode & CV_MODE_PROTECT) ? 0x8000 : 0;
    file->header.status = STATUS_VALID;
    file->catalog.count = 0;
    file->catalog.index = 0;
    file->catalog.length = CV_CATALOG_HEADER_SIZE;
    file->catalog.entries.assign(1, CvCatalogEntry{});
    // This reserves the first 38 bytes, 20 of header and 18 of security data, so the first segment
    // begins at offset 38. The checksum of 0 is a filler: cvFileClose writes both parts again with
    // their final values. A null password gives hash 0.
    if (!cvFilePutHeader(file) || !cvFileSetSecurity(file, cvSegmentHashName(password), 0)) {
      close_descriptor(file);
      return 0;
    }
    lseek(file->fd, 0, SEEK_END);
    file->header.status |= mode & MODE_MASK;
    return 1;
  }

  std::uint32_t sum = 0, hash = 0, stored = 0;
  bool ok = cvFileGetHeader(file);
  if (ok && std::memcmp(file->header.magic, "BRVF", 4) != 0) ok = fail(file, CV_ERR_MAGIC);
  if (ok && file->header.version != 1) ok = fail(file, CV_ERR_VERSION);
  // The order matters: the header tells where the catalog is, and the checksum needs the catalog's
  // length from the step before. The first failure stops the chain and keeps its own error code.
  ok = ok && cvFileGetCatalog(file) && cvFileCalcChecksum(file, &sum) && cvFileGetSecurity(file, &hash, &stored);
  if (ok && sum != stored) ok = fail(file, CV_ERR_CHECKSUM);
  if (ok) {
    const bool protect = file->header.attributes & 0x8000;
    // Hash 0 means that no password was set. Such a file opens without one, unless its attributes
    // mark it protected and the caller has not passed CV_MODE_PROTECT.
    if (hash == 0 && ((mode & CV_MODE_PROTECT) || !protect)) {
      // no password needed
    } else if (callback) {
      if (hash != 0) {
        int tries = 0;
        for (; tries < PASSWORD_TRIES; ++tries) {
          std::memset(password_buffer, 0, sizeof password_buffer);
          if (!callback(password_buffer, password)) {
            ok = fail(file, CV_ERR_PASSWORD);
            break;
          }
          // The callback may fill the whole buffer, and the hash reads up to a NUL.
          password_buffer[CV_PASSWORD_SIZE - 1] = 0;
          if (cvSegmentHashName(password_buffer) == hash) break;
        }
        // A match leaves the loop early with fewer tries counted, so reaching the limit means that
        // five answers were wrong. A callback that returns 0 gives up at once with a different
        // code.
        if (ok && tries == PASSWORD_TRIES) ok = fail(file, CV_ERR_PASSWORDS);
      }
    } else if (password) {
      if (cvSegmentHashName(password) != hash) ok = fail(file, CV_ERR_PASSWORD);
    } else {
      ok = fail(file, CV_ERR_NEED_PASSWORD);
    }
  }
  if (!ok) {
    close_descriptor(file);
    return 0;
  }
  file->header.status |= mode & MODE_MASK;
  return 1;
}

int cvFileClose(CvFile *file) {
  if (!file || file->fd < 0) return 0;
  file->seek_low = 0;
  file->seek_high = CV_SEEK_MAX;
  if (writing(file)) {
    bool ok = true;
    if (!updating(file)) {
      // A new file has its segments one after the other, so the catalog goes where the last one
      // ends.
      file->header.catalog_offset = static_cast<std::uint32_t>(file_end(file));
    } else {
      lseek(file->fd, file->header.catalog_offset, SEEK_SET);
    }
    std::uint32_t hash = 0, stored = 0, sum = 0;
    // The checksum is computed from the bytes on disk, so the header and catalog must be written
    // before it. The password hash is read back first because cvFileSetSecurity writes hash and
    // checksum together.
    ok = cvFilePutHeader(file) && cvFilePutCatalog(file) && cvFileGetSecurity(file, &hash, &stored) &&
         cvFileCalcChecksum(file, &sum) && cvFileSetSecurity(file, hash, sum);
    // The descriptor goes in every case: a failed close must not leave a
    // half-written file open behind the caller's back. The data reaches the
    // disk before the file counts as written.
    if (ok && fsync(file->fd) != 0) ok = fail(file, CV_ERR_CLOSE);
    const int fd = file->fd;
    file->fd = -1;
    file->header.status &= static_cast<std::uint16_t>(~MODE_MASK);
    // A failed close is reported only when nothing failed earlier, so the first error code
    // survives.
    if (close(fd) != 0 && ok) ok = fail(file, CV_ERR_CLOSE);
    return ok;
  }
  if (!(file->header.status & CV_MODE_READ)) return fail(file, CV_ERR_CLOSE_MODE);
  const int fd = file->fd;
  file->fd = -1;
  file->header.status &= static_cast<std::uint16_t>(~MODE_MASK);
  if (close(fd) != 0) return fail(file, CV_ERR_CLOSE);
  return 1;
}

int cvFileGetHeader(CvFile *file) {
  unsigned char h[CV_FILE_HEADER_SIZE];
  if (read_at(file->fd, h, sizeof h, 0) != CV_FILE_HEADER_SIZE) return fail(file, CV_ERR_HEADER_READ);
  std::memcpy(file->header.magic, h, 4);
  file->header.attributes = get16(h + 4);
  file->header.version = get16(h + 6);
  file->header.type = get16(h + 8);
  // Only the low byte comes from the file; the mode bits of the object are kept.
  file->header.status = static_cast<std::uint16_t>((file->header.status & MODE_MASK) | (get16(h + 10) & 0xff));
  file->header.stamp = get32(h + 12);
  file->header.catalog_offset = get32(h + 16);
  return 1;
}

int cvFilePutHeader(CvFile *file) {
  // Every write renews the stamp, which lies in the range the checksum covers. A checksum computed
  // before this call therefore no longer fits.
  file->header.stamp = cvFileGetRandomValue();
  unsigned char h[CV_FILE_HEADER_SIZE];
  std::memcpy(h, file->header.magic, 4);
  put16(h + 4, file->header.attributes);
  put16(h + 6, file->header.version);
  put16(h + 8, file->header.type);
  put16(h + 10, file->header.status & 0xff);
  put32(h + 12, file->header.stamp);
  put32(h + 16, file->header.catalog_offset);
  if (write_at(file->fd, h, sizeof h, 0) != CV_FILE_HEADER_SIZE) return fail(file, CV_ERR_HEADER_WRITE);
  return 1;
}

int cvFileGetSize(int fd, std::int64_t *size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return 0;
  if (size) *size = st.st_size;
  return 1;
}

int cvFileGethFile(CvFile *file) { return file ? file->fd : -1; }

int cvFileHasSecurity(CvFile *file) { return file && (file->header.status & STATUS_SECURITY) ? 1 : 0; }

// The value is the current time in seconds, so two calls within one second return the same number.
std::uint32_t cvFileGetRandomValue() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// ---- Segments -------------------------------------------------------------

int cvNewSegmentObject(CvSegment **out, CvFile *file) {
  // Allocated with calloc, so name, flags and position start as zero, and it must be released
  // through cvDeleteSegmentObject, which uses free. The file is only referred to and has to
  // outlive the segment.
  auto *s = static_cast<CvSegment *>(std::calloc(1, sizeof(CvSegment)));
  if (out) *out = s;
  if (!s) return fail(file, CV_ERR_MEMORY);
  s->file = file;
  return 1;
}

int cvDeleteSegmentObject(CvSegment *segment) {
  if (!segment) return 0;
  std::free(segment->name);
  std::free(segment);
  return 1;
}

int cvSegmentFirst(CvSegment *segment, std::uint16_t type, const char *name) {
  if (!segment || !segment->file) return 0;
  segment->file->catalog.index = 0;
  return find_segment(segment, type, name);
}

int cvSegmentNext(CvSegment *segment, std::uint16_t type, const char *name) {
  if (!segment || !segment->file) return 0;
  // The search position is stored in the file, not in the segment. Two searches on one file
  // disturb each other, and opening or closing a segment for writing in between moves the position
  // too.
  return find_segment(segment, type, name);
}

// Reading finds the segment and narrows the window to its data. Updating does the same when the
// segment exists and otherwise appends one. A new file always gets a new segment, even when the
// name is already there.
int cvSegmentOpen(CvSegment *segment, std::uint16_t type, const char *name) {
  if (!segment || !segment->file) return 0;
  CvFile *file = segment->file;
  if (file->fd < 0) return fail(file, CV_ERR_OPEN);
  segment->appended = false;
  if (!writing(file)) {
    if (!cvSegmentFirst(segment, type, name)) return 0;
    segment->open_for_write = false;
    std::uint32_t data = 0;
    cvSegmentGetDataLength(segment, &data);
    // A segment at offset 38 with a 4-byte name and a length of 114 has its data at 38 + 10 + 4 =
    // 52 and 114 - 14 = 100 bytes of it, so the window runs from 52 to 152.
    return cvFileLimitSeek(file, segment->seek, segment->seek + data);
  }
  segment->open_for_write = true;
  if (updating(file)) {
    if (cvSegmentFirst(segment, type, name)) {
      // The search stopped one past the match; cvSegmentClose takes the entry at the index and
      // needs the matching one.
      file->catalog.index -= 1;
      std::uint32_t data = 0;
      cvSegmentGetDataLength(segment, &data);
      return cvFileLimitSeek(file, segment->seek, segment->seek + data);
    }
    // The failed search left an error code, but for an update a missing segment just means that a
    // new one is appended.
    file->error = 0;
  }
  if (file->catalog.count >= CV_MAX_ENTRIES) return fail(file, CV_ERR_MEMORY);
  file->catalog.index = file->catalog.count;
  if (!grow_entries(file)) return 0;
  std::int64_t at;
  if (updating(file)) {
    // Written over the old catalog, which the close writes again after it.
    at = lseek(file->fd, file->header.catalog_offset, SEEK_SET);
    segment->appended = true;
  } else {
    at = lseek(file->fd, 0, SEEK_END);
  }
  // Offsets are stored in 32 bits, so the position is checked before it is narrowed for the
  // catalog entry.
  if (at < 0 || at > CV_SEEK_MAX) return fail(file, CV_ERR_SEEK);
  CvCatalogEntry &e = file->catalog.entries[static_cast<std::size_t>(file->catalog.index)];
  e = CvCatalogEntry{1, type, cvSegmentHashName(name), static_cast<std::uint32_t>(at), 0};
  char *copy = nullptr;
  if (name && *name) {
    copy = strdup(name);
    if (!copy) return fail(file, CV_ERR_MEMORY);
    // The stored name length is 16 bits wide and includes the NUL. Cutting at 0xfffe leaves 65534
    // characters plus the NUL, 65535 in all, the largest value that fits.
    if (std::strlen(copy) + 1 > 0xffff) copy[0xfffe] = 0;
  }
  set_name(segment, copy);
  segment->type = type;
  segment->version = 1;
  segment->length = 0;
  segment->seek = at + CV_SEGMENT_HEADER_SIZE + segment->name_length;
  // The header goes out with length 0 to hold its place, because the size of the data is not known
  // yet; cvSegmentClose writes it again with the real length. The call leaves the position on the
  // first data byte.
  if (!cvSegmentWriteHeader(segment)) return 0;
  return cvFileLimitSeek(file, segment->seek, CV_SEEK_MAX);
}

int cvSegmentClose(CvSegment *segment) {
  if (!segment || !segment->file) return 0;
  CvFile *file = segment->file;
  cvFileLimitSeek(file, 0, CV_SEEK_MAX);
  if (!segment->open_for_write || file->fd < 0) return 1;
  segment->open_for_write = false;
  // Between open and close of a written segment the catalog index must stay where the open put it,
  // or the length ends up in another segment's entry.
  CvCatalogEntry *e = current_entry(file);
  if (!e) return fail(file, CV_ERR_MEMORY);
  // The way back from the first data byte to the header: 52 - 10 - 4 = 38. It relies on the name
  // length being the same as at the open.
  const std::int64_t start = segment->seek - CV_SEGMENT_HEADER_SIZE - segment->name_length;
  if (!updating(file) || segment->appended) {
    // Behind an appended segment bytes of the old catalog may remain, so its end is the current
    // position and not the end of the file. The position must therefore stand after the last data
    // byte when the segment is closed.
    const std::int64_t end = segment->appended ? position(file) : file_end(file);
    if (end < start || end > CV_SEEK_MAX) return fail(file, CV_ERR_SEEK);
    segment->length = static_cast<std::uint32_t>(end - start);
    e->length = segment->length;
    if (!write_segment_header_at(file, segment, start)) return 0;
    if (segment->appended) {
      // What is left of the old catalog beyond the new segment goes.
      if (ftruncate(file->fd, end) != 0) return fail(file, CV_ERR_SHORT_WRITE);
      // The catalog now belongs right after the new segment, and cvFileClose writes it there.
      file->header.catalog_offset = static_cast<std::uint32_t>(end);
    }
    // A segment enters the count only here, so one that was opened but never closed is not listed
    // in the catalog.
    file->catalog.count = static_cast<std::uint16_t>(file->catalog.count + 1);
    cvFileSetCatalogLength(file);
    // Provides the spare slot for the next segment. It may move the array, so `e` must not be used
    // after this.
    if (!grow_entries(file)) return 0;
    file->catalog.index = file->catalog.count;
    lseek(file->fd, end, SEEK_SET);
    return 1;
  }
  // Rewritten in place: the old header, with the old length, stays valid.
  return write_segment_header_at(file, segment, e->offset);
}

int cvSegmentEnumNames(CvFile *file, std::uint16_t type, CvNameProc callback, void *data) {
  if (!file || !callback) return 0;
  CvSegment *s = nullptr;
  if (!cvNewSegmentObject(&s, file)) return 0;
  int ok = cvSegmentFirst(s, type, nullptr);
  while (ok) {
    // A callback returning 0 ends the listing early. The name it gets belongs to the segment
    // object and is freed at the next match, so it must be copied to be kept.
    if (!callback(s->name ? s->name : "", data)) break;
    ok = cvSegmentNext(s, type, nullptr);
  }
  cvDeleteSegmentObject(s);
  // Running out of matching segments is the normal end of the listing and not an error.
  if (file->error == CV_ERR_NO_SEGMENT) file->error = 0;
  return file->error == 0;
}

int cvSegmentCopySegToNewName(CvFile *source, CvFile *target, const char *name, const char *new_name,
                              std::uint16_t type) {
  if (!source || !target) return 0;
  // The security data is written by cvFileSetSecurity at a fixed place and cannot be copied as an
  // ordinary segment. This and the other failures are reported in the target file, not in the
  // source.
  if (type == 1 || type == CV_SEGMENT_SECURITY) return fail(target, CV_ERR_COPY_TYPE);
  if (!(source->header.status & CV_MODE_READ)) return fail(target, CV_ERR_COPY_SOURCE);
  if (!writing(target)) return fail(target, CV_ERR_NOT_WRITING);
  CvSegment *in = nullptr, *out = nullptr;
  cvNewSegmentObject(&in, source);
  cvNewSegmentObject(&out, target);
  if (!in || !out) {
    cvDeleteSegmentObject(in);
    cvDeleteSegmentObject(out);
    return fail(target, CV_ERR_COPY_OBJECT);
  }
  // The source is opened first, so a name that does not exist there leaves no empty segment in the
  // target.
  bool ok = cvSegmentOpen(in, type, name) && cvSegmentOpen(out, type, new_name);
  if (!ok) target->error = CV_ERR_COPY_SEGMENT;
  char *block = ok ? static_cast<char *>(std::malloc(COPY_BLOCK)) : nullptr;
  if (ok && !block) ok = fail(target, CV_ERR_MEMORY);
  std::uint32_t left = 0;
  if (ok) cvSegmentGetDataLength(in, &left);
  while (ok && left > 0) {
    // The data moves in blocks of at most 65534 bytes: 150000 bytes go as 65534, 65534 and 18932.
    const std::uint32_t n = std::min<std::uint32_t>(left, COPY_BLOCK);
    std::uint32_t got = 0, put = 0;
    // cvFileRead also succeeds with fewer bytes than asked for. The remaining length says how many
    // there must be, so a short block fails the copy.
    if (!cvFileRead(source, n, block, &got) || got != n) {
      ok = fail(target, CV_ERR_COPY_SEGMENT);
      break;
    }
    ok = cvFileWrite(target, n, block, &put);
    left -= n;
  }
  std::free(block);
  cvSegmentClose(in);
  // Closing writes the length into the header and the catalog, so the copy is complete only when
  // this succeeds.
  if (!cvSegmentClose(out)) ok = false;
  cvDeleteSegmentObject(in);
  cvDeleteSegmentObject(out);
  return ok;
}

int cvSegmentCopySeg(CvFile *source, CvFile *target, const char *name, std::uint16_t type) {
  return cvSegmentCopySegToNewName(source, target, name, name, type);
}

// Each character, in upper case, is multiplied by its position from 1 and by the character before
// it; the first counts as its own predecessor. "ab" gives 1 * 65 * 65 + 2 * 66 * 65 = 12805, and
// so does "AB". Sums wrap at 32 bits. The results are stored in files, so a change would make
// existing names and passwords stop matching.
std::uint32_t cvSegmentHashName(const char *text) {
  if (!text || !*text) return 0;
  std::uint32_t sum = 0, prev = static_cast<unsigned char>(cv_toupper(static_cast<unsigned char>(text[0])));
  std::uint32_t k = 1;
  for (const char *p = text; *p; ++p, ++k) {
    const std::uint32_t d = static_cast<unsigned char>(cv_toupper(static_cast<unsigned char>(*p)));
    sum += k * d * prev;
    prev = d;
  }
  return sum;
}

int cvSegmentWriteHeader(CvSegment *segment) {
  if (!segment || !segment->file) return 0;
  return cvFileWriteSegmentHeader(segment->file, segment->type, segment->version, segment->length,
                                  segment->name_length ? static_cast<std::uint16_t>(segment->name_length - 1) : 0,
                                  segment->name);
}

int cvFileReadSegmentHeader(CvFile *file, std::uint16_t *type, std::uint16_t *version, std::uint32_t *length,
                            std::uint16_t *name_length) {
  unsigned char h[CV_SEGMENT_HEADER_SIZE];
  // Reads from the current position and leaves it behind the fixed 10 bytes, where the name
  // follows if the length returned is not zero.
  if (read_at(file->fd, h, sizeof h, -1) != CV_SEGMENT_HEADER_SIZE) return fail(file, CV_ERR_COPY_SEGMENT);
  if (type) *type = get16(h);
  if (version) *version = get16(h + 2);
  if (length) *length = get32(h + 4);
  if (name_length) *name_length = get16(h + 8);
  return 1;
}

// The name length given is that of the text; the header stores it with its
// NUL, which is written too.
int cvFileWriteSegmentHeader(CvFile *file, std::uint16_t type, std::uint16_t version, std::uint32_t length,
                             std::uint16_t name_length, const char *name) {
  CvSegment s{};
  s.type = type;
  s.version = version;
  s.length = length;
  const bool named = name && name_length;
  s.name_length = named ? static_cast<std::uint16_t>(name_length + 1) : 0;
  // All parts are written at offsets counted from here, which leaves the position unmoved; the
  // seek at the end puts it on the first data byte.
  const std::int64_t at = position(file);
  if (!write_segment_header_at(file, &s, at)) return 0;
  if (named) {
    if (write_at(file->fd, name, name_length, at + CV_SEGMENT_HEADER_SIZE) != name_length ||
        write_at(file->fd, "", 1, at + CV_SEGMENT_HEADER_SIZE + name_length) != 1)
      return fail(file, CV_ERR_SHORT_WRITE);
  }
  lseek(file->fd, at + CV_SEGMENT_HEADER_SIZE + s.name_length, SEEK_SET);
  return 1;
}

// ---- Positioning and transfer -------------------------------------------

int cvFileLimitSeek(CvFile *file, std::int64_t low, std::int64_t high) {
  // The limits are stored without a check against the file. cvFileSeek keeps to both ends, while
  // cvFileRead and cvFileWrite look only at the upper one.
  if (!file) return 0;
  file->seek_low = low;
  file->seek_high = high;
  return 1;
}

int cvFileLimitGet(CvFile *file, std::int64_t *low, std::int64_t *high) {
  if (!file) return 0;
  if (low) *low = file->seek_low;
  if (high) *high = file->seek_high;
  return 1;
}

int cvFileSeek(CvFile *file, std::int64_t offset, int whence, std::int64_t *out) {
  if (!file || file->fd < 0) return 0;
  // 0 counts from the start of the file, 2 from its end, and other values from the current
  // position. Offsets are those of the file and not of the open segment.
  const std::int64_t base = whence == 0 ? 0 : whence == 2 ? file_end(file) : position(file);
  if (base < 0) return fail(file, CV_ERR_SEEK);
  const std::int64_t target = base + offset;
  // The upper limit itself is allowed: with a window of 52 to 152 a seek to 152 stands at the end
  // of the data, and 153 fails.
  if (target < file->seek_low || target > file->seek_high) return fail(file, CV_ERR_SEEK);
  const std::int64_t at = lseek(file->fd, target, SEEK_SET);
  if (at < 0) return fail(file, CV_ERR_SEEK);
  if (out) *out = at;
  return 1;
}

int cvFileRead(CvFile *file, std::uint32_t n, void *buffer, std::uint32_t *count) {
  if (count) *count = 0;
  if (!file || file->fd < 0) return 0;
  if (n == 0) return 1;
  const std::int64_t at = position(file);
  // At the end of the window the result is 0 with no error code set, so the end of a segment looks
  // different from a failed call that records one.
  if (at < 0 || at >= file->seek_high) return 0;
  // A request past the window is shortened: with 10 bytes left, asking for 64 reads 10 and still
  // returns 1. Callers that need the full amount have to compare the count.
  const std::uint32_t room = static_cast<std::uint32_t>(std::min<std::int64_t>(n, file->seek_high - at));
  const std::int64_t got = read_at(file->fd, buffer, room, -1);
  if (count) *count = static_cast<std::uint32_t>(got);
  return got > 0;
}

int cvFileWrite(CvFile *file, std::uint32_t n, const void *buffer, std::uint32_t *count) {
  if (count) *count = 0;
  if (!file || file->fd < 0) return 0;
  const std::int64_t at = position(file);
  const std::uint32_t room =
      at < 0 || at >= file->seek_high ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(n, file->seek_high - at));
  const std::int64_t done = room ? write_at(file->fd, buffer, room, -1) : 0;
  if (count) *count = static_cast<std::uint32_t>(done);
  // A write that does not fit puts down the part that does, reports it in the count and then
  // fails; it is not undone. Writing zero bytes succeeds.
  if (done != static_cast<std::int64_t>(n)) return fail(file, CV_ERR_SHORT_WRITE);
  return 1;
}

int cvFileSetError(CvFile *file, std::uint16_t code) {
  if (file) file->error = code;
  return code == 0;
}

// Returns 1 when there is no error, and leaves the code in place. A later success does not clear
// it; that takes cvFileSetError with 0.
int cvFileGetError(CvFile *file, std::uint16_t *code) {
  const std::uint16_t c = file ? file->error : 0;
  if (code) *code = c;
  return c == 0;
}

// ---- Catalog and security -------------------------------------------------

int cvFileGetCatalog(CvFile *file) {
  if (!(file->header.status & STATUS_VALID)) return fail(file, CV_ERR_CATALOG_READ);
  return cvFileReadCatalogHeader(file) && cvFileReadCatalogEntries(file);
}

int cvFilePutCatalog(CvFile *file) {
  if (!writing(file)) return fail(file, CV_ERR_NOT_WRITING);
  // The length follows from the count, and readers refuse a catalog where the two disagree, so it
  // is derived anew before writing.
  cvFileSetCatalogLength(file);
  return cvFileWriteCatalogHeader(file) && cvFileWriteCatalogEntries(file);
}

int cvFileReadCatalogHeader(CvFile *file) {
  unsigned char h[CV_CATALOG_HEADER_SIZE];
  if (read_at(file->fd, h, sizeof h, file->header.catalog_offset) != CV_CATALOG_HEADER_SIZE)
    return fail(file, CV_ERR_CATALOG_READ);
  CvCatalog &c = file->catalog;
  c.id = get16(h);
  c.version = get16(h + 2);
  c.length = get32(h + 4);
  c.reserved = get16(h + 8);
  c.count = get16(h + 10);
  c.index = 0;
  if (c.version != 1) return fail(file, CV_ERR_CATALOG_VERSION);
  if (c.id != 1) return fail(file, CV_ERR_CATALOG_ID);
  // The checksum covers exactly the stored catalog, so its length must be
  // the one its count gives; more than 2,047 entries are never written.
  if (c.count > CV_MAX_ENTRIES ||
      c.length != CV_CATALOG_HEADER_SIZE + CV_CATALOG_ENTRY_SIZE * static_cast<std::uint32_t>(c.count))
    return fail(file, CV_ERR_CATALOG_READ);
  return 1;
}

int cvFileWriteCatalogHeader(CvFile *file) {
  const std::int64_t end = file_end(file);
  if (end != static_cast<std::int64_t>(file->header.catalog_offset)) return fail(file, CV_ERR_CATALOG_PLACE);
  const CvCatalog &c = file->catalog;
  unsigned char h[CV_CATALOG_HEADER_SIZE];
  put16(h, c.id);
  put16(h + 2, c.version);
  put32(h + 4, c.length);
  put16(h + 8, c.reserved);
  put16(h + 10, c.count);
  if (write_at(file->fd, h, sizeof h, end) != CV_CATALOG_HEADER_SIZE) return fail(file, CV_ERR_CATALOG_SHORT);
  // The header was written at an explicit offset, which does not move the position.
  // cvFileWriteCatalogEntries writes at the position and must come right after this.
  lseek(file->fd, end + CV_CATALOG_HEADER_SIZE, SEEK_SET);
  return 1;
}

// A catalog without entries is a file without segments: a page file with no
// pages is written and read like any other.
int cvFileReadCatalogEntries(CvFile *file) {
  CvCatalog &c = file->catalog;
  try {
    // One entry more than stored, so that the slot past the last segment exists just as it does in
    // a new file.
    c.entries.assign(static_cast<std::size_t>(c.count) + 1, CvCatalogEntry{});
  } catch (const std::bad_alloc &) {
    return fail(file, CV_ERR_MEMORY);
  }
  if (c.count == 0) return 1;
  std::vector<unsigned char> raw(static_cast<std::size_t>(c.count) * CV_CATALOG_ENTRY_SIZE);
  if (read_at(file->fd, raw.data(), raw.size(), file->header.catalog_offset + CV_CATALOG_HEADER_SIZE) !=
      static_cast<std::int64_t>(raw.size()))
    return fail(file, CV_ERR_CATALOG_READ);
  for (std::size_t i = 0; i < c.count; ++i) {
    const unsigned char *p = raw.data() + i * CV_CATALOG_ENTRY_SIZE;
    // The 16 bytes of an entry are mask, type, hash, offset and length, in the same order as
    // cvFileWriteCatalogEntries puts them down.
    c.entries[i] = CvCatalogEntry{get16(p), get16(p + 2), get32(p + 4), get32(p + 8), get32(p + 12)};
  }
  return 1;
}

int cvFileWriteCatalogEntries(CvFile *file) {
  const CvCatalog &c = file->catalog;
  if (c.count == 0) return 1;
  std::vector<unsigned char> raw(static_cast<std::size_t>(c.count) * CV_CATALOG_ENTRY_SIZE);
  for (std::size_t i = 0; i < c.count; ++i) {
    unsigned char *p = raw.data() + i * CV_CATALOG_ENTRY_SIZE;
    const CvCatalogEntry &e = c.entries[i];
    put16(p, e.mask);
    put16(p + 2, e.type);
    put32(p + 4, e.hash);
    put32(p + 8, e.offset);
    put32(p + 12, e.length);
  }
  if (write_at(file->fd, raw.data(), raw.size(), -1) != static_cast<std::int64_t>(raw.size()))
    return fail(file, CV_ERR_SHORT_WRITE);
  return 1;
}

int cvFileGetSecurity(CvFile *file, std::uint32_t *hash, std::uint32_t *checksum) {
  unsigned char s[CV_SECURITY_SIZE];
  if (read_at(file->fd, s, sizeof s, CV_FILE_HEADER_SIZE) != CV_SECURITY_SIZE) return fail(file, CV_ERR_SECURITY_READ);
  // The security data always follows the file header at offset 20 and is shaped like a nameless
  // segment of 18 bytes: 10 of header, then hash and checksum. Any other value in its header means
  // that the file does not have this layout.
  if (get16(s) != CV_SEGMENT_SECURITY || get16(s + 2) != 1 || get32(s + 4) != CV_SECURITY_SIZE || get16(s + 8) != 0)
    return fail(file, CV_ERR_SECURITY_READ);
  if (hash) *hash = get32(s + 10);
  if (checksum) *checksum = get32(s + 14);
  return 1;
}

int cvFileSetSecurity(CvFile *file, std::uint32_t hash, std::uint32_t checksum) {
  unsigned char s[CV_SECURITY_SIZE];
  put16(s, CV_SEGMENT_SECURITY);
  put16(s + 2, 1);
  put32(s + 4, CV_SECURITY_SIZE);
  put16(s + 8, 0);
  put32(s + 10, hash);
  put32(s + 14, checksum);
  if (write_at(file->fd, s, sizeof s, CV_FILE_HEADER_SIZE) != CV_SECURITY_SIZE) return fail(file, CV_ERR_SECURITY_WRITE);
  // This sets the flag in memory; it reaches the disk with the next cvFilePutHeader, which
  // cvFileClose calls before the checksum is taken.
  file->header.status |= STATUS_SECURITY;
  return 1;
}

// Bytes 0 to 33 (header, security header and password hash) and the whole
// stored catalog, as they are on disk.
int cvFileCalcChecksum(CvFile *file, std::uint32_t *sum) {
  // 20 + 10 + 4 = 34 bytes. The checksum itself is stored at 34 to 37 and stays out, since it
  // cannot be part of its own sum.
  constexpr int COVERED = CV_FILE_HEADER_SIZE + CV_SEGMENT_HEADER_SIZE + 4;
  unsigned char head[COVERED];
  if (read_at(file->fd, head, sizeof head, 0) != COVERED) return fail(file, CV_ERR_HEADER_READ);
  std::uint32_t total = 0;
  for (unsigned char b : head) total += b;
  // The length is the one held in memory, so the catalog must have been read or written just
  // before for it to match the bytes on disk.
  const std::uint32_t length = file->catalog.length;
  std::vector<unsigned char> catalog(length);
  if (read_at(file->fd, catalog.data(), length, file->header.catalog_offset) != static_cast<std::int64_t>(length))
    return fail(file, CV_ERR_CATALOG_READ);
  for (unsigned char b : catalog) total += b;
  if (sum) *sum = total;
  return 1;
}

// ---- Field accessors ------------------------------------------------------

int cvFileGetVersion(CvFile *f, std::uint16_t *v, int e) { return get_field(f->header.version, v, e, -1); }
int cvFileSetVersion(CvFile *f, std::uint16_t v) { return f->header.version = v, 1; }
// Here 0xFFFF also means any type, besides the -1 that the other accessors use.
int cvFileGetType(CvFile *f, std::uint16_t *v, int e) {
  return get_field(f->header.type, v, e == 0xFFFF ? -1 : e, -1);
}
int cvFileSetType(CvFile *f, std::uint16_t v) { return f->header.type = v, 1; }
int cvFileGetAttributes(CvFile *f, std::uint16_t *v, int e) { return get_field(f->header.attributes, v, e, -1); }
int cvFileSetAttributes(CvFile *f, std::uint16_t v) { return f->header.attributes = v, 1; }
int cvFileGetId(CvFile *f, char v[4], const char *e) {
  if (v) std::memcpy(v, f->header.magic, 4);
  return !e || std::memcmp(f->header.magic, e, 4) == 0;
}
int cvFileSetId(CvFile *f, const char v[4]) { return std::memcpy(f->header.magic, v, 4), 1; }
int cvFileGetStatusFlag(CvFile *f, std::uint16_t *v, int e) { return get_field(f->header.status, v, e, -1); }
// Replaces the whole word, including the mode bits that decide whether the file counts as being
// written; a caller who wants to change one flag has to keep the rest.
int cvFileSetStatusFlag(CvFile *f, std::uint16_t v) { return f->header.status = v, 1; }

int cvFileGetCatalogOffset(CvFile *f, std::uint32_t *v, std::int64_t e) {
  return get_field(f->header.catalog_offset, v, e, -1);
}
int cvFileSetCatalogOffset(CvFile *f, std::uint32_t v) { return f->header.catalog_offset = v, 1; }
// The start of the array, not the current entry. The pointer is good only until the array grows.
CvCatalogEntry *cvFileGetCatalogEntry(CvFile *f) { return f->catalog.entries.data(); }
int cvFileGetCatalogIndex(CvFile *f, int *v, int e) { return get_field(f->catalog.index, v, e, -1); }
int cvFileSetCatalogIndex(CvFile *f, int v) { return f->catalog.index = v, 1; }
int cvFileIncrCatalogIndex(CvFile *f) { return ++f->catalog.index, 1; }
int cvFileGetCatalogEntryCount(CvFile *f, std::uint16_t *v, int e) { return get_field(f->catalog.count, v, e, -1); }
int cvFileSetCatalogEntryCount(CvFile *f, std::uint16_t v) { return f->catalog.count = v, 1; }
// Only the number changes. The searches and the catalog writer index the array up to the count, so
// cvEntryAddEntry has to follow to make the entry exist.
int cvFileIncrCatalogEntryCount(CvFile *f) { return ++f->catalog.count, 1; }
int cvFileGetCatalogVersion(CvFile *f, std::uint16_t *v, int e) { return get_field(f->catalog.version, v, e, -1); }
int cvFileSetCatalogVersion(CvFile *f, std::uint16_t v) { return f->catalog.version = v, 1; }
int cvFileGetCatalogLength(CvFile *f, std::uint32_t *v, std::int64_t e) {
  return get_field(f->catalog.length, v, e, -1);
}
int cvFileSetCatalogLength(CvFile *f) {
  // Three segments give 12 + 3 * 16 = 60 bytes.
  f->catalog.length = CV_CATALOG_HEADER_SIZE + CV_CATALOG_ENTRY_SIZE * static_cast<std::uint32_t>(f->catalog.count);
  return 1;
}
int cvFileGetCatalogId(CvFile *f, std::uint16_t *v, int e) { return get_field(f->catalog.id, v, e, -1); }
int cvFileSetCatalogId(CvFile *f, std::uint16_t v) { return f->catalog.id = v, 1; }

// Generates a getter and a setter for one field of the entry at the catalog index. Both return 0
// when there is no such entry, and the getter also when the value is not the expected one. An
// index past the end creates zeroed entries up to it.
#define CV_ENTRY_FIELD(Get, Set, field, T, E)                          \
  int Get(CvFile *f, T *v, E e) {                                      \
    CvCatalogEntry *x = current_entry(f);                              \
    return x ? get_field(x->field, v, e, -1) : 0;                      \
  }                                                                    \
  int Set(CvFile *f, T v) {                                            \
    CvCatalogEntry *x = current_entry(f);                              \
    return x ? (x->field = v, 1) : 0;                                  \
  }
CV_ENTRY_FIELD(cvEntryGetId, cvEntrySetId, type, std::uint16_t, int)
CV_ENTRY_FIELD(cvEntryGetMask, cvEntrySetMask, mask, std::uint16_t, int)
CV_ENTRY_FIELD(cvEntryGetHash, cvEntrySetHash, hash, std::uint32_t, std::int64_t)
CV_ENTRY_FIELD(cvEntryGetOffset, cvEntrySetOffset, offset, std::uint32_t, std::int64_t)
CV_ENTRY_FIELD(cvEntryGetLength, cvEntrySetLength, length, std::uint32_t, std::int64_t)
#undef CV_ENTRY_FIELD

int cvEntryGetEntry(CvFile *f, CvCatalogEntry *entry) {
  CvCatalogEntry *x = current_entry(f);
  if (!x || !entry) return 0;
  *entry = *x;
  return 1;
}
int cvEntrySetEntry(CvFile *f, const CvCatalogEntry *entry) {
  CvCatalogEntry *x = current_entry(f);
  if (!x || !entry) return 0;
  *x = *entry;
  return 1;
}
// Sizes the array to the count plus one, so it is called after the count has been raised.
int cvEntryAddEntry(CvFile *f) { return grow_entries(f) ? 1 : 0; }

int cvSegmentGetVersion(CvSegment *s, std::uint16_t *v, int e) { return get_field(s->version, v, e, -1); }
int cvSegmentSetVersion(CvSegment *s, std::uint16_t v) { return s->version = v, 1; }
int cvSegmentGetId(CvSegment *s, std::uint16_t *v, int e) { return get_field(s->type, v, e, -1); }
int cvSegmentSetId(CvSegment *s, std::uint16_t v) {
  s->type = v;
  // The type stands in the segment's header and in the catalog, and both must agree for a search
  // to find it. The entry changed is the one at the catalog index, which has to be that of this
  // segment.
  if (s->file) cvEntrySetId(s->file, v);
  return 1;
}
int cvSegmentGetLength(CvSegment *s, std::uint32_t *v, std::int64_t e) { return get_field(s->length, v, e, -1); }
int cvSegmentSetLength(CvSegment *s, std::uint32_t v) { return s->length = v, 1; }
int cvSegmentGetDataLength(CvSegment *s, std::uint32_t *v) {
  const std::uint32_t head = CV_SEGMENT_HEADER_SIZE + static_cast<std::uint32_t>(s->name_length);
  // A length smaller than its own header and name gives 0 instead of wrapping to a huge unsigned
  // number.
  if (v) *v = s->length >= head ? s->length - head : 0;
  return 1;
}
int cvSegmentGetNameLength(CvSegment *s, std::uint16_t *v, int e) { return get_field(s->name_length, v, e, -1); }
int cvSegmentSetNameLength(CvSegment *s, std::uint16_t v) { return s->name_length = v, 1; }
int cvSegmentGetSeek(CvSegment *s, std::int64_t *v) {
  if (v) *v = s->seek;
  return 1;
}
int cvSegmentSetSeek(CvSegment *s, std::int64_t v) { return s->seek = v, 1; }
int cvSegmentGetName(CvSegment *s, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // A name longer than the buffer is cut to size - 1 characters and still ends with a NUL; a
  // segment without a name gives an empty string.
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", s->name ? s->name : "");
  return 1;
}
// Stores a copy and sets the length that goes with it; null removes the name, and a failed
// allocation keeps the old one. Only the object changes. cvSegmentClose finds the header by the
// name length, so a segment open for writing must keep its name.
int cvSegmentSetName(CvSegment *s, const char *name) {
  char *copy = name ? strdup(name) : nullptr;
  if (name && !copy) return 0;
  set_name(s, copy);
  return 1;
}
int cvSegmentClearName(CvSegment *s) {
  set_name(s, nullptr);
  return 1;
}
