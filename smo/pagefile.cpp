// SmartObject page files: the run-time reader, and the record reader that
// the editor's readers share.
//
// A page file is a container file (file type 0 or 1) with one segment of
// type 6 per page, named with the page name. Inside a segment every number
// is little-endian and nothing is padded:
//   u16 format word, u16 object count, then one object record per object;
//   object record: u32 length, i16 x, y, width, height (virtual units),
//   u32 class code (bit 0 live), u32 area number, u16 class-name length,
//   u16 object-name length (NULs included), the names, u16 property count
//   and the property records (tag, value type, fixed part, variable part).
// A Menu's first property record is the block of its items (tag 4297).
//
// Every length read from a segment is checked against what is left of the
// segment before anything is allocated, and reads never leave the segment.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include <algorithm>

#include "lib/cvfile.h"
#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/longread.h"
#include "smo/page.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoclasses.h"
#include "smo/smocore.h"
#include "smo/smotags.h"
#include "smo/smovalid.h"
#include "zoetra/scaler.h"

struct ReadContext {
  Widget widget;
  Display *display;
  bool append;   // false: the page is in the window already, only its background is taken
};
int SMOReadPageObjects(CvFile *file, int count, ReadContext *context, int x, int y, int window);

namespace {

constexpr int MSG_MALLOC_FAILED = 4;
constexpr int MSG_NOT_FOUND = 5;
constexpr int OBJECT_HEADER = 24, ITEM_HEADER = 6;
constexpr int FIXED_SIZE[15] = {0, 0, 1, 2, 4, 4, 4, 8, 2, 2, 2, 2, 2, 4, 8};
constexpr int MAX_VALUE_TYPE = 14;
constexpr int WORD_FIRST = 6000, WORD_LAST = 6281, WORD_OLD_IMAGE = 6006, WORD_GRAPHIC = 6097;
constexpr int WORD_TEXT_SIZE = 64;   // a value word's text keeps 63 characters
constexpr int AUDIO_DEVICE_POS = 23;
constexpr int BACKGROUND_TRANSPARENT_POS = 2;
constexpr int CDAUDIO_TIME_POS[] = {15, 16, 17, 24, 25};

// Scratch tables of the run-time reader and of the menu-item reader: a
// temporary object's values are read into one and then handed to the live
// object.
SmoPropValue *run_scratch = nullptr, *item_scratch = nullptr;
SmoPropValue *run_slots[SMO_SCRATCH_VALUES], *item_slots[SMO_SCRATCH_VALUES];

// Pages read into each run window: a page already read into a window is
// not appended to it again.
std::map<int, std::set<std::string>> read_pages;

std::uint16_t le16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char *p) {
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// The most bytes of a page segment: the largest picture a graphic object
// keeps (the picture component's 2^28 pixels at 4 bytes, 1 GiB) and the
// rest of a page fit well within it.
constexpr std::int64_t SMO_PAGE_BYTES_MAX = std::int64_t{1} << 31;

// The bytes of the page being read, taken from the segment in one read: a
// page is parsed in memory, not with a system call per field.
struct Source {
  std::vector<unsigned char> bytes;
  std::size_t pos = 0;
};
Source *source = nullptr;

bool read_exact(CvFile *file, void *buffer, std::uint32_t n) {
  if (n == 0) return true;
  if (source) {
    if (n > source->bytes.size() - source->pos) return false;
    std::memcpy(buffer, source->bytes.data() + source->pos, n);
    source->pos += n;
    return true;
  }
  std::uint32_t got = 0;
  return cvFileRead(file, n, buffer, &got) && got == n;
}

std::int64_t here(CvFile *file) {
  if (source) return static_cast<std::int64_t>(source->pos);
  std::int64_t at = 0;
  cvFileSeek(file, 0, 1, &at);
  return at;
}

// Bytes left before the end of the segment being read.
std::int64_t left(CvFile *file) {
  if (source) return static_cast<std::int64_t>(source->bytes.size() - source->pos);
  std::int64_t low = 0, high = 0, size = 0;
  cvFileLimitGet(file, &low, &high);
  if (cvFileGetSize(cvFileGethFile(file), &size)) high = std::min(high, size);
  return std::max<std::int64_t>(high - here(file), 0);
}

bool seek_to(CvFile *file, std::int64_t at) {
  if (!source) return cvFileSeek(file, at, 0, nullptr);
  if (at < 0 || static_cast<std::size_t>(at) > source->bytes.size()) return false;
  source->pos = static_cast<std::size_t>(at);
  return true;
}

void read_error() { SMOreadErrorLine(); }

// The bytes of the segment into `bytes`, a block at a time: the memory grows
// with the bytes the file really holds, not with the length its catalog
// claims, and the user's escape is served between blocks. False when a read
// failed, memory ran out (told), or the user escaped (told to nobody).
bool read_segment(CvFile *file, std::vector<unsigned char> &bytes) {
  constexpr std::size_t BLOCK = std::size_t{1} << 20;
  // The segment is taken into memory whole: its length, which a sparse file
  // backs with nothing, is capped first.
  const std::int64_t length = left(file);
  if (length > SMO_PAGE_BYTES_MAX) {
    SMOmessage(MSG_MALLOC_FAILED);
    return false;
  }
  const auto total = static_cast<std::size_t>(length);
  CvEscapePace pace;
  try {
    while (bytes.size() < total) {
      const std::size_t at = bytes.size(), n = std::min(BLOCK, total - at);
      bytes.resize(at + n);
      if (!read_exact(file, bytes.data() + at, static_cast<std::uint32_t>(n)) || pace.step(n)) return false;
    }
  } catch (const std::bad_alloc &) {
    SMOmessage(MSG_MALLOC_FAILED);
    return false;
  }
  return true;
}

// A NUL-terminated copy of n bytes of the segment; null when they are not
// there.
char *read_text(CvFile *file, std::uint32_t n) {
  if (n == 0 || n > left(file)) return nullptr;
  auto *text = static_cast<char *>(std::malloc(static_cast<std::size_t>(n) + 1));
  if (!text) SMOoutOfMemory();
  if (!read_exact(file, text, n)) {
    std::free(text);
    return nullptr;
  }
  text[n] = 0;
  return text;
}

bool allocate_scratch(SmoPropValue *&table, SmoPropValue **slots) {
  if (table) return true;
  table = static_cast<SmoPropValue *>(std::calloc(SMO_SCRATCH_VALUES, sizeof(SmoPropValue)));
  if (!table) return false;
  for (int i = 0; i < SMO_SCRATCH_VALUES; ++i) slots[i] = &table[i];
  return true;
}

// Points every value of a temporary object at its class default.
void default_values(SmoObject *obj) {
  for (int i = 0; i < obj->cls->prop_count; ++i) {
    SmoPropValue *v = obj->values[i];
    *v = SmoPropValue{};
    v->file_type = -1;
    v->pixmap = SMO_NO_PIXMAP;
    v->text = obj->cls->props[i]->def;
    v->class_word = -1;
  }
}

void free_kept(SmoKeptList *kept) {
  if (!kept) return;
  for (SmoKeptProp *k = kept->first; k;) {
    SmoKeptProp *next = k->next;
    std::free(k->data);
    std::free(k);
    k = next;
  }
  std::free(kept);
}

// Frees what a temporary object holds that was never handed on.
void free_values(SmoObject *obj) {
  if (!obj->cls) return;
  for (int i = 0; i < obj->cls->prop_count; ++i) {
    SmoPropValue *v = obj->values[i];
    if (v->text != obj->cls->props[i]->def) std::free(v->text);
    std::free(v->text2);
    std::free(v->data);
    v->text = obj->cls->props[i]->def;
    v->text2 = nullptr;
    v->data = nullptr;
    v->size = 0;
  }
}

void free_temp(SmoObject *obj) {
  free_values(obj);
  free_kept(obj->kept);
  obj->kept = nullptr;
  if (obj->unknown) std::free(obj->unknown->name);
  std::free(obj->unknown);
  obj->unknown = nullptr;
}

void set_text(SmoObject *obj, int index, const char *text) {
  SmoPropValue *v = obj->values[index];
  if (v->text != obj->cls->props[index]->def) std::free(v->text);
  v->text = strdup(text);
  if (!v->text) SMOoutOfMemory();
}

void set_number(SmoObject *obj, int index, long long n) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%lld", n);
  set_text(obj, index, buffer);
}

void set_by_tag(SmoObject *obj, int tag, long long n) {
  const int i = SMOLocateInx(obj, tag);
  if (i >= 0) set_number(obj, i, n);
}

bool is_cdaudio_time(const SmoObject *obj, int index, int type) {
  if (obj->cls->id != SMO_CLASS_CDAUDIO || (type != 4 && type != 13)) return false;
  for (int p : CDAUDIO_TIME_POS)
    if (p == index) return true;
  return false;
}

// Sets a known property from a record, by the record's value type.
void set_value(SmoObject *obj, int index, int tag, int type, const unsigned char *fixed, char *var,
               std::uint32_t length) {
  SmoPropValue *v = obj->values[index];
  char buffer[64];
  switch (type) {
    case 0: set_text(obj, index, "False"); break;
    case 1: set_text(obj, index, "True"); break;
    case 2: set_number(obj, index, fixed[0]); break;
    case 3: set_number(obj, index, le16(fixed)); break;
    case 4:
    case 13:
      if (is_cdaudio_time(obj, index, type)) {
        std::snprintf(buffer, sizeof buffer, "%03d:%02d:%02d:%02d", fixed[0], fixed[1], fixed[2], fixed[3]);
        set_text(obj, index, buffer);
      } else {
        set_number(obj, index, static_cast<std::int32_t>(le32(fixed)));
      }
      break;
    case 6:
      std::free(v->data);
      v->data = var;
      v->size = var ? length : 0;
      return;
    case 7:
      std::snprintf(buffer, sizeof buffer, "%03d,%03d,%03d", le16(fixed) >> 8, le16(fixed + 2) >> 8, le16(fixed + 4) >> 8);
      set_text(obj, index, buffer);
      if (obj->cls->id == SMO_CLASS_SELECT && obj->cls->prop_count > BACKGROUND_TRANSPARENT_POS)
        set_text(obj, BACKGROUND_TRANSPARENT_POS, "False");
      break;
    case 10: {
      int id = le16(fixed);
      if (id >= WORD_FIRST && id <= WORD_LAST) {
        if (id == WORD_OLD_IMAGE) id = WORD_GRAPHIC;
        char word[WORD_TEXT_SIZE] = "";
        SMOmsgText(id, word, sizeof word);
        set_text(obj, index, word);
      } else if (tag == TAG_STYLE || tag == TAG_DISPLAY_SIZE) {
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(id));
        set_text(obj, index, buffer);
      }
      break;
    }
    case 14:
      std::snprintf(buffer, sizeof buffer, "%4d,%4d,%4d,%4d", le16(fixed), le16(fixed + 2), le16(fixed + 4),
                    le16(fixed + 6));
      set_text(obj, index, buffer);
      break;
    default:   // 5, 8, 9, 11, 12: a text with its NUL
      set_text(obj, index, var ? var : "");
      break;
  }
  std::free(var);
}

void keep_unknown(SmoObject *obj, int tag, int type, const unsigned char *fixed, char *var, std::uint32_t length) {
  auto *k = static_cast<SmoKeptProp *>(std::calloc(1, sizeof(SmoKeptProp)));
  if (!k) SMOoutOfMemory();
  k->tag = static_cast<std::int16_t>(tag);
  k->type = static_cast<std::int16_t>(type);
  k->size = var ? length : 0;
  k->data = var;
  std::memcpy(k->fixed, fixed, 8);
  if (!obj->kept) {
    obj->kept = static_cast<SmoKeptList *>(std::calloc(1, sizeof(SmoKeptList)));
    if (!obj->kept) SMOoutOfMemory();
    obj->kept->shares = 1;
  }
  if (obj->kept->last)
    obj->kept->last->next = k;
  else
    obj->kept->first = k;
  obj->kept->last = k;
}

ReadContext *reading = nullptr;

SmoObject temp_object(SmoPropValue **slots) {
  SmoObject t{};
  t.pixmap = t.mask = SMO_NO_PIXMAP;
  t.values = slots;
  return t;
}

bool set_class(SmoObject *obj, int id) {
  if (id < 0 || id >= SMOtotalReg || !SMOreg[id].name) return false;
  if (SMOreg[id].prop_count > SMO_SCRATCH_VALUES) return false;
  obj->cls = &SMOreg[id];
  default_values(obj);
  return true;
}

void save_or_drop(SmoObject *temp, SmoPropValue *scratch) {
  if (reading && !reading->append && temp->cls->id != SMO_CLASS_SELECT) {
    free_temp(temp);
    return;
  }
  SMOSaveObject(temp, scratch, reading ? reading->widget : nullptr, reading ? reading->display : nullptr);
}

// The items of a menu: their block follows the tag, value type and length
// already read (`length` counts those 8 bytes too).
int read_items(CvFile *file, SmoObject *menu, std::uint32_t length) {
  if (length < 12 || length - 8 > left(file)) return -1;
  unsigned char head[4];
  if (!read_exact(file, head, 4)) return -1;
  const int count = le16(head + 2);
  for (int i = 0; i < count; ++i) {
    SmoObject item = temp_object(item_slots);
    unsigned char h[ITEM_HEADER];
    if (!read_exact(file, h, ITEM_HEADER) || !set_class(&item, SMO_CLASS_MENUITEM)) return -1;
    const std::uint16_t name_length = le16(h + 4);
    if (name_length) {
      char *name = read_text(file, name_length);
      if (!name) return -1;
      const int at = SMOLocateInx(&item, TAG_NAME);
      if (at >= 0) set_text(&item, at, name);
      std::free(name);
    }
    if (!SMOReadProps(file, &item)) {
      free_temp(&item);
      return -1;
    }
    save_or_drop(&item, item_scratch);
  }
  (void)menu;
  return count;
}

// Reads one property record; 0 when it cannot be read.
int read_record(CvFile *file, SmoObject *obj) {
  unsigned char head[4];
  if (!read_exact(file, head, 4)) return 0;
  const int tag = le16(head), type = le16(head + 2);
  if (type > MAX_VALUE_TYPE) {
    read_error();
    return 0;
  }
  const int index = SMOLocateInx(obj, tag);
  unsigned char fixed[8] = {};
  if (!read_exact(file, fixed, static_cast<std::uint32_t>(FIXED_SIZE[type]))) {
    read_error();
    return 0;
  }
  std::uint32_t length = 0;
  if (type == 5 || type == 6) length = le32(fixed);
  if (type == 8 || type == 9 || type == 11 || type == 12) length = le16(fixed);
  char *var = nullptr;
  if (length) {
    if (obj->cls->id == SMO_CLASS_MENU && type == 6 && tag == TAG_MENU_ITEMS) {
      const int items = read_items(file, obj, length);
      if (items < 0) {
        read_error();
        return 0;
      }
      set_by_tag(obj, TAG_ITEM_COUNT, items);
      return 1;
    }
    var = read_text(file, length);
    if (!var) {
      read_error();
      return 0;
    }
  }
  if (index < 0)
    keep_unknown(obj, tag, type, fixed, var, length);
  else
    set_value(obj, index, tag, type, fixed, var, length);
  return 1;
}

// An object record: header, names, class, properties.
bool read_object(CvFile *file, int dx, int dy, int window) {
  SmoObject temp = temp_object(run_slots);
  unsigned char h[OBJECT_HEADER];
  if (!read_exact(file, h, OBJECT_HEADER)) return false;
  auto x = static_cast<std::int16_t>(le16(h + 4)), y = static_cast<std::int16_t>(le16(h + 6));
  auto w = static_cast<std::int16_t>(le16(h + 8)), hgt = static_cast<std::int16_t>(le16(h + 10));
  temp.stored[0] = x;
  temp.stored[1] = y;
  temp.stored[2] = w;
  temp.stored[3] = hgt;
  temp.stored_set = 1;
  ScaleCoordPt(0, &x, &y);
  ScaleCoordPt(0, &w, &hgt);
  const std::int32_t code = static_cast<std::int32_t>(le32(h + 12));
  const std::uint32_t area = le32(h + 16);
  temp.x = x + dx;
  temp.y = y + dy;
  temp.width = w;
  temp.height = hgt;
  char *class_name = read_text(file, le16(h + 20));
  if (!class_name) return false;
  char *object_name = nullptr;
  if (le16(h + 22)) {
    object_name = read_text(file, le16(h + 22));
    if (!object_name) {
      std::free(class_name);
      return false;
    }
  }
  int id = SMO_CLASS_UNKNOWN;
  SMOClassNameToId(class_name, code, &id, &temp);
  bool ok = set_class(&temp, id);

  // An Audio object whose device word is set is a CD audio object ("CD",
  // exactly) or an object of an unknown kind.
  if (ok && id == SMO_CLASS_AUDIO) {
    const std::int64_t count_at = here(file);
    unsigned char n[2];
    ok = read_exact(file, n, 2);
    if (ok && le16(n) != 0) {
      seek_to(file, count_at);
      ok = SMOReadProps(file, &temp);
      if (ok && SMOisSet(&temp, AUDIO_DEVICE_POS))
        id = std::strcmp(temp.values[AUDIO_DEVICE_POS]->text, "CD") == 0 ? SMO_CLASS_CDAUDIO : SMO_CLASS_UNKNOWN;
      free_temp(&temp);
    }
    ok = ok && seek_to(file, count_at) && set_class(&temp, id);
  }
  if (ok && id == SMO_CLASS_UNKNOWN) {
    temp.unknown = static_cast<SmoUnknownClass *>(std::malloc(sizeof(SmoUnknownClass)));
    if (!temp.unknown) SMOoutOfMemory();
    temp.unknown->name = class_name;
    temp.unknown->code = code;
    class_name = nullptr;
  }
  std::free(class_name);
  if (ok && object_name && id != SMO_CLASS_STATICGRAPHIC && id != SMO_CLASS_STATICTEXT) {
    const int at = SMOLocateInx(&temp, TAG_NAME);
    if (at >= 0) set_text(&temp, at, object_name);
  }
  std::free(object_name);
  if (ok) {
    switch (id) {
      case SMO_CLASS_SELECT: case SMO_CLASS_TIME: case SMO_CLASS_STATICGRAPHIC: case SMO_CLASS_STATICTEXT:
      case SMO_CLASS_MENU: case SMO_CLASS_MENUITEM: case SMO_CLASS_UNKNOWN: case SMO_CLASS_AUDIO:
      case SMO_CLASS_CDAUDIO: case SMO_CLASS_KEYBOARD: case SMO_CLASS_VARIABLE:
        break;
      default:
        set_by_tag(&temp, TAG_X, x);
        set_by_tag(&temp, TAG_Y, y);
        set_by_tag(&temp, TAG_WIDTH, w);
        set_by_tag(&temp, TAG_HEIGHT, hgt);
    }
    if (id == SMO_CLASS_STATICGRAPHIC || id == SMO_CLASS_STATICTEXT) set_by_tag(&temp, TAG_AREA_NUMBER, area);
    ok = SMOReadProps(file, &temp);
  }
  if (!ok) {
    free_temp(&temp);
    return false;
  }
  temp.win_index = window;
  save_or_drop(&temp, run_scratch);
  return true;
}

// Takes the objects appended since `start` out of the current list again;
// a list the read itself began goes altogether.
void roll_back(int start, bool had_list) {
  if (!had_list) start = 0;
  while (SMOtotalObjs > start && SMOobj) {
    SmoObject *o = SMOobj[SMOtotalObjs - 1];
    SMOremoveObjData(o);
    if (SMOtotalObjs == 1) {
      SMOobj = SMODeleteAllObjects(SMOobj, &SMOtotalObjs);
      break;
    }
    SMOobj = SMODeleteObject(SMOobj, o, &SMOtotalObjs);
  }
  SMOpag[0].objects = SMOobj;
  SMOpag[0].count = SMOtotalObjs;
}

std::string page_key(const char *path, const char *name) {
  std::string key = path;
  if (char *real = realpath(path, nullptr)) {
    key = real;
    std::free(real);
  }
  key += '\n';
  for (const char *p = name; p && *p; ++p) key += static_cast<char>(cv_toupper(static_cast<unsigned char>(*p)));
  return key;
}

}  // namespace

int SMOLocateInx(const SmoObject *obj, int tag) {
  if (!obj || !obj->cls) return -1;
  for (int i = 0; i < obj->cls->prop_count; ++i)
    if ((SMOinfo(obj, i)->tag & 0xffff) == (tag & 0xffff)) return i;
  return -1;
}

int SMOReadProps(CvFile *file, SmoObject *obj) {
  unsigned char n[2];
  if (!read_exact(file, n, 2)) return 0;
  const int count = le16(n);
  for (int i = 0; i < count; ++i)
    if (!read_record(file, obj)) return 0;
  return 1;
}

int SMOSaveObject(SmoObject *temp, SmoPropValue *, Widget widget, Display *display) {
  SmoObject *obj = nullptr;
  if (temp->cls->id == SMO_CLASS_SELECT) {
    if (!SMOobj || SMOtotalObjs <= 0) {
      SMOtotalObjs = 0;
      SMOobj = SMOCreateNewObject(display, SMOobj, &SMOreg[SMO_CLASS_SELECT], &SMOtotalObjs);
    }
    obj = SMOobj[0];
    // The background of the page read before goes: this page's replaces it.
    SMOremoveObjData(obj);
    if (obj->unknown) std::free(obj->unknown->name);
    std::free(obj->unknown);
  } else {
    // A page always has its background first, even when the file lacks it.
    if (!SMOobj || SMOtotalObjs <= 0) {
      SMOtotalObjs = 0;
      SMOobj = SMOCreateNewObject(display, SMOobj, &SMOreg[SMO_CLASS_SELECT], &SMOtotalObjs);
    }
    SMOobj = SMOCreateNewObject(display, SMOobj, temp->cls, &SMOtotalObjs);
    obj = SMOobj[SMOtotalObjs - 1];
  }
  CliNodeInfo *node = obj->node;
  SmoPropValue **values = obj->values;
  *obj = *temp;
  obj->node = node;
  obj->values = values;
  for (int i = 0; i < temp->cls->prop_count; ++i) *values[i] = *temp->values[i];

  if (temp->cls->id == SMO_CLASS_MENU) {
    for (int i = SMOtotalObjs - 2; i >= 0 && SMOobj[i]->cls->id == SMO_CLASS_MENUITEM; --i) {
      SmoObject *item = SMOobj[i];
      const int at = SMOLocateInx(item, TAG_MENU_LINK);
      if (at < 0) continue;
      SmoPropValue *v = item->values[at];
      if (v->text != item->cls->props[at]->def) std::free(v->text);
      v->text = SMOMenuLinkCell(obj);
    }
  }
  if (temp->cls->id == SMO_CLASS_SELECT) {
    if (display) obj->node = CLIGetNodeInfo(display);
    Widget holder = widget && !XtIsWidget(widget) ? XtParent(widget) : widget;
    obj->window = holder ? XtWindow(holder) : 0;
    obj->widgets[0] = widget;
    obj->x = obj->y = 0;
    // The editor's display is its page area, of the display size pages are
    // read and saved at, as a new page's background has it.
    const bool screen = display && SMO_RUNTIME;
    obj->width = screen ? DisplayWidth(display, DefaultScreen(display)) : SMOmach[2];
    obj->height = screen ? DisplayHeight(display, DefaultScreen(display)) : SMOmach[3];
  }
  // The temporary object's values now belong to the live one.
  temp->kept = nullptr;
  temp->unknown = nullptr;
  SMOpag[SMOtotalPags].objects = SMOobj;
  SMOpag[SMOtotalPags].count = SMOtotalObjs;
  return SMOtotalPags;
}

void SMOForgetReadPages(int window) { read_pages.erase(window); }

int SMOReadPageObjects(CvFile *file, int count, Widget widget, Display *display, int x, int y, int window) {
  ReadContext context{widget, display, true};
  return SMOReadPageObjects(file, count, &context, x, y, window);
}

int SMOReadPageObjects(CvFile *file, int count, ReadContext *context, int x, int y, int window) {
  if (!allocate_scratch(run_scratch, run_slots) || !allocate_scratch(item_scratch, item_slots)) {
    SMOmessage(MSG_MALLOC_FAILED);
    return 0;
  }
  Source page;
  if (!read_segment(file, page.bytes)) return 0;
  ReadContext *outer = reading;
  Source *outer_source = source;
  reading = context;
  source = &page;
  bool ok = true;
  for (int i = 0; ok && i < count; ++i) ok = read_object(file, x, y, window);
  reading = outer;
  source = outer_source;
  return ok;
}

namespace {
bool read_errors_quiet = false;
}

void SMOsetReadErrorsQuiet(bool quiet) { read_errors_quiet = quiet; }

void SMOreadErrorLine() {
  if (!read_errors_quiet) std::perror("Error Reading/Writing SMO file ");
}

// A page the author named and the file does not hold would otherwise leave
// an empty window and no word of why. The box holds nothing up: the flow
// goes on past the page it could not show.
void SMOreportMissingPage(const char *page, const char *path) {
  const std::string what = "Page \"" + std::string(page ? page : "") + "\"";
  const MsgArg args[] = {MsgArg(what), MsgArg(path ? path : "")};
  SMOnotice_v(MSG_NOT_FOUND, args, 2);
}

int SMOReadFileRun(Widget widget, Display *display, const char *path, const char *page, int x, int y, int window) {
  if (!path) return 0;
  if (SMOFileIs50(path)) {
    SMOselect = 0;
    SMOtotalPags = 0;
    return SMOReadFileRun50(widget, display, path, page, x, y, window);
  }
  if (!allocate_scratch(run_scratch, run_slots) || !allocate_scratch(item_scratch, item_slots)) {
    SMOmessage(MSG_MALLOC_FAILED);
    return 0;
  }
  CvFile *file = nullptr;
  if (!cvNewFileObject(&file)) return 0;
  std::uint16_t type = 0;
  if (!cvFileOpen(file, path, CV_MODE_READ | CV_MODE_PROTECT, nullptr, nullptr) ||
      (cvFileGetType(file, &type, 0xFFFF), type != 0 && type != SMO_FILE_TYPE)) {
    cvDeleteFileObject(file);
    return 0;
  }
  cvFileSetError(file, 0);
  CvSegment *segment = nullptr;
  if (!cvNewSegmentObject(&segment, file)) {
    cvDeleteFileObject(file);
    return 0;
  }
  const bool named = page && *page;
  auto release = [&](int result) {
    cvDeleteSegmentObject(segment);
    cvDeleteFileObject(file);
    return result;
  };
  if (!cvSegmentFirst(segment, SMO_PAGE_SEGMENT, named ? page : nullptr)) {
    std::uint16_t error = 0;
    cvFileGetError(file, &error);
    const int result = release(error == CV_ERR_NO_SEGMENT && !named ? 1 : 0);
    if (named) SMOreportMissingPage(page, path);
    return result;
  }
  std::uint32_t data = 0;
  cvSegmentGetDataLength(segment, &data);
  cvFileLimitSeek(file, segment->seek, segment->seek + data);

  SMOselect = 0;
  SMOtotalPags = 0;
  std::snprintf(SMOpag[0].name, SMO_PAGE_NAME_SIZE, "%s", segment->name ? segment->name : "");
  std::snprintf(SMOcurrPage, SMO_PAGE_NAME_SIZE, "%s", SMOpag[0].name);
  unsigned char head[4];
  if (!read_exact(file, head, 4)) return release(0);
  SMOpage = 0;
  SMOpag[0].objects = nullptr;

  // A window that holds no objects has none of the pages read before.
  if (SMOtotalObjs <= 1) read_pages.erase(window);
  const std::string key = page_key(path, segment->name);
  ReadContext context{widget, display, read_pages[window].count(key) == 0};
  const int start = SMOtotalObjs;
  const bool had_list = SMOobj != nullptr;
  if (!SMOReadPageObjects(file, le16(head + 2), &context, x, y, window)) {
    roll_back(start, had_list);
    return release(0);
  }
  read_pages[window].insert(key);
  SMOpag[0].objects = SMOobj;
  SMOpag[0].count = SMOtotalObjs;
  SMOpage = SMOtotalPags;
  ++SMOtotalPags;
  return release(1);
}

const char *SMOprop_value_text(SmoObject *object, int position) { return SMOvalText(object, position); }
