// Writing page files, and the page editor's readers of whole files.
//
// The writer puts the pages into a temporary file in the target's
// directory, syncs it and renames it over the target: the target is either
// the old file or the whole new one, whatever fails on the way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/cvfile.h"
#include "lib/cvstr.h"
#include "lib/regfile.h"
#include "lib/savefile.h"
#include "lib/words.h"
#include "smo/page.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoclasses.h"
#include "smo/smocolor.h"
#include "smo/smocore.h"
#include "smo/smotags.h"
#include "smo/smovalid.h"
#include "zoetra/scaler.h"

// Frees every record of a list and the list, in either mode (smo/objrec.cpp).
void SMOFreeObjectList(SmoObject **objects, int count);

namespace {

constexpr int MSG_NOT_PAGE_FILE = 42, MSG_PAGE_NAME_EXISTS = 43, MSG_OPEN_ERROR = 45, MSG_WRITE_FAILED = 47,
              MSG_NEEDS_V6 = 67, MSG_PROTECTED = 70;
constexpr int FIXED_SIZE[15] = {0, 0, 1, 2, 4, 4, 4, 8, 2, 2, 2, 2, 2, 4, 8};
constexpr int BACKGROUND_TRANSPARENT_POS = 2;
constexpr int CDAUDIO_TIME_POS[] = {15, 16, 17, 24, 25};
constexpr int TYPE_COLOR = 7;

// What the object header carries, and the menu's own block, are never
// written as properties.
constexpr int HEADER_TAGS[] = {TAG_HEIGHT,  TAG_WIDTH,      TAG_X,          TAG_Y,           TAG_NAME,
                               TAG_AREA_NUMBER, TAG_MENU_LINK, TAG_MENU_ITEMS, TAG_ITEM_COUNT, TAG_MENU_NOT_STORED};

void put16(unsigned char *p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char *p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool write_bytes(CvFile *file, const void *data, std::uint32_t n) {
  std::uint32_t done = 0;
  return n == 0 || (cvFileWrite(file, n, data, &done) && done == n);
}
bool write16(CvFile *file, unsigned v) {
  unsigned char b[2];
  put16(b, v);
  return write_bytes(file, b, 2);
}
bool write32(CvFile *file, std::uint32_t v) {
  unsigned char b[4];
  put32(b, v);
  return write_bytes(file, b, 4);
}
std::int64_t here(CvFile *file) {
  std::int64_t at = -1;
  cvFileSeek(file, 0, 1, &at);
  return at;
}
// Writes a value at an earlier position and returns to the end.
template <class F> bool patch(CvFile *file, std::int64_t at, F write) {
  const std::int64_t end = here(file);
  return end >= 0 && cvFileSeek(file, at, 0, nullptr) && write() && cvFileSeek(file, end, 0, nullptr);
}

bool is_class(const SmoObject *o, int id) { return o && o->cls && o->cls->id == id; }

bool is_cdaudio_time(const SmoObject *obj, int index, int type) {
  if (!is_class(obj, SMO_CLASS_CDAUDIO) || (type != 4 && type != 13)) return false;
  for (int p : CDAUDIO_TIME_POS)
    if (p == index) return true;
  return false;
}

// The number in characters [from, from + n) of a text, 0 beyond its end.
unsigned field(const char *text, std::size_t from, std::size_t n) {
  const std::size_t len = std::strlen(text);
  if (from >= len) return 0;
  return static_cast<unsigned>(std::atoi(std::string(text + from, std::min(n, len - from)).c_str()));
}

// Splits "a,b,c,..." into up to `n` numbers, missing ones 0.
void numbers(const char *text, long *out, int n) {
  const char *p = text;
  for (int i = 0; i < n; ++i) {
    out[i] = 0;
    if (!p) continue;
    out[i] = std::strtol(p, nullptr, 10);
    p = std::strchr(p, ',');
    if (p) ++p;
  }
}

// One property record of a known property, encoded by the class's value
// type; `written` counts it.
bool write_value(CvFile *file, SmoObject *obj, int index, int *written) {
  const SmoPropInfo *info = SMOinfo(obj, index);
  const SmoPropValue *v = obj->values[index];
  const char *text = v->text ? v->text : "";
  int type = info->type;
  if (type > 14) return true;   // no such value type is stored
  if (type <= 1) type = strcmpi(text, "True") == 0 ? 1 : 0;
  unsigned char fixed[8] = {};
  std::string var;
  switch (type) {
    case 2: fixed[0] = static_cast<unsigned char>(std::atoi(text)); break;
    case 3: put16(fixed, static_cast<unsigned>(std::atoi(text))); break;
    case 4:
    case 13:
      if (is_cdaudio_time(obj, index, type)) {
        const unsigned parts[4] = {field(text, 0, 3), field(text, 4, 2), field(text, 7, 2), field(text, 10, 2)};
        for (int i = 0; i < 4; ++i) fixed[i] = static_cast<unsigned char>(parts[i]);
      } else {
        put32(fixed, static_cast<std::uint32_t>(std::strtol(text, nullptr, 10)));
      }
      break;
    case 5:
      var.assign(text, std::strlen(text) + 1);
      put32(fixed, static_cast<std::uint32_t>(var.size()));
      break;
    case 6:
      if (v->size && v->data) var.assign(static_cast<const char *>(v->data), v->size);
      put32(fixed, static_cast<std::uint32_t>(var.size()));
      break;
    case 7: {
      long c[3];
      numbers(text, c, 3);
      for (int i = 0; i < 3; ++i) put16(fixed + 2 * i, static_cast<unsigned>((c[i] & 0xff) * 257));
      break;
    }
    case 10: {
      unsigned id = static_cast<unsigned>(LIB_ObjPropValStringToID(text));
      if (!id && text[0] >= '0' && text[0] <= '9' && (info->tag == TAG_STYLE || info->tag == TAG_DISPLAY_SIZE))
        id = static_cast<unsigned>(std::atoi(text));
      put16(fixed, id);
      break;
    }
    case 14: {
      long n[4];
      numbers(text, n, 4);
      for (int i = 0; i < 4; ++i) put16(fixed + 2 * i, static_cast<unsigned>(n[i]));
      break;
    }
    case 0:
    case 1: break;
    default: {   // 8, 9, 11, 12: a text of at most 65,534 characters
      const std::size_t n = std::min<std::size_t>(std::strlen(text), 0xfffe);
      var.assign(text, n);
      var += '\0';
      put16(fixed, static_cast<unsigned>(var.size()));
      break;
    }
  }
  ++*written;
  return write16(file, static_cast<unsigned>(info->tag) & 0xffff) && write16(file, static_cast<unsigned>(type)) &&
         write_bytes(file, fixed, static_cast<std::uint32_t>(FIXED_SIZE[type])) &&
         write_bytes(file, var.data(), static_cast<std::uint32_t>(var.size()));
}

bool colour_not_set(const char *text) { return !text || strcmpi(text, "CVNOTSET") == 0; }

bool selected(SmoObject *obj, int index) {
  const int tag = SMOinfo(obj, index)->tag;
  for (int t : HEADER_TAGS)
    if (t == tag) return false;
  const char *text = obj->values[index]->text;
  if ((tag == TAG_TRANSPARENT_COLOR || tag == TAG_NO_NONE_COLOR) && text && strcmpi(text, "None") == 0) return false;
  if (is_class(obj, SMO_CLASS_SELECT)) {
    if (index == BACKGROUND_TRANSPARENT_POS) return false;
    // A colour of an opaque page is stored whether it is the default or
    // not, but one never chosen is not stored at all: a colour record
    // cannot say "not set" (the text would be stored as black), and a page
    // without one is shown over the window as it was.
    if (SMOinfo(obj, index)->type == TYPE_COLOR)
      return !SMOisOn(obj, BACKGROUND_TRANSPARENT_POS) && !colour_not_set(text);
  }
  if (tag == TAG_LABEL) return true;
  if (tag == TAG_STYLE && is_class(obj, SMO_CLASS_CDAUDIO)) return true;
  if (tag == TAG_RICH_TEXT && (is_class(obj, SMO_CLASS_LIVETEXT) || is_class(obj, SMO_CLASS_STATICTEXT))) return true;
  return SMOisSet(obj, index) || obj->values[index]->size > 0;
}

// The place and size in virtual units. A value the page file gave goes back
// as it was while it still gives the object's pixels: pixels and virtual
// units do not convert back exactly (100 units are 3 pixels at 1024, and 3
// pixels 94 units), so an object nobody moved would otherwise creep with
// every save. The page background's go back whatever they were: readers
// never take them, the background always covers the display.
void virtual_place(const SmoObject *obj, std::int16_t out[4]) {
  const std::int32_t live[4] = {obj->x, obj->y, obj->width, obj->height};
  for (int i = 0; i < 4; ++i) {
    // x and width are horizontal, y and height vertical.
    const bool across = i % 2 == 0;
    auto v = static_cast<std::int16_t>(live[i]);
    ScaleCoordPt(1, across ? &v : nullptr, across ? nullptr : &v);
    out[i] = v;
    if (!obj->stored_set) continue;
    std::int16_t back = obj->stored[i];
    ScaleCoordPt(0, across ? &back : nullptr, across ? nullptr : &back);
    if (back == live[i] || is_class(obj, SMO_CLASS_SELECT)) out[i] = obj->stored[i];
  }
}

// The property count, the records the rules select and the kept unknown
// ones; a menu's items come first.
bool write_props(CvFile *file, SmoObject **objects, int at) {
  SmoObject *obj = objects[at];
  const std::int64_t count_at = here(file);
  int written = 0;
  if (!write16(file, 0)) return false;
  if (is_class(obj, SMO_CLASS_MENU)) {
    const std::int64_t block = here(file);
    if (!write16(file, TAG_MENU_ITEMS) || !write16(file, 6) || !write32(file, 0)) return false;
    // The items are the MenuItems that stand right before the menu, as the
    // reader links them; the menu's item count may promise more or fewer.
    int first = at;
    while (first > 0 && is_class(objects[first - 1], SMO_CLASS_MENUITEM)) --first;
    const std::int64_t count_word = here(file) + 2;
    if (!write16(file, 1) || !write16(file, 0)) return false;
    int items = 0;
    for (int i = first; i < at; ++i) {
      SmoObject *item = objects[i];
      const std::int64_t start = here(file);
      const int name_at = SMOLocateInx(item, TAG_NAME);
      const char *name = name_at >= 0 && item->values[name_at]->text ? item->values[name_at]->text : "";
      const std::size_t name_length = std::min<std::size_t>(std::strlen(name), 0xfffe) + 1;
      if (!write16(file, 0) || !write16(file, 0) || !write16(file, static_cast<unsigned>(name_length)) ||
          !write_bytes(file, std::string(name, name_length - 1).append(1, '\0').data(),
                       static_cast<std::uint32_t>(name_length)) ||
          !write_props(file, objects, i))
        return false;
      const std::int64_t length = here(file) - start;
      if (length > 0xffff) return false;   // an item record's length is 16 bits
      if (!patch(file, start, [&] { return write16(file, static_cast<unsigned>(length)); })) return false;
      ++items;
    }
    // The count is of the items written: a count that promised more would
    // make the reader take the next records for items.
    const std::int64_t length = here(file) - block;
    if (!patch(file, count_word, [&] { return write16(file, static_cast<unsigned>(items)); }) ||
        !patch(file, block + 4, [&] { return write32(file, static_cast<std::uint32_t>(length)); }))
      return false;
    ++written;
  }
  for (int i = 0; i < obj->cls->prop_count; ++i)
    if (selected(obj, i) && !write_value(file, obj, i, &written)) return false;
  for (SmoKeptProp *k = obj->kept ? obj->kept->first : nullptr; k; k = k->next) {
    const int type = k->type >= 0 && k->type <= 14 ? k->type : 0;
    if (!write16(file, static_cast<unsigned>(k->tag) & 0xffff) || !write16(file, static_cast<unsigned>(k->type) & 0xffff) ||
        !write_bytes(file, k->fixed, static_cast<std::uint32_t>(FIXED_SIZE[type])) ||
        !write_bytes(file, k->data, k->data ? k->size : 0))
      return false;
    ++written;
  }
  return patch(file, count_at, [&] { return write16(file, static_cast<unsigned>(written)); });
}

// A MenuItem is written inside the menu it stands before (with the items
// between them); one that no menu follows, as a file may hold it, is
// written as an object of its own, or it would be lost.
bool in_menu(const SmoPage &row, int at) {
  int i = at;
  while (i < row.count && is_class(row.objects[i], SMO_CLASS_MENUITEM)) ++i;
  return i > at && i < row.count && is_class(row.objects[i], SMO_CLASS_MENU);
}

bool write_page(CvFile *file, const SmoPage &row) {
  CvSegment *segment = nullptr;
  if (!cvNewSegmentObject(&segment, file)) return false;
  bool ok = cvSegmentOpen(segment, SMO_PAGE_SEGMENT, row.name);
  const std::int64_t head = ok ? here(file) : -1;
  int count = 0;
  ok = ok && write16(file, 1) && write16(file, 0);
  for (int i = 0; ok && i < row.count; ++i) {
    if (in_menu(row, i)) continue;
    ok = SMOWriteObject(file, row.objects, i);
    ++count;
  }
  ok = ok && patch(file, head + 2, [&] { return write16(file, static_cast<unsigned>(count)); });
  ok = cvSegmentClose(segment) && ok;
  cvDeleteSegmentObject(segment);
  return ok;
}

void report_open_error(const char *path) { SMOmessage(MSG_OPEN_ERROR, path, std::strerror(errno)); }

// The reasons a file that is there cannot be read as pages, where the
// system has no words for them.
constexpr const char *WHY_EMPTY = "The file is empty.";
constexpr const char *WHY_DAMAGED = "The page file is damaged or cut short.";
constexpr const char *WHY_NOT_REGULAR = "It is not a regular file.";
constexpr const char *WHY_OLD_UNREADABLE =
    "Not all of its pages can be read: the page file is damaged, cut short or too old.";

// Every page file begins with the container's mark.
constexpr char CONTAINER_MARK[] = "BRVF";

// True when the file's first bytes (all of them, when it is shorter than
// the mark) are those of the container's mark.
bool begins_as_container(const char *path) {
  const int fd = CVopen_regular(path, O_CLOEXEC);
  if (fd < 0) return false;
  char head[sizeof CONTAINER_MARK - 1] = {};
  const ssize_t n = read(fd, head, sizeof head);
  close(fd);
  return n >= 0 && std::memcmp(head, CONTAINER_MARK, static_cast<std::size_t>(n)) == 0;
}

// Why a page file that the container library refused cannot be opened, as
// a user can act on it. The library keeps its own code only, and a read
// that came up short leaves the system's error as it was: the file is
// looked at again rather than the error code taken as the reason.
std::string why_unopenable(const char *path, int err) {
  struct stat st {};
  if (stat(path, &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return WHY_NOT_REGULAR;
  if (err != 0) return std::strerror(err);
  if (st.st_size == 0) return WHY_EMPTY;
  return WHY_DAMAGED;
}

// Opens a page file for the editor's readers: message 42 when it is no page
// file, 70 when it is protected, 45 with the reason otherwise.
CvFile *open_page_file(const char *path, bool quiet) {
  CvFile *file = nullptr;
  if (!cvNewFileObject(&file)) return nullptr;
  std::uint16_t type = 0;
  errno = 0;
  if (!cvFileOpen(file, path, CV_MODE_READ, nullptr, nullptr)) {
    const int err = errno;
    std::uint16_t error = 0;
    cvFileGetError(file, &error);
    if (!quiet) {
      if (error == CV_ERR_MAGIC || error == CV_ERR_VERSION ||
          (error == CV_ERR_HEADER_READ && err == 0 && !begins_as_container(path)))
        SMOmessage(MSG_NOT_PAGE_FILE, path);
      else if (error == CV_ERR_NEED_PASSWORD)
        SMOmessage(MSG_PROTECTED, path);
      else
        SMOmessage(MSG_OPEN_ERROR, path, why_unopenable(path, err).c_str());
    }
    cvDeleteFileObject(file);
    return nullptr;
  }
  cvFileGetType(file, &type, 0xFFFF);
  if (type != 0 && type != SMO_FILE_TYPE) {
    if (!quiet) SMOmessage(MSG_NOT_PAGE_FILE, path);
    cvDeleteFileObject(file);
    return nullptr;
  }
  return file;
}

// Reads the page the segment holds into row SMOtotalPags.
bool read_page(CvFile *file, CvSegment *segment) {
  std::uint32_t data = 0;
  cvSegmentGetDataLength(segment, &data);
  cvFileLimitSeek(file, segment->seek, segment->seek + data);
  SmoPage &row = SMOpag[SMOtotalPags];
  std::snprintf(row.name, SMO_PAGE_NAME_SIZE, "%s", segment->name ? segment->name : "");
  std::snprintf(SMOcurrPage, SMO_PAGE_NAME_SIZE, "%s", row.name);
  SMOtotalObjs = 0;
  SMOobj = nullptr;
  row.objects = nullptr;
  row.count = 0;
  unsigned char head[4];
  std::uint32_t got = 0;
  bool ok = cvFileRead(file, 4, head, &got) && got == 4 &&
            SMOReadPageObjects(file, head[2] | head[3] << 8, nullptr, SMOdisplay, 0, 0, 0);
  cvFileLimitSeek(file, 0, CV_SEEK_MAX);
  row.objects = SMOobj;
  row.count = SMOtotalObjs;
  ++SMOtotalPags;
  if (!ok) SMODeleteAll();
  return ok;
}

}  // namespace

void SMODeleteAll() {
  for (int r = 0; r < SMOtotalPags; ++r) {
    SmoPage &row = SMOpag[r];
    for (int i = 0; i < row.count; ++i) SMOremoveObjData(row.objects[i]);
    SMOFreeObjectList(row.objects, row.count);
    row = SmoPage{};
  }
  SMOtotalPags = 0;
  SMOpage = 0;
  SMOobj = nullptr;
  SMOtotalObjs = 0;
}

int SMOWriteObject(CvFile *file, SmoObject **objects, int at) {
  SmoObject *obj = objects[at];
  SmoClass *cls = obj->cls;
  if (cls->StateChange) cls->StateChange(obj, 100);
  const std::int64_t start = here(file);
  std::int16_t place[4];
  virtual_place(obj, place);
  const std::int16_t x = place[0], y = place[1], w = place[2], h = place[3];
  std::int32_t code = 0;
  const char *class_name = nullptr;
  if (cls->id == SMO_CLASS_UNKNOWN && obj->unknown) {
    class_name = obj->unknown->name;
    code = obj->unknown->code;
  } else {
    SMOIdToClassName(cls->id, &code, &class_name, obj);
    code &= 1;
  }
  if (!class_name) class_name = "";
  const bool statics = cls->id == SMO_CLASS_STATICGRAPHIC || cls->id == SMO_CLASS_STATICTEXT;
  std::uint32_t area = 0;
  if (statics) {
    const int a = SMOLocateInx(obj, TAG_AREA_NUMBER);
    if (a >= 0 && obj->values[a]->text) area = static_cast<std::uint32_t>(std::atoi(obj->values[a]->text));
  }
  const int name_at = SMOLocateInx(obj, TAG_NAME);
  const char *name = !statics && name_at >= 0 && SMOisSet(obj, name_at) ? obj->values[name_at]->text : nullptr;
  const std::size_t class_length = std::min<std::size_t>(std::strlen(class_name), 0xfffe) + 1;
  const std::size_t name_length = name ? std::min<std::size_t>(std::strlen(name), 0xfffe) + 1 : 0;
  unsigned char header[24];
  put32(header, 0);
  put16(header + 4, static_cast<std::uint16_t>(x));
  put16(header + 6, static_cast<std::uint16_t>(y));
  put16(header + 8, static_cast<std::uint16_t>(w));
  put16(header + 10, static_cast<std::uint16_t>(h));
  put32(header + 12, static_cast<std::uint32_t>(code));
  put32(header + 16, area);
  put16(header + 20, static_cast<unsigned>(class_length));
  put16(header + 22, static_cast<unsigned>(name_length));
  const std::string class_text = std::string(class_name, class_length - 1) + '\0';
  const std::string name_text = name ? std::string(name, name_length - 1) + '\0' : std::string();
  bool ok = write_bytes(file, header, 24) && write_bytes(file, class_text.data(), static_cast<std::uint32_t>(class_length)) &&
            write_bytes(file, name_text.data(), static_cast<std::uint32_t>(name_length)) &&
            write_props(file, objects, at);
  const std::int64_t length = here(file) - start;
  ok = ok && patch(file, start, [&] { return write32(file, static_cast<std::uint32_t>(length)); });
  if (cls->StateChange) cls->StateChange(obj, 101);
  return ok;
}

// The file a path names: a symbolic link is followed to the file it points
// at, so that saving through the link replaces that file and keeps the link.
static std::string link_target(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char *real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

int SMOWriteFile(const char *directory, const char *file_name) {
  const std::string named = std::string(directory ? directory : "") + (file_name ? file_name : "");
  if (named.empty()) return 0;
  const std::string target = link_target(named);
  CvSaveFile out(target, "SMO");
  if (out.failed()) {
    errno = out.error();
    report_open_error(target.c_str());
    return 0;
  }
  CvFile *file = nullptr;
  bool ok = cvNewFileObject(&file) && cvFileOpen(file, out.temp().c_str(), CV_MODE_WRITE, nullptr, nullptr);
  if (ok) {
    cvFileSetType(file, SMO_FILE_TYPE);
    SMOsaveCurrentPage();
    for (int r = 0; ok && r < SMOtotalPags; ++r) ok = write_page(file, SMOpag[r]);
    // Header, catalog and checksum, synced to the disk.
    ok = cvFileClose(file) && ok;
  }
  const int err = errno;
  cvDeleteFileObject(file);
  if (!ok || !out.commit()) {
    SMOmessage(MSG_WRITE_FAILED, std::strerror(ok ? out.error() : (err ? err : EIO)));
    return 0;
  }
  SMOmodified = 0;
  return 1;
}

int SMOReadFile(const char *path) {
  if (SMOFileIs50(path)) {
    SMOselect = 0;
    SMOtotalObjs = 1;
    SMOtotalPags = 0;
    const int read = SMOReadFile50(path);
    if (read && SMOtotalPags > 0)
      SMOmodified = 0;
    else if (SMOtotalPags == 0)
      SMOCreateNewPage(SMOdisplay, "untitled");
    // A file not read whole is not the file the editor holds: saving it
    // under its name would put the pages that were read, or an empty
    // page, in its place.
    if (!read) {
      SMOmessage(MSG_OPEN_ERROR, path, WHY_OLD_UNREADABLE);
      return 0;
    }
    return 1;
  }
  CvFile *file = open_page_file(path, false);
  if (!file) return 0;
  CvSegment *segment = nullptr;
  if (!cvNewSegmentObject(&segment, file)) {
    cvDeleteFileObject(file);
    return 0;
  }
  SMOselect = 0;
  SMOtotalObjs = 1;
  SMOtotalPags = 0;
  cvFileSetError(file, 0);
  bool ok = true;
  for (int found = cvSegmentFirst(segment, SMO_PAGE_SEGMENT, nullptr); found && ok;
       found = cvSegmentNext(segment, SMO_PAGE_SEGMENT, nullptr)) {
    if (SMOtotalPags >= SMO_MAX_PAGES) break;
    ok = read_page(file, segment);
    SMOpage = SMOtotalPags - 1;
  }
  std::uint16_t error = 0;
  cvFileGetError(file, &error);
  cvDeleteSegmentObject(segment);
  cvDeleteFileObject(file);
  if (!ok || (error != 0 && error != CV_ERR_NO_SEGMENT)) {
    SMOmessage(MSG_OPEN_ERROR, path, WHY_DAMAGED);
    return 0;
  }
  if (SMOtotalPags > 0)
    SMOmodified = 0;
  else
    SMOCreateNewPage(SMOdisplay, "untitled");
  return 1;
}

int SMOImportPages(const char *path, const char *const *names) {
  if (SMOFileIs50(path)) {
    SMOmessage(MSG_NEEDS_V6);
    return 0;
  }
  CvFile *file = open_page_file(path, false);
  if (!file) return 0;
  CvSegment *segment = nullptr;
  if (!cvNewSegmentObject(&segment, file)) {
    cvDeleteFileObject(file);
    return 0;
  }
  cvFileSetError(file, 0);
  bool ok = true;
  for (const char *const *n = names; ok && n && *n; ++n) {
    bool exists = false;
    for (int r = 0; r < SMOtotalPags && !exists; ++r)
      if (strcmpi(SMOpag[r].name, *n) == 0) {
        SMOmessage(MSG_PAGE_NAME_EXISTS, SMOpag[r].name);
        exists = true;
      }
    if (exists) continue;
    ok = SMOtotalPags < SMO_MAX_PAGES && cvSegmentFirst(segment, SMO_PAGE_SEGMENT, *n) && read_page(file, segment);
    if (ok) SMOpage = SMOtotalPags - 1;
  }
  cvDeleteSegmentObject(segment);
  cvDeleteFileObject(file);
  if (!ok) return 0;
  SMOmodified = 1;
  return 1;
}

namespace {
int collect_name(const char *name, void *data) {
  auto *names = static_cast<std::vector<char *> *>(data);
  char *copy = strdup(name);
  if (!copy) return 0;
  names->push_back(copy);
  return 1;
}
}  // namespace

char **SMOget_pages_in_file(const char *path, int *count) {
  if (count) *count = 0;
  if (!path || !*path) return nullptr;
  if (SMOFileIs50(path)) return SMOget_pages_in_file50(path, count);
  CvFile *file = open_page_file(path, true);
  if (!file) return nullptr;
  std::vector<char *> names;
  const bool ok = cvSegmentEnumNames(file, SMO_PAGE_SEGMENT, collect_name, &names);
  cvDeleteFileObject(file);
  char **list = nullptr;
  if (ok && !names.empty()) list = static_cast<char **>(std::calloc(names.size(), sizeof(char *)));
  if (!list) {
    for (char *n : names) std::free(n);
    return nullptr;
  }
  for (std::size_t i = 0; i < names.size(); ++i) list[i] = names[i];
  if (count) *count = static_cast<int>(names.size());
  return list;
}

char **SMOfree_page_list(char **list, int *count) {
  if (list && count)
    for (int i = 0; i < *count; ++i) std::free(list[i]);
  std::free(list);
  if (count) *count = 0;
  return nullptr;
}
