#include "icons/database.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/escape.h"
#include "core/globals.h"
#include "core/param.h"
#include "core/report.h"
#include "core/restore.h"
#include "core/search.h"
#include "core/startup.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/shr_expr.h"
#include "lib/filelock.h"
#include "lib/pathfile.h"
#include "lib/savefile.h"
#include "smo/smofile.h"

DbState dbase = {};

namespace {

// Internal codes of the reports (messages 2079 to 2091).
enum : int {
  DB_BAD_COMMAND = 22304,
  DB_NO_RECORD = 22305,
  DB_NO_CONDITION = 22306,
  DB_NOT_DBASE = 22307,
  DB_NO_FORMAT = 22308,
  DB_REPAIRED = 22309,
  DB_TOO_WIDE = 22310,
  DB_WRONG_TYPE = 22311,
  DB_BAD_EXPRESSION = 22312,
  DB_NO_AREA = 22313,
  DB_NOT_LOGICAL = 22314,
  DB_NOT_IN_USE = 22315,
  DB_BAD_FIELD = 22316,
  DB_NO_MEMORY = 22016,
  DB_NOT_WRITTEN = 22062,
};

constexpr int HEADER_BASE = 32;
constexpr int DESCRIPTOR = 32;
constexpr unsigned char END_OF_DESCRIPTORS = 0x0d;
constexpr unsigned char END_OF_FILE = 0x1a;
// The compile area of a condition or a replacement value and the
// interpreter's evaluation area after it.
constexpr int COMPILE_AREA = SHR_MATH_BUFFER + SHR_EVAL_AREA + 16;

DbWriteProc writer = [](int fd, const void *data, size_t length) { return ::write(fd, data, length); };

bool write_all(int fd, const void *data, size_t length) {
  const auto *p = static_cast<const char *>(data);
  while (length > 0) {
    ssize_t n = writer(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool pwrite_all(int fd, off_t at, const void *data, size_t length) {
  return lseek(fd, at, SEEK_SET) == at && write_all(fd, data, length);
}

bool pread_all(int fd, off_t at, void *data, size_t length) {
  if (lseek(fd, at, SEEK_SET) != at) return false;
  return _MREAD(fd, data, length) == static_cast<ssize_t>(length);
}

// Reads without a report of its own: the caller tells the failure once.
bool pread_quiet(int fd, off_t at, void *data, size_t length) {
  auto *p = static_cast<char *>(data);
  while (length > 0) {
    const ssize_t n = ::pread(fd, p, length, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    at += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void report(int code, const std::string &text = "") { CVbeep(code, text.c_str()); }

// Memory for the format text, the field list or a condition that cannot be
// had ends the program with status 1 after the report, as it always has:
// the flow cannot go on without what it asked for.
[[noreturn]] void no_memory(const char *where) {
  report(DB_NO_MEMORY, std::string("\nfailure allocating memory at ") + where);
  if (top_display) MAINexit(top_display);
  std::exit(1);
}

// A short write of a record: the system's text on standard error.
void write_failed(const char *what) {
  std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno ? errno : EIO));
  errno = 0;
}

DbArea &area() { return dbase.areas[dbase.current]; }

std::uint16_t le16(const unsigned char *b) { return static_cast<std::uint16_t>(b[0] | b[1] << 8); }
std::uint16_t be16(const unsigned char *b) { return static_cast<std::uint16_t>(b[0] << 8 | b[1]); }
std::uint32_t le32(const unsigned char *b) {
  return static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}
std::uint32_t be32(const unsigned char *b) {
  return static_cast<std::uint32_t>(static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]);
}

// The 32 header bytes, little-endian, with today's date.
void build_header(unsigned char *h, unsigned char version, unsigned int records, int header_length,
                  int record_length) {
  std::memset(h, 0, HEADER_BASE);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  h[0] = version;
  h[1] = static_cast<unsigned char>(tm.tm_year);
  h[2] = static_cast<unsigned char>(tm.tm_mon + 1);
  h[3] = static_cast<unsigned char>(tm.tm_mday);
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<unsigned char>(records >> (8 * i));
  h[8] = static_cast<unsigned char>(header_length);
  h[9] = static_cast<unsigned char>(header_length >> 8);
  h[10] = static_cast<unsigned char>(record_length);
  h[11] = static_cast<unsigned char>(record_length >> 8);
}

// The words of a command's text: separated by blanks; a word beginning with
// "@" stands for the value of that variable.
std::vector<std::string> words_of(const char *text) {
  std::vector<std::string> out;
  std::string w;
  for (const char *p = text;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!w.empty()) out.push_back(w);
      w.clear();
      if (!*p) break;
    } else {
      w += *p;
    }
  }
  return out;
}

std::string value_of(const std::string &word) {
  if (word.empty() || word[0] != '@') return word;
  char *v = VARMallocTranslateVariable(word.c_str());
  std::string out = v ? v : "";
  std::free(v);
  return out;
}

// The text after the first `n` blank-separated words (from the blank on).
const char *after_words(const char *text, int n) {
  const char *p = text;
  for (int i = 0; i < n; ++i) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  return p;
}

// ---------------------------------------------------------------------------
// Format files and CREATE.

struct Descriptor {
  std::string name;
  char type;
  int width, decimals;
};

// The most fields a header holds: its length, 32 + 32 x fields + 1, is a
// 16-bit number.
constexpr std::size_t FORMAT_FIELDS_MAX = (0xffff - HEADER_BASE - 1) / DESCRIPTOR;
// A format file is a line for each field; at a generous 500 bytes a line
// (blanks, empty lines, a remark after the numbers) the most fields a header
// holds need less than this. A larger file is not a format file, and the
// program does not take memory for it.
constexpr off_t FORMAT_TEXT_MAX = off_t{1} << 20;

enum class FormatRead { ok, not_dbase, bad_field, too_big, read_error };

// One field line: NAME,C,20,0. False when it is not one.
bool parse_field(const std::string &line, Descriptor &d) {
  std::size_t c1 = line.find(',');
  if (c1 == std::string::npos || c1 >= 11 || c1 + 1 >= line.size()) return false;
  d.name = line.substr(0, c1);
  d.type = line[c1 + 1];
  std::size_t c2 = line.find(',', c1 + 1);
  if (c2 == std::string::npos) return false;
  d.width = std::atoi(line.c_str() + c2 + 1);
  std::size_t c3 = line.find(',', c2 + 1);
  d.decimals = c3 == std::string::npos ? 0 : std::atoi(line.c_str() + c3 + 1);
  return d.width >= 1 && d.width <= 255 && d.decimals >= 0 && d.decimals <= 255;
}

// The fields of an open format file, read a line at a time: the first line
// begins with "DBASE", each following one describes a field, and white
// space before a line is skipped.
FormatRead read_format(int fd, std::vector<Descriptor> &out) {
  char block[4096];
  std::size_t at = 0, have = 0;
  off_t taken = 0;
  bool failed = false, too_big = false;
  // The next byte, or -1 at the end of the file, after a failed read, or
  // once the file has grown past what a format file holds since its size
  // was looked at.
  auto next = [&]() -> int {
    if (at == have) {
      if (failed || too_big) return -1;
      const ssize_t n = _MREAD(fd, block, sizeof block);
      if (n < 0) failed = true;
      if (n <= 0) return -1;
      taken += n;
      if (taken > FORMAT_TEXT_MAX) {
        too_big = true;
        return -1;
      }
      have = static_cast<std::size_t>(n);
      at = 0;
    }
    return static_cast<unsigned char>(block[at++]);
  };
  auto ended = [&](FormatRead otherwise) {
    return too_big ? FormatRead::too_big : failed ? FormatRead::read_error : otherwise;
  };
  char head[5];
  int c = 0;
  std::size_t n = 0;
  for (; n < sizeof head && (c = next()) >= 0; ++n) head[n] = static_cast<char>(c);
  if (n < sizeof head || strncasecmp(head, "DBASE", sizeof head) != 0) return ended(FormatRead::not_dbase);
  // The rest of the first line says nothing.
  while ((c = next()) >= 0 && c != '\n') {
  }
  std::string line;
  while (c >= 0) {
    while ((c = next()) >= 0 && std::isspace(c)) {
    }
    if (c < 0) break;
    line.assign(1, static_cast<char>(c));
    while ((c = next()) >= 0 && c != '\n') line += static_cast<char>(c);
    Descriptor d;
    if (too_big || failed || !parse_field(line, d)) return ended(FormatRead::bad_field);
    // More than a header holds: reported as a field the header cannot take.
    if (out.size() == FORMAT_FIELDS_MAX) return FormatRead::bad_field;
    out.push_back(d);
  }
  return ended(FormatRead::ok);
}

// Whether the fields fit the file's 16-bit header length and a record of
// at most DB_RECORD_MAX bytes.
bool fits_format(const std::vector<Descriptor> &fields) {
  long record_length = 1;
  for (const Descriptor &d : fields) record_length += d.width;
  long header_length = HEADER_BASE + DESCRIPTOR * static_cast<long>(fields.size()) + 1;
  return record_length <= DB_RECORD_MAX && header_length <= 0xffff;
}

std::string header_bytes(const std::vector<Descriptor> &fields) {
  int record_length = 1;
  for (const Descriptor &d : fields) record_length += d.width;
  int header_length = HEADER_BASE + DESCRIPTOR * static_cast<int>(fields.size()) + 1;
  std::string bytes(static_cast<std::size_t>(header_length), '\0');
  auto *h = reinterpret_cast<unsigned char *>(bytes.data());
  build_header(h, 3, 0, header_length, record_length);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    unsigned char *d = h + HEADER_BASE + DESCRIPTOR * i;
    std::memcpy(d, fields[i].name.data(), fields[i].name.size());
    d[11] = static_cast<unsigned char>(fields[i].type);
    d[16] = static_cast<unsigned char>(fields[i].width);
    d[17] = static_cast<unsigned char>(fields[i].decimals);
  }
  h[header_length - 1] = END_OF_DESCRIPTORS;
  return bytes;
}

// Writes the bytes to a new file beside `path` and renames it over `path`
// once they are safely on disk: a failure leaves what was there before.
bool replace_file(const std::string &path, const std::string &bytes) {
  CvSaveFile out(path, "CVU");
  if (out.failed() || !write_all(out.fd(), bytes.data(), bytes.size())) return false;
  return out.commit();
}

// ---------------------------------------------------------------------------
// Headers and records.

// Where the records of a file end: they are the whole records that either
// of the common readers lists. Readers such as dbfdump read as many as the
// header's count says; readers such as dbfread read up to the first place
// whose mark is the end byte, or to the end of the file, and list those
// marked blank. So the records run to the count, or to the last blank one
// before the first end byte when that lies further, and never past the
// last whole record. Nothing after them is a record: the half-written
// record of an ADD that was killed (past the count, its mark "*"), bytes
// another program left after its end byte, a record cut short.
struct Extent {
  std::uint64_t records = 0;   // the records the file holds
  std::uint64_t counted = 0;   // the first of them a reader that trusts the count lists
  std::uint64_t tail = 0;      // bytes after them
  bool clean = true;           // nothing after them but the end byte
};

// The file's extent, for a header count of `count`. The marks are looked at
// from record `from` on: the records before it are a work area's earlier
// look, which stays true, as records are only ever added after the
// records (a file cut shorter since is looked at afresh).
bool extent_of(int fd, unsigned header_length, unsigned record_length, std::uint64_t count, std::uint64_t from,
               Extent &e) {
  struct stat st;
  if (record_length == 0 || fstat(fd, &st) != 0) return false;
  const std::uint64_t body =
      st.st_size > static_cast<off_t>(header_length) ? static_cast<std::uint64_t>(st.st_size) - header_length : 0;
  const std::uint64_t whole = body / record_length;
  if (from > whole) from = 0;
  // The marks, some 64 KiB of records at a time, up to the first end byte.
  const std::uint64_t per_block = std::max<std::uint64_t>(1, (std::uint64_t{1} << 16) / record_length);
  std::vector<unsigned char> block(static_cast<std::size_t>(std::min(per_block, whole - from) * record_length));
  std::uint64_t listed = from;   // one past the last blank record before the end byte
  bool end_mark = false;
  for (std::uint64_t i = from; i < whole && !end_mark; i += per_block) {
    const std::size_t n = static_cast<std::size_t>(std::min(per_block, whole - i));
    if (!pread_quiet(fd, header_length + static_cast<off_t>(i * record_length), block.data(), n * record_length))
      return false;
    for (std::size_t k = 0; k < n; ++k) {
      const unsigned char mark = block[k * record_length];
      if (mark == END_OF_FILE) {
        end_mark = true;
        break;
      }
      if (mark == ' ') listed = i + k + 1;
    }
  }
  e.counted = std::min(count, whole);
  e.records = std::max({from, e.counted, listed});
  e.tail = body - e.records * record_length;
  unsigned char next = 0;
  e.clean = e.tail == 0 ||
            (e.tail == 1 && pread_quiet(fd, header_length + static_cast<off_t>(e.records * record_length), &next, 1) &&
             next == END_OF_FILE);
  return true;
}

// Reads the header into the area. What had to be mended to read it (a
// count the file does not hold, a record length that does not match the
// fields, a padded header length, a record cut short) is described in
// `repairs`, one line each.
bool read_header(DbArea &a, const std::string &full, std::string &repairs, Extent &e) {
  struct stat st;
  if (fstat(a.fd, &st) != 0) {
    report(0, "Can't Get Current Position");
    return false;
  }
  // A header without fields may be shorter than the base bytes, and so
  // may the whole file (such a header, a few records, the end byte): the
  // fixed fields up to the record length must be there.
  unsigned char h[HEADER_BASE] = {};
  const std::size_t base = static_cast<std::size_t>(std::min<off_t>(st.st_size, HEADER_BASE));
  if (base < 12 || !pread_all(a.fd, 0, h, base)) {
    report(0, "Can't Read DB Base Header");
    return false;
  }
  auto ends_at = [&](unsigned length, unsigned at) {
    unsigned char b = 0;
    // The end byte lies after the header's fixed fields (count, lengths).
    return length > 12 && at >= 12 && at < static_cast<unsigned>(st.st_size) && pread_all(a.fd, at, &b, 1) &&
           b == END_OF_DESCRIPTORS;
  };
  bool little;
  unsigned header_length;
  unsigned stored_length = 0;   // a padded length that was taken as one less
  if (ends_at(be16(h + 8), be16(h + 8) - 1u)) {
    little = false;
    header_length = be16(h + 8);
  } else if (ends_at(le16(h + 8), le16(h + 8) - 1u)) {
    little = true;
    header_length = le16(h + 8);
  } else if (le16(h + 8) % 32 == 2 && ends_at(le16(h + 8), le16(h + 8) - 2u)) {
    little = true;
    stored_length = le16(h + 8);
    header_length = stored_length - 1u;
  } else if (be16(h + 8) % 32 == 2 && ends_at(be16(h + 8), be16(h + 8) - 2u)) {
    little = false;
    stored_length = be16(h + 8);
    header_length = stored_length - 1u;
  } else {
    report(0, "Can't Understand DB Base Header");
    std::printf("=====================================\n");
    std::printf("    Version = x%0X\n", h[0]);
    std::printf("       Year = x%0X\n", h[1]);
    std::printf("      Month = x%0X\n", h[2]);
    std::printf("        Day = x%0X\n", h[3]);
    std::printf("     # Recs = x%lX (%ld)\n", static_cast<unsigned long>(le32(h + 4)), static_cast<long>(le32(h + 4)));
    std::printf(" Header Len = x%lX (%d)\n", static_cast<unsigned long>(le16(h + 8)), le16(h + 8));
    std::printf("Record Size = x%lX (%d)\n", static_cast<unsigned long>(le16(h + 10)), le16(h + 10));
    std::printf("-------------------------------------\n");
    std::fflush(stdout);
    return false;
  }
  unsigned records = little ? le32(h + 4) : be32(h + 4);
  unsigned record_length = little ? le16(h + 10) : be16(h + 10);
  if ((h[0] & 0x7f) != 3) {
    report(0, "Incorrect DBase File Version");
    return false;
  }
  std::vector<unsigned char> whole(header_length);
  if (!pread_all(a.fd, 0, whole.data(), whole.size())) {
    report(0, "Can't Read DBase Header");
    return false;
  }
  std::vector<DbField> fields;
  int offset = 1;
  for (unsigned at = HEADER_BASE; at + DESCRIPTOR <= header_length && whole[at] != END_OF_DESCRIPTORS;
       at += DESCRIPTOR) {
    DbField f{};
    std::memcpy(f.name, &whole[at], 10);
    f.name[10] = '\0';
    f.type = whole[at + 11];
    f.width = whole[at + 16];
    f.decimals = whole[at + 17];
    f.offset = offset;
    offset += f.width;
    if (offset > DB_RECORD_MAX) {
      std::string text = std::string("\n[-DBuse-]Database filename is found, however,\nit has an invalid format : ") +
                         full + "\nRecommend changing the filename to avoid overwriting it.\n";
      report(0, text);
      return false;
    }
    fields.push_back(f);
  }
  // Header lengths whose two bytes are alike (257, a header of seven
  // fields) read the same in both orders and tell nothing of the order of
  // the numbers after them. Those are read in the order in which the record
  // length matches the fields, else in the one in which the count fits the
  // file, else in the standard order: a standard file must not have its
  // count taken reversed, "mended" and written back in an order other
  // readers misread.
  if (h[8] == h[9]) {
    const std::uint64_t body =
        st.st_size > static_cast<off_t>(header_length) ? static_cast<std::uint64_t>(st.st_size) - header_length : 0;
    const std::uint64_t whole = body / static_cast<unsigned>(offset);
    if (le16(h + 10) == static_cast<unsigned>(offset))
      little = true;
    else if (be16(h + 10) == static_cast<unsigned>(offset))
      little = false;
    else
      little = le32(h + 4) <= whole || be32(h + 4) > whole;
    records = little ? le32(h + 4) : be32(h + 4);
    record_length = little ? le16(h + 10) : be16(h + 10);
  }
  // Repairs of headers written by other programs, or damaged.
  if (stored_length)
    repairs += "\nHeader length " + std::to_string(stored_length) + " taken as " + std::to_string(header_length);
  const unsigned computed = static_cast<unsigned>(offset);
  const unsigned stored_record = record_length;
  if (record_length != computed) record_length = static_cast<std::uint16_t>(record_length >> 8 | record_length << 8);
  if (record_length != computed) record_length = computed;
  if (record_length != stored_record)
    repairs += "\nRecord length " + std::to_string(stored_record) + " taken as " + std::to_string(record_length);
  // The records end where every reader's end lies (extent_of). A count
  // too large (stored in the other byte order, or damaged) is not followed
  // past the records the file holds.
  if (!extent_of(a.fd, header_length, record_length, records, 0, e)) {
    report(0, "Can't Get Current Position");
    return false;
  }
  if (e.records > 0xffffffffu) {
    report(0, "\n[-DBuse-]Database filename is found, however,\nit has an invalid format : " + full +
                  "\nRecommend changing the filename to avoid overwriting it.\n");
    return false;
  }
  if (e.records != records)
    repairs += "\nRecord count " + std::to_string(records) + ", records in the file " + std::to_string(e.records);
  records = static_cast<unsigned>(e.records);
  if (!e.clean)
    repairs += "\n" + std::to_string(e.tail) + " bytes after the last whole record are dropped";
  auto *list = static_cast<DbField *>(std::malloc(sizeof(DbField) * (fields.empty() ? 1 : fields.size())));
  if (!list) {
    report(DB_NO_MEMORY, "Insufficient Memory For DBase Header");
    return false;
  }
  if (!fields.empty()) std::memcpy(list, fields.data(), sizeof(DbField) * fields.size());
  auto *kept = static_cast<unsigned char *>(std::malloc(header_length));
  if (!kept) {
    std::free(list);
    report(DB_NO_MEMORY, "Insufficient Memory For DBase Header");
    return false;
  }
  std::memcpy(kept, whole.data(), header_length);
  std::free(a.header_read);
  a.header_read = kept;
  std::free(a.fields);
  a.fields = list;
  a.field_count = static_cast<int>(fields.size());
  a.record_size = static_cast<int>(record_length);
  a.version = h[0];
  a.year = h[1];
  a.month = h[2];
  a.day = h[3];
  a.records = records;
  a.header_length = static_cast<unsigned short>(header_length);
  a.header_repaired = stored_length || record_length != stored_record;
  a.count_big_endian = !little;
  return true;
}

// Gives every record whose mark is neither blank nor "*" (the end byte,
// damage, a mark another program uses) the mark that makes the common
// readers agree on it: readers that trust the count list it when it lies
// within the count, so it is kept there; past the count no reader lists
// it, so it is marked deleted. False when the marks cannot be written.
bool mend_marks(DbArea &a, std::uint64_t counted, std::string &repairs) {
  const std::uint64_t records = a.records;
  const std::size_t size = static_cast<std::size_t>(a.record_size);
  const std::uint64_t per_block = std::max<std::size_t>(1, (std::size_t{1} << 16) / size);
  std::vector<char> block(static_cast<std::size_t>(per_block) * size);
  struct Mended {
    std::uint64_t count = 0, first = 0;
    unsigned char first_mark = 0;
  } kept, deleted;
  for (std::uint64_t i = 0; i < records; i += per_block) {
    const std::size_t n = static_cast<std::size_t>(std::min(per_block, records - i));
    const off_t at = a.header_length + static_cast<off_t>(i * size);
    if (!pread_all(a.fd, at, block.data(), n * size)) break;   // cut since: the reads stop there too
    std::size_t from = n * size, to = 0;   // the bytes from the first mended mark to the last
    for (std::size_t k = 0; k < n; ++k) {
      char &mark = block[k * size];
      if (mark == ' ' || mark == '*') continue;
      Mended &m = i + k < counted ? kept : deleted;
      if (m.count++ == 0) {
        m.first = i + k + 1;
        m.first_mark = static_cast<unsigned char>(mark);
      }
      mark = i + k < counted ? ' ' : '*';
      from = std::min(from, k * size);
      to = k * size + 1;
    }
    // Written back with the bytes just read, so that only marks change: a
    // write cut short leaves some mended and the others as they were.
    if (to > from && !pwrite_all(a.fd, at + static_cast<off_t>(from), block.data() + from, to - from)) {
      const int code = errno ? errno : EIO;
      errno = 0;
      report(0, std::string("\nDatabase File : ") + a.name + "\nA damaged record mark cannot be mended: " +
                    std::strerror(code));
      return false;
    }
  }
  // Short lines: the whole report is cut at the reporter's 255 characters.
  for (const Mended *m : {&kept, &deleted}) {
    const char *how = m == &kept ? "blank (kept)" : "* (deleted)";
    char text[160];
    if (m->count == 1)
      std::snprintf(text, sizeof text, "\nRecord %llu: its mark 0x%02X made %s",
                    static_cast<unsigned long long>(m->first), m->first_mark, how);
    else if (m->count > 1)
      std::snprintf(text, sizeof text, "\n%llu records (the first record %llu, mark 0x%02X): marks made %s",
                    static_cast<unsigned long long>(m->count), static_cast<unsigned long long>(m->first),
                    m->first_mark, how);
    if (m->count > 0) repairs += text;
  }
  return true;
}

// The header's record count in the byte order the file keeps it in.
void count_bytes(const DbArea &a, unsigned records, unsigned char *b) {
  for (int i = 0; i < 4; ++i) b[a.count_big_endian ? 3 - i : i] = static_cast<unsigned char>(records >> (8 * i));
}

// Ends the file right after the records with the end byte: the end byte
// first, which hides what follows from every reader, then the file cut
// there.
bool end_after_records(DbArea &a) {
  const off_t end = a.header_length + static_cast<off_t>(a.records) * a.record_size;
  return pwrite_all(a.fd, end, &END_OF_FILE, 1) && ftruncate(a.fd, end + 1) == 0;
}

// Makes the file what USE read it as, in place, so that every reader and
// every other run sees the same records: what lies after the records goes,
// the marks are mended, and the header gets the count of the records. Each
// step leaves a file whose records are the same for every reader as after
// the step before.
bool mend_in_place(DbArea &a, const Extent &e, std::string &repairs) {
  unsigned char stored[4] = {};
  pread_quiet(a.fd, 4, stored, sizeof stored);
  const std::uint32_t stored_count = a.count_big_endian ? be32(stored) : le32(stored);
  const bool moved = !e.clean || e.records != stored_count;
  int err = 0;
  if (moved && !(e.tail == 1 && e.clean) && !end_after_records(a)) err = errno ? errno : EIO;
  if (!err && !mend_marks(a, e.counted, repairs)) return false;
  unsigned char count[4];
  count_bytes(a, a.records, count);
  if (!err && e.records != stored_count && !pwrite_all(a.fd, 4, count, sizeof count)) err = errno ? errno : EIO;
  if (err) {
    errno = 0;
    report(DB_NOT_WRITTEN, std::string("\nDatabase File : ") + a.name + "\nIts records cannot be mended: " +
                               std::strerror(err));
    return false;
  }
  return true;
}

// Locks between runs that have the file open. CLOSE replaces the file by a
// packed copy, and CREATE by a new one, only when it alone holds the use
// lock, so that no other run's record places move and no other run writes
// into a file that is no longer the one named. The write lock is held
// around ADD's writes, USE's mends and CLOSE's.
constexpr off_t USE_LOCK = DB_USE_LOCK;
constexpr off_t WRITE_LOCK = DB_WRITE_LOCK;
// 0: as long as any wait on another program (CVsave_wait_ms).
int lock_limit_ms = 0;

// A wait for another run's lock serves the user's escape.
bool keep_waiting(void *) { return CVchk_cv_events() != 0; }

// Waits for a lock on the area's file; false after the report of a lock
// that another program did not let go within the limit, or without one
// when the user escaped (or `wait_on`, asked between looks instead of
// keep_waiting, ended the wait). `then` tells what did not happen.
bool lock_file(int fd, bool exclusive, off_t which, const std::string &path, int code, const char *then,
               bool (*wait_on)(void *) = keep_waiting, void *data = nullptr) {
  const int limit_ms = lock_limit_ms > 0 ? lock_limit_ms : CVsave_wait_ms();
  const CvLock got = CVlock_wait(fd, exclusive, which, 1, limit_ms, wait_on, data);
  if (got == CvLock::Taken || got == CvLock::Unlocked) return true;
  if (got == CvLock::GivenUp) return false;
  char text[160];
  if (got == CvLock::TimedOut)
    std::snprintf(text, sizeof text, "\nAnother program kept it locked for %d s: %s", (limit_ms + 999) / 1000,
                  then);
  else
    std::snprintf(text, sizeof text, "\nIt cannot be locked (%s): %s", std::strerror(errno ? errno : EIO), then);
  errno = 0;
  report(code, "\nDatabase File : " + path + text);
  return false;
}

// The write lock of a work area's file while the object lives, or until
// the area lets go of the file (its descriptor closed: the lock went with
// it).
struct WriteLock {
  const int &fd;
  const int held_fd;
  const bool held;
  WriteLock(const DbArea &a, const std::string &path, int code, const char *then)
      : fd(a.fd), held_fd(a.fd), held(lock_file(a.fd, true, WRITE_LOCK, path, code, then)) {}
  ~WriteLock() {
    if (held && fd == held_fd) CVunlock(fd, WRITE_LOCK, 1);
  }
  WriteLock(const WriteLock &) = delete;
  WriteLock &operator=(const WriteLock &) = delete;
};

std::string path_of(const DbArea &a) { return CVMadd_path(PK_DATA, a.name); }

// A wait of CREATE for the use lock of a file, held exclusive by another
// run's CLOSE or CREATE for the moment it puts a new file in place. Held
// shared, the file is in a work area's use, which may last the whole run:
// there is nothing to wait for.
struct CreateWait {
  int fd;
  bool in_use = false;
};

bool create_keeps_waiting(void *data) {
  auto *w = static_cast<CreateWait *>(data);
  if (CVlock_holder(w->fd, USE_LOCK, 1) == CvHolder::Shared) {
    w->in_use = true;
    return false;
  }
  return keep_waiting(nullptr);
}

// Puts an empty database (the header `bytes`) at `path`, whole or not at
// all: it is written beside the file and renamed over it, so that a kill
// leaves the old file or the new one, never a header cut short.
//
// A file that a work area has open, of this run or another, is kept, and
// the failure told: put in its place, the new file would leave that run
// adding its records to a file no name leads to any more, without a word.
// Held by the use lock alone (every work area shares it), the old file
// cannot be taken into use before the new one has its name; a USE that
// opened it meanwhile then finds that it is no longer the file named, and
// opens the new one.
bool create_file(const std::string &path, const std::string &bytes) {
  const std::string then = "it was not created";
  for (int tries = 0;; ++tries) {
    struct stat st;
    const bool none = lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    // Only a regular file holds a database, and only one is opened here
    // (opening a device may do something); what else is there the rename
    // replaces (a link to nothing, a file this user may not write) or
    // refuses and tells (a directory, a FIFO, a device).
    const int fd = none || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
                       ? -1
                       : open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      // Replaced by something else meanwhile: looked at again.
      close(fd);
      if (tries < 100) continue;
      report(0, "Error Writing DBase Header");
      return false;
    }
    if (fd < 0) {
      // No file yet: the new one takes the name only while there is none,
      // as a run may have taken into use one that another CREATE made
      // meanwhile. A file that cannot be opened no work area has either.
      CvSaveFile out(path, "CVU");
      if (!out.failed() && write_all(out.fd(), bytes.data(), bytes.size()) && out.commit(none)) return true;
      if (none && out.error() == EEXIST && tries < 100) continue;
      report(0, "Error Writing DBase Header");
      return false;
    }
    for (int i = 0; i < DB_AREAS; ++i) {
      struct stat used;
      if (dbase.area_in_use[i] && fstat(dbase.areas[i].fd, &used) == 0 && used.st_dev == st.st_dev &&
          used.st_ino == st.st_ino) {
        close(fd);
        report(DB_NOT_WRITTEN, "\nDatabase File : " + path + "\nThis run has it open (USE without CLOSE): " + then);
        return false;
      }
    }
    CreateWait wait{fd};
    if (!lock_file(fd, true, USE_LOCK, path, DB_NOT_WRITTEN, then.c_str(), create_keeps_waiting, &wait)) {
      close(fd);
      if (wait.in_use)
        report(DB_NOT_WRITTEN, "\nDatabase File : " + path + "\nAnother run has it open (USE): " + then);
      return false;
    }
    // Another run's CLOSE or CREATE may have put a new file in place
    // while this one waited: that one is the file to look at.
    if (!CVsame_file(fd, path.c_str())) {
      close(fd);
      if (tries < 100) continue;
      report(DB_NOT_WRITTEN, "\nDatabase File : " + path + "\nAnother program keeps replacing it: " + then);
      return false;
    }
    const bool replaced = replace_file(path, bytes);
    // The old file, and with it the lock, goes only now that the new one
    // has its name.
    close(fd);
    if (!replaced) report(0, "Error Writing DBase Header");
    return replaced;
  }
}

// Brings the area's records up to what the file holds now: other runs may
// have added records since this one looked. Without a lock its answer is
// one of the states between another run's writes, each of which every
// reader reads alike. `e` gets what lies after the records.
bool refresh(DbArea &a, Extent &e) {
  unsigned char c[4];
  if (!pread_quiet(a.fd, 4, c, sizeof c)) return false;
  const std::uint32_t count = a.count_big_endian ? be32(c) : le32(c);
  if (!extent_of(a.fd, a.header_length, static_cast<unsigned>(a.record_size), count, a.records, e) ||
      e.records > 0xffffffffu)
    return false;
  a.records = static_cast<unsigned>(e.records);
  return true;
}

bool refresh(DbArea &a) {
  Extent e;
  return refresh(a, e);
}

// Reads blocks from `from` on, skipping deleted ones; the area has a current
// record when a whole one was read. At the end of the records it looks
// once whether another run added records meanwhile.
void read_next_from(DbArea &a, off_t from) {
  a.has_record = 0;
  bool looked = false;
  for (off_t at = from;; at += a.record_size) {
    if (at >= a.header_length + static_cast<off_t>(a.records) * a.record_size) {
      if (looked || !refresh(a) || at >= a.header_length + static_cast<off_t>(a.records) * a.record_size) return;
      looked = true;
    }
    if (lseek(a.fd, at, SEEK_SET) != at) return;
    ssize_t n = _MREAD(a.fd, a.record, static_cast<size_t>(a.record_size));
    if (n != a.record_size) return;
    if (a.record[0] == '*') continue;
    a.has_record = 1;
    a.record_pos = at;
    return;
  }
}

void read_next(DbArea &a) { read_next_from(a, a.has_record ? a.record_pos + a.record_size : a.record_pos); }
void read_first(DbArea &a) { read_next_from(a, a.header_length); }

// A write that could not be done, told to the user with the system's
// reason, taken where the write failed.
void report_not_written(const std::string &path, int err) {
  report(DB_NOT_WRITTEN, "\nDatabase File : " + path + "\n" + std::strerror(err ? err : EIO));
}

// Whether a byte of a header is one a write relies on: the lengths, each
// field's name, type, width and decimals, and the end byte. Other programs
// that keep a file write the date, the count and the reserved bytes as they
// like.
bool relied_on(std::size_t i, std::size_t header_length) {
  if (i == header_length - 1) return true;   // the end byte, also of a short header
  if (i < HEADER_BASE) return i >= 8 && i < 12;
  const std::size_t k = (i - HEADER_BASE) % DESCRIPTOR;
  return k < 12 || k == 16 || k == 17;
}

// Whether the file still holds the header this work area read at USE, and
// its bytes up to `end`; told with the system's report (`then` says what
// was not done) when it does not. Another program may have cut the file
// short or written other fields over its header since: a record written
// at the old header length would then land behind a hole of zeros, or
// across fields that are not the ones it was made for.
bool header_intact(const DbArea &a, off_t end, const char *then) {
  struct stat st;
  if (fstat(a.fd, &st) != 0) {
    report(0, "Can't Get Current Position");
    return false;
  }
  const off_t need = std::max<off_t>(end, a.header_length);
  std::string why;
  if (st.st_size < need) {
    why = "It holds " + std::to_string(st.st_size) + " bytes, not the " + std::to_string(need) +
          " it held (another program cut it)";
  } else {
    std::vector<unsigned char> now(a.header_length);
    if (!pread_quiet(a.fd, 0, now.data(), now.size())) {
      report_not_written(path_of(a), errno);
      return false;
    }
    std::size_t i = 0;
    while (i < now.size() && (now[i] == a.header_read[i] || !relied_on(i, now.size()))) ++i;
    if (i == now.size()) return true;
    why = "Its header has other fields than it had (another program wrote them)";
  }
  report(DB_NOT_WRITTEN, "\nDatabase File : " + path_of(a) + "\n" + why + ": " + then);
  return false;
}

// Writes a changed current record back over its place. On failure the file
// keeps the record as it was on disk, and there is no current record any
// more: the changes are lost (and told), and a REPLACE or DELETE that
// followed must not land on a record the flow did not mean.
bool write_back(DbArea &a, const char *what) {
  if (!a.record_modified || !a.has_record) return true;
  if (!header_intact(a, a.record_pos + a.record_size, "the changed record was not written")) {
    a.has_record = 0;
    a.record_modified = 0;
    return false;
  }
  std::vector<char> before(static_cast<std::size_t>(a.record_size));
  bool had = pread_all(a.fd, a.record_pos, before.data(), before.size());
  if (!pwrite_all(a.fd, a.record_pos, a.record, static_cast<size_t>(a.record_size))) {
    write_failed(what);
    if (had) pwrite_all(a.fd, a.record_pos, before.data(), before.size());
    a.has_record = 0;
    a.record_modified = 0;
    return false;
  }
  a.record_modified = 0;
  return true;
}

// How many of the 32 base bytes the area's header has: a header without
// fields may be shorter, its end byte among them and its records after it.
std::size_t base_length(const DbArea &a) { return std::min<std::size_t>(a.header_length, HEADER_BASE); }

// The base bytes of the area's header for `records` (base_length of them
// count); a short header keeps its end byte, or the file could not be read
// again.
void base_header(const DbArea &a, unsigned records, unsigned char *h) {
  build_header(h, a.version, records, a.header_length, a.record_size);
  if (a.header_length <= HEADER_BASE) h[a.header_length - 1] = END_OF_DESCRIPTORS;
}

void free_area(int i) {
  DbArea &a = dbase.areas[i];
  if (a.fd >= 0) close(a.fd);
  std::free(a.fields);
  std::free(a.record);
  std::free(a.condition);
  std::free(a.header_read);
  a = DbArea{};
  a.fd = -1;
  dbase.area_in_use[i] = 0;
}

void after_close() {
  dbase.in_use = 0;
  for (int i = 0; i < DB_AREAS; ++i)
    if (dbase.area_in_use[i]) {
      dbase.current = i;
      dbase.in_use = 1;
      return;
    }
}

// Rewrites the file through a new file that takes the old one's name only
// when it is complete: the file's records (without the deleted ones when
// `drop_deleted`), the count of those written, and the end byte. A failure
// leaves the old file as it was, and is told on standard error and to the
// user, with the system's reason.
bool rewrite(DbArea &a, const std::string &path, bool drop_deleted) {
  CvSaveFile out(path, "CVU");
  if (out.failed()) {
    std::fprintf(stderr, " [ DBCLOSE: Unable to create temporary database file ]: %s\n", std::strerror(out.error()));
    report_not_written(path, out.error());
    return false;
  }
  int err = 0;
  // The first failure's reason, before anything else can change errno.
  auto check = [&err](bool ok) {
    if (!ok && !err) err = errno ? errno : EIO;
    return ok;
  };
  unsigned kept = 0;
  std::string header(a.header_length, '\0');
  bool ok = check(pread_quiet(a.fd, 0, header.data(), header.size()));
  ok = ok && check(write_all(out.fd(), header.data(), header.size()));
  // The records some 64 KiB at a time.
  const std::uint64_t records = a.records;
  const std::size_t size = static_cast<std::size_t>(a.record_size);
  const std::uint64_t per_block = std::max<std::size_t>(1, (std::size_t{1} << 16) / size);
  std::vector<char> block(static_cast<std::size_t>(per_block) * size);
  for (std::uint64_t i = 0; ok && i < records; i += per_block) {
    const std::size_t n = static_cast<std::size_t>(std::min(per_block, records - i));
    ok = check(pread_quiet(a.fd, a.header_length + static_cast<off_t>(i * size), block.data(), n * size));
    if (!ok) break;
    std::size_t to = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const char *rec = block.data() + k * size;
      if (drop_deleted && rec[0] == '*') continue;
      if (to != k) std::memmove(block.data() + to * size, rec, size);
      ++to;
    }
    ok = check(write_all(out.fd(), block.data(), to * size));
    kept += static_cast<unsigned>(to);
  }
  ok = ok && check(write_all(out.fd(), &END_OF_FILE, 1));
  if (ok) {
    unsigned char h[HEADER_BASE];
    base_header(a, kept, h);
    ok = check(pwrite_all(out.fd(), 0, h, base_length(a)));
  }
  if (ok && !out.commit()) ok = check(false), err = out.error();
  if (!ok) {
    errno = err;
    write_failed(" [ DBclose writting records to database ]");
    report_not_written(path, err);
    return false;
  }
  // The old file, and with it this area's locks, goes only now that the
  // new one has its name: a run that opened the old one meanwhile finds
  // that it is no longer the file named, and opens the new one.
  close(a.fd);
  a.fd = -1;
  a.records = kept;
  return true;
}

// Writes the header's date and record count in place, the count in the
// byte order the file keeps it in. Used when the file is not rewritten; a
// failure puts back what was there.
void write_header_in_place(DbArea &a) {
  unsigned char before[7], h[HEADER_BASE];
  const bool had = pread_all(a.fd, 1, before, sizeof before);
  build_header(h, a.version, 0, a.header_length, a.record_size);
  count_bytes(a, a.records, h + 4);
  if (!pwrite_all(a.fd, 1, h + 1, sizeof before)) {
    if (had) pwrite_all(a.fd, 1, before, sizeof before);
    report(0, "Error Writing DBase Base Header");
  }
}

// Whether the header stored in the file differs from the one CLOSE writes
// in more than the date and the count: then the file is rewritten whole.
// Written in place, the header's other bytes that matter stay as they are,
// so a write that fails part-way can spoil only the count, which the next
// USE takes from the file anyway.
bool layout_changes(const DbArea &a) {
  unsigned char stored[HEADER_BASE], h[HEADER_BASE];
  if (!pread_all(a.fd, 0, stored, base_length(a))) return true;
  base_header(a, 0, h);
  return std::memcmp(stored + 8, h + 8, 4) != 0 || stored[0] != h[0] ||
         (a.header_length <= HEADER_BASE && stored[a.header_length - 1] != END_OF_DESCRIPTORS);
}

void close_area(int i) {
  DbArea &a = dbase.areas[i];
  const std::string path = path_of(a);
  // A file another program cut short, or whose fields it changed, is left
  // as that program left it.
  if (a.fd >= 0 && !header_intact(a, 0, "nothing was written to it")) {
    free_area(i);
    return;
  }
  write_back(a, " [ DBcheck_mod writting record to database ]");
  if (a.fd >= 0) {
    // Whether no other work area, of this run or another, has the file
    // open: only then may it be replaced by a packed copy.
    const CvLock alone = CVlock_try(a.fd, true, USE_LOCK, 1);
    WriteLock lock(a, path, DB_NOT_WRITTEN, "its header was not brought up to date");
    // The header gets the count of the records the file holds now, those
    // other runs added included.
    Extent e;
    if (lock.held && header_intact(a, 0, "its header was not brought up to date") && refresh(a, e)) {
      // What lies after the records (an ADD killed in another run) goes;
      // should that fail, it is past the count and the end byte, where no
      // reader looks.
      if (!e.clean) end_after_records(a);
      // Deleted records go, and a header whose layout was mended is
      // written whole; otherwise only the header's date and count change,
      // in place. While another run has the file open the deleted records
      // stay, marked: its record places must not move.
      const bool whole = (alone == CvLock::Taken || alone == CvLock::Unlocked) &&
                         (a.file_modified || a.header_repaired || layout_changes(a));
      if (!whole || !rewrite(a, path, a.file_modified)) write_header_in_place(a);
    }
  }
  free_area(i);
}

int field_index(const DbArea &a, const char *name) {
  std::size_t n = std::strlen(name);
  if (n == 0) return -1;
  for (int i = 0; i < a.field_count; ++i)
    if (strncasecmp(a.fields[i].name, name, n) == 0) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Expressions.

std::vector<char> &compile_area() {
  static std::vector<char> area(COMPILE_AREA);
  return area;
}

// The compiled block (length word first) of the text, or empty after the
// compiler reported an error.
std::vector<unsigned char> compile(const char *text) {
  std::vector<char> &buf = compile_area();
  char *saved = runMath.buffer;
  runMath.buffer = buf.data();
  std::string copy = text;
  int rc = SHR_e4parse(copy.data());
  std::vector<unsigned char> block;
  if (rc == 0 && runMath.length > 0)
    block.assign(buf.data() + runMath.start, buf.data() + runMath.start + runMath.length);
  runMath.buffer = saved;
  return block;
}

char *eval_area() {
  static char spare[RUN_BUFF_SIZE];
  return hRUN_buff ? hRUN_buff : spare;
}

void set_found(bool found) { VARset_sys_var(SV_FOUND, found ? ".T." : ".F."); }

void search(DbArea &a) {
  while (a.has_record) {
    int status = -1;
    char *result = SHR_e4exec(a.condition, eval_area(), &status, RUN_BUFF_SIZE);
    if (!result || status != SHR_LOGICAL) {
      report(DB_NOT_LOGICAL);
      return;
    }
    if (SHR_logical_of(result) == 1) {
      set_found(true);
      return;
    }
    read_next(a);
  }
  set_found(false);
}

// A number as the field stores it: right-aligned in the width, the decimals
// cut (not rounded). False when it does not fit.
bool numeric_text(bool negative, std::string integer, std::string decimals, const DbField &f, char *out) {
  if (integer.empty()) integer = '0';
  if (static_cast<int>(decimals.size()) > f.decimals) decimals.resize(static_cast<std::size_t>(f.decimals));
  while (static_cast<int>(decimals.size()) < f.decimals) decimals += '0';
  std::string text = (negative ? "-" : "") + integer + (f.decimals > 0 ? "." + decimals : "");
  if (static_cast<int>(text.size()) > f.width) return false;
  std::memset(out, ' ', static_cast<std::size_t>(f.width));
  std::memcpy(out + f.width - static_cast<int>(text.size()), text.data(), text.size());
  return true;
}

// ---------------------------------------------------------------------------
// Commands.

int db_add() {
  DbArea &a = area();
  if (!write_back(a, " [ DBcheck_mod writting record to database ]")) return 0;
  // The new record goes after the records as the file holds them now, with
  // those other runs added since this one looked; no other run adds one
  // until this one's count is written.
  WriteLock lock(a, path_of(a), DB_NOT_WRITTEN, "no record was added");
  if (!lock.held || !header_intact(a, 0, "no record was added")) {
    a.has_record = 0;
    return 0;
  }
  // Over the end byte, or over what lies after the records (bytes that are
  // no record).
  struct stat st;
  if (!refresh(a) || fstat(a.fd, &st) != 0 || a.records >= 0xffffffffu) {
    report(0, "Can't Seek To End");
    a.has_record = 0;
    return 0;
  }
  const off_t at = a.header_length + static_cast<off_t>(a.records) * a.record_size;
  std::vector<char> blank(static_cast<std::size_t>(a.record_size) + 1, ' ');
  for (int i = 0; i < a.field_count; ++i) {
    const DbField &f = a.fields[i];
    if (f.width < 1) continue;   // a field of no width has nothing to fill
    char *p = blank.data() + f.offset;
    switch (std::toupper(f.type)) {
      case 'N':
      case 'F':
        // Zero written as other dBASE readers accept it: "0" alone, or "0."
        // and the decimals' zeros ("    0.00"), right-aligned.
        p[f.width - 1] = '0';
        if (f.decimals > 0 && f.width - f.decimals - 1 >= 0) {
          std::memset(p + f.width - f.decimals, '0', static_cast<std::size_t>(f.decimals));
          p[f.width - f.decimals - 1] = '.';
          if (f.width - f.decimals - 2 >= 0) p[f.width - f.decimals - 2] = '0';
        }
        break;
      case 'L':
        p[0] = 'F';
        break;
      default:
        break;
    }
  }
  // Three writes, each leaving a file that every reader reads alike. First
  // the record marked deleted, over the old end byte, and a new end byte
  // after it: past the count, and deleted, it is no record for any reader,
  // and a write cut short (a kill between two pages, a full disk) leaves
  // only bytes past the count, which USE drops. Then the mark, one byte,
  // which no kill can cut: the record is whole and live before the end
  // byte, where readers that read to the end byte (dbfread) see it, and so
  // does USE. Then the header's count, so that readers that read as many
  // records as it says (dbfdump) see it too, even when CLOSE never comes.
  const std::size_t length = blank.size();
  blank.back() = static_cast<char>(END_OF_FILE);
  blank.front() = '*';
  static const char kept = ' ';
  unsigned char count[4], old_count[4];
  count_bytes(a, a.records + 1, count);
  const bool had_count = pread_all(a.fd, 4, old_count, sizeof old_count);
  // What the record's place held, to be put back after a failure.
  const std::size_t held =
      st.st_size > at ? static_cast<std::size_t>(std::min<off_t>(st.st_size - at, static_cast<off_t>(length))) : 0;
  std::vector<char> before(held);
  const bool had_before = held == 0 || pread_all(a.fd, at, before.data(), held);
  int done = 0;
  if (pwrite_all(a.fd, at, blank.data(), length)) ++done;
  if (done == 1 && pwrite_all(a.fd, at, &kept, 1)) ++done;
  if (done == 2 && pwrite_all(a.fd, 4, count, sizeof count)) ++done;
  if (done < 3) {
    write_failed(" [ DBadd writting to database ]");
    // Back to the file as it was: the mark first, which hides the record
    // from every reader at once, then the count and the bytes the record
    // was written over.
    if (done == 2) {
      const char deleted = '*';
      pwrite_all(a.fd, at, &deleted, 1);
      if (had_count) pwrite_all(a.fd, 4, old_count, sizeof old_count);
    }
    if (had_before && held > 0) pwrite_all(a.fd, at, before.data(), held);
    if (ftruncate(a.fd, st.st_size) != 0) {
      // Nothing more can be done: what lies past the count is no record.
    }
    errno = 0;
    a.has_record = 0;
    return 0;
  }
  // What lay after the old end goes: it is past the new end byte.
  if (st.st_size > at + static_cast<off_t>(length) && ftruncate(a.fd, at + static_cast<off_t>(length)) != 0) {
    // It lies after the end byte and past the count, where no reader looks.
  }
  blank.front() = kept;
  std::memcpy(a.record, blank.data(), static_cast<std::size_t>(a.record_size));
  a.record_pos = at;
  a.has_record = 1;
  a.record_modified = 0;
  a.records += 1;
  return 1;
}

int db_close() {
  close_area(dbase.current);
  after_close();
  return 1;
}

int db_locate(const char *text) {
  DbArea &a = area();
  if (!write_back(a, " [ DBcheck_mod writting record to database ]")) {
    set_found(false);
    return 0;
  }
  read_first(a);
  std::vector<unsigned char> block = compile(text);
  if (block.empty()) {
    set_found(false);
    return 0;
  }
  auto *copy = static_cast<unsigned char *>(std::malloc(block.size()));
  if (!copy) no_memory("DB_LOCATE");
  std::memcpy(copy, block.data(), block.size());
  std::free(a.condition);
  a.condition = copy;
  search(a);
  return 1;
}

int db_next() {
  DbArea &a = area();
  if (!a.condition) {
    report(DB_NO_CONDITION);
    return 0;
  }
  if (!write_back(a, " [ DBcheck_mod writting record to database ]")) {
    set_found(false);
    return 0;
  }
  read_next(a);
  search(a);
  return 1;
}

int db_delete() {
  DbArea &a = area();
  char mark = a.record[0];
  a.record[0] = '*';
  a.record_modified = 1;
  if (!write_back(a, " [ DBdelete writting record to database ]")) {
    a.record[0] = mark;
    return 0;
  }
  read_next(a);
  a.file_modified = 1;
  return 1;
}

int db_replace(const char *text) {
  DbArea &a = area();
  std::vector<std::string> words = words_of(text);
  if (words.empty()) return 1;
  int i = field_index(a, words[0].c_str());
  const char *expression = after_words(text, 2);
  if (i < 0 || !*expression) return 1;
  std::vector<unsigned char> block = compile(expression);
  if (block.empty()) {
    report(DB_BAD_EXPRESSION, expression);
    return 0;
  }
  int status = -1;
  char *result = SHR_e4exec(block.data(), eval_area(), &status, RUN_BUFF_SIZE);
  if (!result) {
    report(DB_BAD_EXPRESSION, expression);
    return 0;
  }
  const DbField &f = a.fields[i];
  char *field = a.record + f.offset;
  std::vector<char> value(static_cast<std::size_t>(f.width));
  switch (std::toupper(f.type)) {
    case 'C':
    case 'D': {
      if (status != SHR_CHARACTER) {
        report(DB_WRONG_TYPE);
        return 0;
      }
      int n = SHR_e4length();
      if (n > f.width) {
        report(DB_TOO_WIDE);
        return 0;
      }
      std::memset(field, ' ', static_cast<std::size_t>(f.width));
      std::memcpy(field, result, static_cast<std::size_t>(n));
      break;
    }
    case 'N':
    case 'F': {
      std::string integer, decimals;
      bool negative = false;
      if (status == SHR_NUMERIC) {
        char fixed[400];
        std::snprintf(fixed, sizeof fixed, "%f", SHR_number_of(result));
        const char *p = fixed;
        if (*p == '-') {
          negative = true;
          ++p;
        }
        const char *dot = std::strchr(p, '.');
        integer.assign(p, dot ? static_cast<std::size_t>(dot - p) : std::strlen(p));
        if (dot) decimals = dot + 1;
        // "-0.00" of a tiny negative keeps its sign only when a digit shows.
        if (negative && std::strspn(integer.c_str(), "0") == integer.size() &&
            std::strspn(decimals.c_str(), "0") >= static_cast<std::size_t>(f.decimals))
          negative = false;
      } else if (status == SHR_CHARACTER) {
        std::string t(result, static_cast<std::size_t>(SHR_e4length()));
        if (!t.empty() && t[0] == '-') {
          negative = true;
          t.erase(0, 1);
        }
        std::size_t dot = t.find('.');
        integer = t.substr(0, dot);
        if (dot != std::string::npos) decimals = t.substr(dot + 1);
      } else {
        report(DB_WRONG_TYPE);
        return 0;
      }
      if (!numeric_text(negative, integer, decimals, f, value.data())) {
        report(DB_TOO_WIDE);
        return 0;
      }
      std::memcpy(field, value.data(), value.size());
      break;
    }
    case 'L':
      if (f.width < 1) return 1;
      if (status == SHR_CHARACTER && strcasecmp(result, ".T.") == 0) field[0] = 'T';
      else if (status == SHR_CHARACTER && strcasecmp(result, ".F.") == 0) field[0] = 'F';
      else if (status == SHR_LOGICAL) field[0] = SHR_logical_of(result) == 1 ? 'T' : 'F';
      else {
        report(DB_WRONG_TYPE);
        return 0;
      }
      break;
    default:
      return 1;
  }
  a.record_modified = 1;
  return 1;
}

int db_store(const char *text) {
  DbArea &a = area();
  std::vector<std::string> words = words_of(text);
  if (words.size() < 3) return 1;
  int i = field_index(a, words[0].c_str());
  if (i < 0) return 1;
  const DbField &f = a.fields[i];
  std::string field(a.record + f.offset, static_cast<std::size_t>(f.width));
  std::string value;
  switch (std::toupper(f.type)) {
    case 'C':
    case 'D':
      value = field.substr(0, field.find_last_not_of(' ') + 1);
      if (field.find_last_not_of(' ') == std::string::npos) value.clear();
      break;
    case 'N':
    case 'F':
      value = field.substr(std::min(field.find_first_not_of(' '), field.size()));
      break;
    case 'L':
      value = std::strchr("TtYy", field[0]) && field[0] ? ".T." : ".F.";
      break;
    default:
      break;   // a field the icon does not interpret stores an empty text
  }
  std::string name = words[2];
  std::vector<char> buf(name.begin(), name.end());
  buf.resize(buf.size() + 2, '\0');
  VarHandle h = VARins_var(&VAR_TABLE, buf.data());
  VARput_vvalue(h, value.c_str());
  return 1;
}

bool command_is(const std::string &word, const char *name) {
  return strncasecmp(word.c_str(), name, std::strlen(name)) == 0;
}

// The expression engine's view of the current work area.
const ShrDbAccess access_table = {
    [] { return dbase.in_use; },
    [](int *size) -> const char * {
      if (!dbase.in_use || !dbase.area_in_use[dbase.current] || !area().has_record) return nullptr;
      if (size) *size = area().record_size;
      return area().record;
    },
    RUNdb_get_data_pos,
    [](int offset) -> const char * {
      if (!dbase.in_use) return nullptr;
      for (int i = 0; i < area().field_count; ++i)
        if (area().fields[i].offset == offset) return area().fields[i].name;
      return nullptr;
    },
};

IcoHandle stop_run() {
  meta_v |= META_STOP;
  return ICO_NONE;
}

}  // namespace

void RUNdb_set_writer(DbWriteProc write_proc) {
  writer = write_proc ? write_proc : [](int fd, const void *data, size_t length) { return ::write(fd, data, length); };
}

void RUNdb_set_lock_limit(int ms) { lock_limit_ms = ms > 0 ? ms : 0; }

int RUNdb_get_data_pos(const char *name, char *type, int *width, int *decimals) {
  if (!dbase.in_use || !name) return -1;
  int i = field_index(area(), name);
  if (i < 0) return -1;
  const DbField &f = area().fields[i];
  if (type) *type = static_cast<char>(std::isalpha(f.type) ? std::toupper(f.type) : f.type);
  if (width) *width = f.width;
  if (decimals) *decimals = f.decimals;
  return f.offset;
}

int RUNdb_create(const char *text) {
  std::vector<std::string> words = words_of(text);
  if (words.empty() || !std::strchr(after_words(text, 0), ' ')) {
    report(DB_BAD_COMMAND, text);
    return 0;
  }
  std::string path = CVMadd_path(PK_DATA, value_of(words[0]).c_str());
  if (words.size() < 3) {
    report(DB_NO_FORMAT);
    return 0;
  }
  std::string format = CVMadd_path(PK_FORMAT, value_of(words[2]).c_str());
  int fd = _MOPEN(format.c_str(), O_RDONLY | O_CLOEXEC, 0, "Database format file");
  if (fd < 0) {
    // The open's line goes to standard output only: the user is told too,
    // with the message of a file that cannot be opened (22009).
    report(22009, "\nFormat File : " + format);
    return 0;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    report(0, "Can't Get Format File Size");
    return 0;
  }
  std::vector<Descriptor> fields;
  FormatRead got = FormatRead::too_big;
  try {
    if (st.st_size <= FORMAT_TEXT_MAX) got = read_format(fd, fields);
  } catch (const std::bad_alloc &) {
    got = FormatRead::too_big;
  }
  close(fd);
  if (got == FormatRead::too_big) no_memory("DB_CREATE");
  if (got == FormatRead::read_error) {
    report(0, "Format File Read Error");
    return 0;
  }
  // Reports name the format file as the author wrote it.
  const std::string written = value_of(words[2]);
  if (got == FormatRead::not_dbase) {
    report(DB_NOT_DBASE, written);
    return 0;
  }
  if (got == FormatRead::bad_field || !fits_format(fields)) {
    report(DB_BAD_FIELD, written);
    return 0;
  }
  return create_file(path, header_bytes(fields)) ? 1 : 0;
}

int RUNdb_use(const char *text) {
  std::vector<std::string> words = words_of(text);
  std::string name = words.empty() ? "" : value_of(words[0]);
  if (name.size() > DB_NAME_MAX) name.resize(DB_NAME_MAX);
  if (dbase.in_use) {
    for (int i = 0; i < DB_AREAS; ++i)
      if (dbase.area_in_use[i] && strcasecmp(dbase.areas[i].name, name.c_str()) == 0) {
        dbase.current = i;
        return 1;
      }
  }
  int free_index = -1;
  for (int i = 0; i < DB_AREAS && free_index < 0; ++i)
    if (!dbase.area_in_use[i]) free_index = i;
  if (free_index < 0) {
    report(DB_NO_AREA);
    return 0;
  }
  std::string path = CVMadd_path(PK_DATA, name.c_str());
  if (_MACCESS(path.c_str()) != 0) {
    report(0, "\nDatabase File : " + name + "\nDoes not exist !");
    return 0;
  }
  DbArea &a = dbase.areas[free_index];
  a = DbArea{};
  a.fd = -1;
  // Held in use (the use lock), the file is the one named: another run's
  // CLOSE may have put a packed copy in its place after it was opened.
  for (int tries = 0;; ++tries) {
    if (a.fd >= 0) close(a.fd);
    a.fd = _MOPEN(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC, 0, "Database file");
    if (a.fd < 0) {
      a.fd = -1;
      // The open's line goes to standard output only (a directory, a file
      // without write access): the user is told too.
      report(22009, "\nDatabase File : " + path);
      return 0;
    }
    // Only a regular file holds a database: a FIFO or a device would make
    // the header read wait for ever.
    struct stat st;
    if (fstat(a.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      report(0, "\nDatabase File : " + name + "\nDoes not exist !");
      free_area(free_index);
      return 0;
    }
    fcntl(a.fd, F_SETFL, fcntl(a.fd, F_GETFL) & ~O_NONBLOCK);
    if (!lock_file(a.fd, false, USE_LOCK, path, 22009, "it is not used")) {
      free_area(free_index);
      return 0;
    }
    if (CVsame_file(a.fd, path.c_str())) break;
    if (tries == 100) {
      report(22009, "\nDatabase File : " + path + "\nAnother program keeps replacing it: it is not used");
      free_area(free_index);
      return 0;
    }
  }
  std::snprintf(a.name, sizeof a.name, "%s", name.c_str());
  std::string repairs;
  // What USE mends it writes to the file at once, so that every other run
  // and reader sees the records this one uses.
  if (!lock_file(a.fd, true, WRITE_LOCK, path, 22009, "it is not used")) {
    free_area(free_index);
    return 0;
  }
  Extent e;
  bool ok = read_header(a, path, repairs, e);
  if (ok) {
    a.record = static_cast<char *>(std::calloc(static_cast<std::size_t>(a.record_size), 1));
    if (!a.record) {
      CVunlock(a.fd, WRITE_LOCK, 1);
      report(DB_NO_MEMORY, "\nfailure allocating memory at DB_USE");
      free_area(free_index);
      return 0;
    }
    ok = mend_in_place(a, e, repairs);
  }
  CVunlock(a.fd, WRITE_LOCK, 1);
  if (!ok) {
    free_area(free_index);
    return 0;
  }
  a.record_pos = a.header_length;
  read_first(a);
  dbase.area_in_use[free_index] = 1;
  dbase.current = free_index;
  dbase.in_use = 1;
  if (!repairs.empty()) report(DB_REPAIRED, "\nDatabase File : " + name + repairs);
  return 1;
}

int RUNdb_exist(const char *text) {
  std::vector<std::string> words = words_of(text);
  std::string name = words.empty() ? "" : value_of(words[0]);
  std::string path = CVMadd_path(PK_DATA, name.c_str());
  // Authors test with EXIST before they CREATE: the data directory must take
  // new files, or the answer would mislead them.
  const char *d = cv_var_get(PK_DATA);
  std::string dir = d && *d ? d : ".";
  if (dir.back() != '/') dir += '/';
  // Named as the rewrite's temporaries are, so that one left by a killed
  // run is removed by the next.
  std::string probe;
  const int probed = CvSaveFile::probe(dir + path.substr(path.rfind('/') + 1), "CVU", probe);
  if (probed == 1) {
    BRVshowIOerr(("\n[ DBexist: Unable to create temperary Test file ]\n FILE : " + probe).c_str());
    return 0;
  }
  if (probed == 2) {
    BRVshowIOerr(("\n[DBexist] Unable to DELETE access-test File.\n FILE : " + probe).c_str());
    return 0;
  }
  int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    set_found(true);
    return 1;
  }
  if (errno == ENOENT) {
    set_found(false);
    return 1;
  }
  BRVshowIOerr(("\n[DBexist] Detected File {READ/WRITE} Access Problem\n FILE : " + path).c_str());
  return 0;
}

void RUNclose_data_bases() {
  if (!dbase.in_use) return;
  for (int i = 0; i < DB_AREAS; ++i)
    if (dbase.area_in_use[i]) close_area(i);
  dbase.in_use = 0;
  dbase.current = 0;
}

IcoHandle RUNdatabase_proc(CvHandle, IcoPacket *p) {
  SHR_set_db_access(&access_table);
  std::string text = RUNslot_text(p, 0);
  errno = 0;
  if (text.empty() || text[0] == ' ') return p->next;
  std::string word = text.substr(0, text.find(' '));
  const char *rest = text.c_str() + word.size();
  if (command_is(word, "CREATE")) return RUNdb_create(rest) ? p->next : stop_run();
  if (command_is(word, "USE")) return RUNdb_use(rest) ? p->next : stop_run();
  if (command_is(word, "EXIST")) return RUNdb_exist(rest) ? p->next : stop_run();
  if (!dbase.in_use) {
    report(DB_NOT_IN_USE);
    return p->next;
  }
  // A wait for another program's lock that the user escaped ends the run.
  if (command_is(word, "ADD")) {
    db_add();
    return USER_ESCAPE ? stop_run() : p->next;
  }
  if (command_is(word, "CLOSE")) {
    db_close();
    return USER_ESCAPE ? stop_run() : p->next;
  }
  if (command_is(word, "LOCATE")) {
    db_locate(rest);
    return p->next;
  }
  if (!area().has_record) {
    report(DB_NO_RECORD);
    return p->next;
  }
  if (command_is(word, "NEXT")) db_next();
  else if (command_is(word, "DELETE")) db_delete();
  else if (command_is(word, "REPLACE")) db_replace(rest);
  else if (command_is(word, "STORE")) db_store(rest);
  else report(DB_BAD_COMMAND, text);
  return p->next;
}
