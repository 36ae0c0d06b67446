// Reading and writing animation files, with the conversion of the two older
// kinds of file into the current record layout.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/colorcell.h"
#include "lib/cvstr.h"
#include "lib/i18n.h"
#include "lib/longread.h"
#include "lib/msgfile.h"
#include "lib/regfile.h"
#include "lib/savefile.h"
#include "zoetra/anifile.h"
#include "zoetra/ascii_lists.h"

int add_animate_offset = 0;
int add_animate_clr_mask = 0;

// Indexed by the file's type word; the last entry only ends the writer's
// search. Words 0, 10 and 11 name records that never play.
const std::int16_t ani_type_map[ANI_TYPE_MAP_SIZE + 1] = {-1, 11, 0, 1, 5, 8, 9, 10, 6, 7, -1, -1, 2, 3, 4, 0x7fff};

namespace {

enum : int { KIND_OLD = '1', KIND_V1 = 1, KIND_V2 = 2 };

// Kind of the file being read: '1', 1, 2, or anything else the user let
// through (read as kind 1/2 without conversion).
struct ReadState {
  CvBlockReader &in;
  int kind;
  std::size_t data_bytes = 0;  // of the records kept so far
};

// The record data one file may put in the store (its record count is held
// to ANI_RECORDS_MAX): records of the longest data, one after the other,
// would otherwise take memory with the file's size. No animation an author
// builds comes near it.
constexpr std::size_t DATA_BYTES_MAX = std::size_t{64} << 20;

int write_full(int fd, const void *data, std::size_t n) {
  auto *p = static_cast<const char *>(data);
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return 0;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return 1;
}

// The speed words of old files and the words that replace them: the row
// of message n becomes the text of message n + 5.
MsgKeywordRow old_speed_words[] = {{60047, nullptr}, {60043, nullptr}, {60046, nullptr}, {60044, nullptr}, {0, nullptr}};

std::string mapped_speed(const char *word) {
  static bool loaded = false;
  if (!loaded) {
    load_ascii_msg_table(old_speed_words, 1);
    loaded = true;
  }
  for (const MsgKeywordRow *row = old_speed_words; row->number; ++row)
    if (row->text && std::strcmp(row->text, word) == 0) return get_msg(static_cast<unsigned>(row->number + 5));
  return word;
}

// Old colour texts held 16-bit components; the current ones hold 8-bit
// components. The rewrite can lengthen a text (an empty component prints
// as 0), so it works on a copy with room for it.
std::string scaled_down_color(const char *text) {
  std::size_t n = std::strlen(text);
  std::vector<char> room(n + 64, '\0');
  std::memcpy(room.data(), text, n);
  ScaleColorStr(0, room.data(), room.size());
  return room.data();
}

// The default picture format, upper-cased; fetched once.
const char *default_format() {
  static char word[16];
  static bool fetched = false;
  if (!fetched) {
    std::snprintf(word, sizeof word, "%s", get_msg(18));
    strupr(word);
    fetched = true;
  }
  return word;
}

void convert_old_record(AniRecord *r) {
  constexpr int capacity = 50;
  char *p[capacity];
  int n = tool_content_parse(r, p, capacity);
  if (n >= 0 && r->type >= ANI_PICTURE && r->type <= ANI_UNLOCK && r->type != ANI_NESTED &&
      r->type != ANI_PAUSE && r->type != ANI_WAIT) {
    std::vector<std::string> f(p, p + n);
    switch (r->type) {
      case ANI_PICTURE:
        f[7] = mapped_speed(p[7]);
        f[8] = get_msg(60047);
        break;
      case ANI_COLOR_FILL:
        f[2] = scaled_down_color(p[2]);
        f[3] = "";
        for (int i = 4; i <= 7; ++i) f[i] = p[i - 1];
        f[8] = mapped_speed(p[7]);
        f[9] = get_msg(60047);
        break;
      case ANI_RESTORE:
        f[5] = mapped_speed(p[5]);
        f[6] = get_msg(60047);
        break;
      case ANI_SPRITE: {
        f[6] = p[8];
        f[7] = scaled_down_color(p[11]);
        f[8] = p[12];
        std::string lines;
        f[9] = ani_polygons_on_lines(p[7], &lines) ? lines : std::string(p[7]);
        f[11] = p[6];
        f[12] = p[9];
        break;
      }
      case ANI_SHAPES:
        f[6] = p[7];
        f[7] = p[6];
        [[fallthrough]];
      default:   // lock and unlock: the shape word keeps its first letter
        if (!f[1].empty()) f[1] = std::string(1, static_cast<char>(cv_toupper(f[1][0])));
        break;
    }
    std::vector<char *> ptrs;
    for (std::string &s : f) ptrs.push_back(s.data());
    data_set_fields(r, ptrs.data(), n);
  }
  int length = r->length;
  if (char *crlf = InsertCR(r->data, &length)) {
    if (length <= ANI_DATA_MAX) {
      std::free(r->data);
      r->data = crlf;
      r->length = static_cast<std::int16_t>(length);
    } else {
      std::free(crlf);
      cv_error(60060, "data_mgr", __LINE__);
    }
  }
}

void fix_v1_record(AniRecord *r) {
  constexpr int capacity = 50;
  char *p[capacity];
  int n = tool_content_parse(r, p, -capacity);
  if (n < 0) return;
  if (r->type == ANI_PICTURE) {
    strlwr(p[2]);
    if (p[1][0] == '\0') {
      std::string format = default_format();
      p[1] = format.data();
      data_set_fields(r, p, n);
    }
  } else if (r->type == ANI_NESTED) {
    strlwr(p[1]);
  }
}

// One record, or null at the end of the file (also a damaged end, the
// user's escape, or the file's bounds reached).
AniRecord *read_record(ReadState &s) {
  int words[3];
  for (int &w : words) {
    w = s.in.word();
    if (w < 0 || w == 0xFFFF) return nullptr;
  }
  auto flags = static_cast<std::int16_t>(words[0]);
  auto type_word = static_cast<std::int16_t>(words[1]);
  auto size = static_cast<std::int16_t>(words[2]);
  int type;
  if (s.kind == KIND_OLD) {
    type = type_word;
  } else {
    type = (type_word >= 0 && type_word < ANI_TYPE_MAP_SIZE) ? ani_type_map[type_word] : static_cast<int>(ANI_TYPE_COUNT);
  }
  if (type >= ANI_TYPE_COUNT) {
    cv_error(58, "data_mgr", __LINE__);
    return nullptr;
  }
  AniRecord *r = data_create(type);
  if (!r) return nullptr;
  r->flags = flags;
  if (size <= 0) return r;

  int extra = 0;
  if (type == ANI_SPRITE) extra += (add_animate_offset ? 2 : 0) + (add_animate_clr_mask ? 2 : 0);
  int start = 0;
  if (s.kind == KIND_OLD && type != ANI_COMMENT) {
    // These files have no comment field: it goes in front, empty.
    start = 1;
    extra += 1;
    if (type == ANI_PICTURE || type == ANI_RESTORE) extra += 1;
    if (type == ANI_COLOR_FILL) extra += 2;
  }
  int length = size + extra;
  if (length > ANI_DATA_MAX) {
    data_destroy(r);
    return nullptr;
  }
  if (s.data_bytes + static_cast<std::size_t>(length) > DATA_BYTES_MAX) {
    data_destroy(r);
    cv_error(60060, "data_mgr", __LINE__);
    return nullptr;
  }
  auto *data = static_cast<char *>(std::calloc(static_cast<std::size_t>(length) + 1, 1));
  if (!data) {
    cv_error(60060, "data_mgr", __LINE__);
    data_destroy(r);
    return nullptr;
  }
  if (!s.in.read(data + start, static_cast<std::size_t>(size))) {
    std::free(data);
    data_destroy(r);
    return nullptr;
  }
  s.data_bytes += static_cast<std::size_t>(length);
  // Files without the sprite's offset toggle get it off, as a field of its
  // own just after the data read.
  if (add_animate_offset && length > start + size) data[start + size] = 'O';
  std::free(r->data);
  r->data = data;
  r->length = static_cast<std::int16_t>(length);
  if (s.kind == KIND_OLD) convert_old_record(r);
  else if (s.kind == KIND_V1) fix_v1_record(r);
  return r;
}

AniRecord *read_file(const char *path, int *ok) {
  *ok = 0;
  // A regular file only: a FIFO would hold the open, and a device such as
  // /dev/zero would give records for ever.
  int fd = CVopen_regular(path, O_CLOEXEC);
  if (fd < 0) {
    cv_error(60057, path);
    return nullptr;
  }
  int kind, version;
  CvBlockReader in(fd);
  ReadState s{in, 0};
  AniRecord *first = nullptr, *last = nullptr;
  if ((kind = in.byte()) < 0) goto done;
  s.kind = kind;
  if (kind != KIND_OLD && kind != KIND_V1 && kind != KIND_V2 && !yes(47, kind, path)) goto done;
  if ((version = in.byte()) < 0) goto done;
  if (version < 5 || (kind == KIND_OLD && (version < '1' || version > '3'))) {
    cv_error(48, version, path);
    goto done;
  }
  add_animate_offset = version == '1';
  if (version == '1') version = '2';
  add_animate_clr_mask = version == '2';
  if (kind == KIND_OLD) {
    // Two words and 60 bytes that nothing uses; a short read of the bytes
    // is accepted.
    char skip[60];
    if (in.word() < 0 || in.word() < 0 || in.read_some(skip, sizeof skip) == 0) goto done;
  }
  *ok = 1;
  for (long records = 0; AniRecord *r = read_record(s); ++records) {
    // Past any animation an author makes: the records of a file that holds
    // more (six bytes make one, and a sparse file backs them with nothing)
    // are memory not taken, as when a record cannot be had.
    if (records == ANI_RECORDS_MAX) {
      data_destroy(r);
      cv_error(60060, "data_mgr", __LINE__);
      break;
    }
    r->prev = last;
    if (last) last->next = r;
    else first = r;
    last = r;
  }
  // A load the user escaped loads nothing: the run ends, and what was read
  // would only be a part of the file.
  if (in.escaped()) {
    data_destroy(first);
    first = nullptr;
    *ok = 0;
  }
done:
  close(fd);
  return first;
}

}  // namespace

AniRecord *data_read_file_ok(const char *path, int *ok) {
  int dummy;
  return read_file(path ? path : "", ok ? ok : &dummy);
}

AniRecord *data_read_file(const char *path) { return data_read_file_ok(path, nullptr); }

// The polygons of an old sprite mask follow one another, each closed by
// its first point again; the current layout puts each on a line of its own
// ("\n;" between them).
bool ani_polygons_on_lines(const char *text, std::string *out) {
  out->clear();
  if (!text) return false;
  const std::size_t n = std::strlen(text);
  std::vector<std::size_t> boundaries;
  int closed = 0;
  std::size_t pos = 0;
  while (pos < n && !std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
  while (pos < n) {
    // The first point: digits, what follows them up to a digit, digits.
    std::size_t end = pos, limit = pos + 49 < n ? pos + 49 : n;
    while (end < limit && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    while (end < limit && !std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    while (end < limit && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    std::string point(text + pos, end - pos);
    const char *again = std::strstr(text + end, point.c_str());
    if (!again) break;
    ++closed;
    std::size_t after = static_cast<std::size_t>(again - text) + point.size();
    std::size_t next = after;
    while (next < n && !std::isdigit(static_cast<unsigned char>(text[next]))) ++next;
    if (next >= n || next == after) break;
    boundaries.push_back(next - 1);
    pos = next;
  }
  if (closed < 2) return false;
  std::size_t b = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (b < boundaries.size() && boundaries[b] == i) {
      *out += "\n;";
      ++b;
    } else {
      *out += text[i];
    }
  }
  return true;
}

// Written through a temporary file in the same directory, so that a failed
// write leaves the old file as it was.
int data_write_file(const char *path, AniRecord *first, AniRecord *last) {
  if (!path) path = "";
  CvSaveFile out(path);
  if (out.failed()) {
    cv_error(60056, path);
    return 0;
  }
  const int fd = out.fd();
  auto put_word = [fd](int v) { return write_word(fd, static_cast<unsigned>(v) & 0xFFFF) == 1; };
  const unsigned char header[2] = {2, 5};
  bool good = write_full(fd, header, 2);
  for (AniRecord *r = first; good && r; r = r->next) {
    int word;
    if (r->type < 0) {
      word = -1 - r->type;
    } else {
      word = 0;
      while (word < ANI_TYPE_MAP_SIZE && ani_type_map[word] != r->type) ++word;
      // A type the format cannot hold is not written as some other type.
      if (word == ANI_TYPE_MAP_SIZE) good = false;
    }
    int length = r->length > 0 ? r->length : 0;
    good = good && put_word(r->flags & ~0x3) && put_word(word) && put_word(r->length) &&
           (length == 0 || write_full(fd, r->data, static_cast<std::size_t>(length)));
    if (r == last) break;
  }
  // An unfinished write leaves the temporary to go with `out`, and the
  // file as it was.
  if (good && out.commit()) return 1;
  cv_error(60056, path);
  return 0;
}
