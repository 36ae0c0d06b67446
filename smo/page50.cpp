// Page files of the older 5.0 format: plain files of 32-bit words in the
// byte order of the machine that wrote them (the version word tells which),
// with their own property tags (5000 and up) and positions in pixels.
//
//   version, page count, 500 page offsets, 2 reserved words   (2016 bytes)
//   page record (140 bytes): object count, reserved, name[128], next-page offset
//   object record (76 bytes): class, x, y, x2, y2, width, height, 8 unused
//     words, 1 unused word (never byte-reversed), property count, unused,
//     next-object offset; then the property records:
//   Prop2 (500002): word, second-text length, value-text length, data length
//   Prop3 (500003): old tag, file type, the three lengths
//   each followed by the second text, the value text and the data.
//
// Every length and offset read is checked against the size of the file, and
// offsets only lead forward, so that no file makes a reader allocate beyond
// it or walk in circles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lib/cvstr.h"
#include "lib/longread.h"
#include "lib/words.h"
#include "smo/page.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smofile.h"
#include "smo/smotags.h"
#include "smo/smovalid.h"

namespace {

constexpr std::uint32_t VERSION_FIRST = 500000, VERSION_PROP2 = 500002, VERSION_PROP3 = 500003;
constexpr int HEADER_WORDS = 2 + 500 + 2;
constexpr int PAGE_NAME = 128;
constexpr int OBJECT_WORDS = 19;
constexpr int UNSWAPPED_WORD = 15;
constexpr int OLD_TAG_FIRST = 5000;
constexpr int WORD_TEXT_SIZE = 64;
constexpr int TYPE_COLOR = 7, TYPE_WORD = 10, TYPE_CURSOR = 11;
constexpr int OLD_TAG_MASK = 5033, OLD_TAG_PICTURE = 5022;
constexpr int GRAPHIC_PICTURE_POS = 34, GRAPHIC_PICTURE_KIND_POS = 35;
constexpr int STATIC_PICTURE_POS = 2, STATIC_PICTURE_KIND_POS = 3;

// New tags of the old tags 5000 to 5167, in order.
constexpr int NEW_TAG[] = {
    4084, 4132, 4001, 4003, 4016, 4017, 4018, 4019, 4020, 4005, 4256, 4257, 4258, 4011, 4292, 4259, 4022, 4023,
    4100, 4038, 4292, 4067, 4068, 4292, 4292, 4269, 4292, 4112, 4083, 4130, 4092, 4131, 4292, 4078, 4292, 4045,
    4046, 4047, 4048, 4055, 4066, 4065, 4097, 4000, 4102, 4124, 4275, 4274, 4105, 4107, 4128, 4110, 4112, 4292,
    4115, 4116, 4276, 4117, 4119, 4133, 4123, 4291, 4295, 4285, 4277, 4007, 4012, 4127, 4014, 4292, 4096, 4039,
    4070, 4010, 4072, 4284, 4082, 4191, 4068, 4086, 4286, 4288, 4287, 4080, 4290, 4104, 4041, 4004, 4126, 4013,
    4114, 4081, 4125, 4129, 4130, 4133, 4179, 4152, 4296, 4155, 4156, 4098, 4169, 4099, 4153, 4160, 4159, 4158,
    4151, 4265, 4289, 4163, 4164, 4025, 4027, 4032, 4033, 4035, 4034, 4281, 4026, 4030, 4136, 4031, 4028, 4029,
    4037, 4261, 4262, 4263, 4264, 4268, 4271, 4135, 4050, 4134, 4051, 4053, 4059, 4142, 4139, 4143, 4141, 4140,
    4297, 4282, 4283, 4150, 4165, 4183, 4174, 4173, 4044, 4170, 4171, 4172, 4255, 4292, 4292, 4298, 4299, 4300,
    4069, 4113, 4061, 4015, 4120, 4177,
};
constexpr int OLD_TAG_COUNT = sizeof NEW_TAG / sizeof NEW_TAG[0];
static_assert(OLD_TAG_COUNT == 168, "one new tag per old tag 5000..5167");

// Prop2 files store no tags: the i-th property record of an object stands
// for the i-th old tag of its class's list here.
struct Prop2List {
  int cls;
  std::vector<int> tags;
};
const std::vector<Prop2List> &prop2_lists() {
  static const std::vector<Prop2List> lists = {
      {2, {5001, 5003, 5067, 5065, 5066, 5068, 5010, 5011, 5012, 5016, 5018, 5019, 5021, 5022, 5074, 5029, 5031,
           5081, 5082, 5035, 5036, 5037, 5042, 5043, 5044, 5089, 5060, 5061, 5092, 5094, 5095}},
      {13, {5019, 5022, 5049}},
      {3, {5001, 5003, 5063, 5065, 5066, 5067, 5068, 5010, 5011, 5012, 5016, 5018, 5021, 5072, 5073, 5074, 5077,
           5078, 5079, 5080, 5029, 5031, 5081, 5082, 5035, 5036, 5037, 5042, 5043, 5044, 5086, 5088, 5089, 5060,
           5061, 5092, 5094, 5095}},
      {4, {5001, 5003, 5064, 5065, 5066, 5067, 5068, 5010, 5011, 5012, 5016, 5018, 5021, 5072, 5073, 5074, 5029,
           5031, 5081, 5082, 5035, 5036, 5037, 5042, 5043, 5044, 5086, 5088, 5089, 5060, 5061, 5092, 5094, 5095}},
      {5, {5001, 5003, 5065, 5066, 5067, 5068, 5010, 5011, 5012, 5016, 5018, 5021, 5072, 5073, 5074, 5075, 5077,
           5078, 5079, 5080, 5029, 5031, 5081, 5082, 5035, 5036, 5037, 5042, 5043, 5044, 5086, 5087, 5088, 5089,
           5060, 5061, 5092, 5094, 5095}},
      {6, {5001, 5003, 5065, 5066, 5067, 5068, 5010, 5011, 5012, 5016, 5018, 5021, 5072, 5073, 5074, 5077, 5078,
           5079, 5080, 5029, 5031, 5081, 5082, 5035, 5036, 5037, 5042, 5043, 5044, 5086, 5087, 5088, 5089, 5060,
           5061, 5092, 5094, 5095, 5009}},
      {7, {5001, 5003, 5065, 5066, 5067, 5068, 5016, 5018, 5021, 5072, 5073, 5074, 5079, 5029, 5031, 5042, 5043,
           5044, 5086, 5088, 5089, 5060, 5061, 5092, 5094, 5095}},
      {14, {5001, 5003, 5000, 5002, 5067, 5068, 5073, 5065, 5066, 5004, 5005, 5006, 5007, 5008, 5010, 5011, 5012,
            5013, 5014, 5015, 5016, 5017, 5018, 5071, 5021, 5022, 5072, 5074, 5083, 5025, 5091, 5028, 5029, 5030,
            5031, 5032, 5070, 5035, 5036, 5037, 5038, 5039, 5042, 5043, 5044, 5045, 5088, 5053, 5054, 5055, 5089,
            5060, 5061, 5092, 5062, 5094, 5095, 5027, 5033, 5086}},
      {16, {5022, 5049, 5062}},
      {8, {5001, 5003, 5065, 5066, 5067, 5068, 5010, 5012, 5015, 5016, 5069, 5018, 5071, 5070, 5021, 5022, 5072,
           5073, 5074, 5025, 5029, 5031, 5081, 5082, 5083, 5035, 5037, 5038, 5039, 5091, 5043, 5044, 5042, 5088,
           5086, 5089, 5090, 5060, 5061, 5092, 5093, 5094, 5095}},
      {9, {5001, 5003, 5065, 5066, 5067, 5068, 5010, 5012, 5015, 5016, 5069, 5018, 5071, 5021, 5022, 5072, 5073,
           5074, 5025, 5029, 5031, 5081, 5082, 5083, 5035, 5037, 5038, 5039, 5091, 5042, 5043, 5044, 5088, 5086,
           5089, 5090, 5060, 5061, 5092, 5094, 5095}},
      {10, {5001, 5003, 5065, 5066, 5067, 5068, 5016, 5018, 5074, 5021, 5072, 5073, 5076, 5029, 5031, 5040, 5041,
            5042, 5043, 5044, 5084, 5046, 5047, 5085, 5086, 5088, 5051, 5089, 5061, 5092, 5094, 5095, 5060, 5048}},
      {11, {5018, 5021, 5042, 5086, 5052, 5057, 5056}},
      {12, {5001, 5003, 5010, 5011, 5012, 5016, 5018, 5021, 5074, 5029, 5031, 5035, 5036, 5037, 5042, 5043, 5044,
            5086, 5060, 5092, 5094, 5095}},
      {15, {5001, 5003, 5010, 5011, 5012, 5065, 5016, 5086, 5074, 5029, 5031, 5035, 5036, 5037, 5042, 5043, 5044,
            5050, 5058, 5059, 5060, 5092, 5094, 5095}},
  };
  return lists;
}

int prop2_old_tag(int cls, int i) {
  for (const Prop2List &l : prop2_lists())
    if (l.cls == cls) return i < static_cast<int>(l.tags.size()) ? l.tags[static_cast<std::size_t>(i)] : 0;
  return 0;
}

SmoPropValue *run_scratch = nullptr, *edit_scratch = nullptr;
SmoPropValue *run_slots[SMO_SCRATCH_VALUES], *edit_slots[SMO_SCRATCH_VALUES];

bool allocate_scratch(SmoPropValue *&table, SmoPropValue **slots) {
  if (table) return true;
  table = static_cast<SmoPropValue *>(std::calloc(SMO_SCRATCH_VALUES, sizeof(SmoPropValue)));
  if (!table) return false;
  for (int i = 0; i < SMO_SCRATCH_VALUES; ++i) slots[i] = &table[i];
  return true;
}

std::uint32_t swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}
bool old_version(std::uint32_t v) { return v >= VERSION_FIRST && v <= VERSION_PROP3; }

// The most bytes of one text or data block of a property: the largest
// picture a graphic object keeps (the picture component's 2^28 pixels at 4
// bytes).
constexpr std::uint32_t OLD_BLOCK_MAX = std::uint32_t{1} << 30;

// An open old file: its descriptor, byte order and size.
struct OldFile {
  int fd = -1;
  bool swap = false;
  std::uint32_t version = 0;
  std::int64_t size = 0;
  std::uint32_t pages = 0;
  // A file of millions of pages or objects takes long to read: the user's
  // escape is served as it goes, and ends the read as a short file would.
  CvEscapePace pace;

  ~OldFile() {
    if (fd >= 0) close(fd);
  }
  bool escaped() const { return pace.escaped; }
  std::int64_t at() const { return lseek(fd, 0, SEEK_CUR); }
  std::int64_t left() const { return size - at(); }
  bool words(std::uint32_t *w, int n, int keep = -1) {
    if (pace.step(4 * static_cast<std::size_t>(n))) return false;
    if (_MREAD(fd, w, 4 * static_cast<std::size_t>(n)) != 4 * n) return false;
    for (int i = 0; i < n; ++i)
      if (swap && i != keep) w[i] = swap32(w[i]);
    return true;
  }
  // Offsets lead forward and stay in the file.
  bool seek_forward(std::uint32_t offset) {
    if (offset < at() || offset > size) return false;
    return lseek(fd, offset, SEEK_SET) == offset;
  }
  bool skip(std::uint32_t n) { return n <= left() && lseek(fd, n, SEEK_CUR) >= 0; }
  // A NUL-terminated copy of n bytes; null when they are not in the file,
  // or more than any text or picture of a page (a sparse file backs a
  // length with nothing).
  char *text(std::uint32_t n) {
    if (n > left() || n > OLD_BLOCK_MAX) return nullptr;
    auto *t = static_cast<char *>(std::malloc(static_cast<std::size_t>(n) + 1));
    if (!t) SMOoutOfMemory();
    // A block at a time, each asked for between them.
    constexpr std::uint32_t BLOCK = 1u << 20;
    for (std::uint32_t done = 0; done < n;) {
      const std::uint32_t k = std::min(BLOCK, n - done);
      if (pace.step(k) || _MREAD(fd, t + done, k) != static_cast<ssize_t>(k)) {
        std::free(t);
        return nullptr;
      }
      done += k;
    }
    t[n] = 0;
    return t;
  }
};

// Opens an old file and reads its header; false (the file closed) when it
// cannot be opened or is not an old file.
bool open_old(OldFile &f, const char *path, const char *failure_text) {
  f.fd = _MOPEN(path, O_RDONLY, 0, failure_text);
  if (f.fd < 0) return false;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return false;
  f.size = st.st_size;
  std::uint32_t v = 0;
  if (_MREAD(f.fd, &v, 4) != 4) return false;
  if (old_version(v)) {
    f.swap = false;
  } else if (old_version(swap32(v))) {
    f.swap = true;
    v = swap32(v);
  } else {
    return false;
  }
  f.version = v;
  std::uint32_t head[HEADER_WORDS - 1];
  if (!f.words(head, HEADER_WORDS - 1)) return false;
  f.pages = head[0];
  return true;
}

struct OldPage {
  std::uint32_t objects = 0;
  char name[PAGE_NAME] = "";
  std::uint32_t next = 0;
};

bool read_page_record(OldFile &f, OldPage &p) {
  std::uint32_t w[2], next = 0;
  if (!f.words(w, 2)) return false;
  if (_MREAD(f.fd, p.name, PAGE_NAME) != PAGE_NAME) return false;
  p.name[PAGE_NAME - 1] = 0;   // a full-length name has no NUL of its own
  if (!f.words(&next, 1)) return false;
  p.objects = w[0];
  p.next = next;
  return true;
}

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

void free_values(SmoObject *obj) {
  for (int i = 0; i < obj->cls->prop_count; ++i) {
    SmoPropValue *v = obj->values[i];
    if (v->text && v->text != obj->cls->props[i]->def) std::free(v->text);
    std::free(v->text2);
    std::free(v->data);
  }
  default_values(obj);
}

void replace_text(SmoObject *obj, int index, char *text) {
  SmoPropValue *v = obj->values[index];
  if (v->text && v->text != obj->cls->props[index]->def) std::free(v->text);
  v->text = text;
}

void read_failure(const OldFile &f) {
  // The user's escape ends a read that has nothing wrong with it.
  if (f.escaped()) return;
  const int version = static_cast<int>(f.version);
  SMOreadErrorLine();
  std::printf("%s\n", version == static_cast<int>(VERSION_PROP2) ? "Encountered error reading object properties, Prop2."
                                                                    : "Encountered error reading object properties, Prop3.");
  std::fflush(stdout);
}

// The old tag's class position, or -1 (the reason printed for a Prop3 tag).
int find_position(SmoObject *obj, int old_tag, bool prop3) {
  if (prop3 && old_tag < OLD_TAG_FIRST) {
    std::printf("\nBAD TAG: [%d]\n", old_tag);
    std::fflush(stdout);
    return -1;
  }
  if (old_tag < OLD_TAG_FIRST || old_tag >= OLD_TAG_FIRST + OLD_TAG_COUNT) {
    if (prop3) {
      std::printf("ERROR, Cannot locate pre 6.0 property tag: [%d]\n", old_tag);
      std::fflush(stdout);
    }
    return -1;
  }
  return SMOLocateInx(obj, NEW_TAG[old_tag - OLD_TAG_FIRST]);
}

void swap_words16(void *data, std::uint32_t size) {
  auto *b = static_cast<unsigned char *>(data);
  for (std::uint32_t i = 0; i + 1 < size; i += 2) std::swap(b[i], b[i + 1]);
}

// After reading: defaults back where the file kept a placeholder, colours in
// 8-bit components, value words as their texts.
void tidy_values(SmoObject *obj) {
  for (int i = 0; i < obj->cls->prop_count; ++i) {
    SmoPropValue *v = obj->values[i];
    const char *def = obj->cls->props[i]->def;
    if (v->text == def) continue;
    if (!v->text || strcmpi(v->text, "NULL") == 0 || strcmpi(v->text, "XDefault") == 0 ||
        strcmpi(v->text, "Dynamic") == 0 || strcmpi(v->text, def) == 0) {
      replace_text(obj, i, obj->cls->props[i]->def);
      continue;
    }
    const int type = SMOinfo(obj, i)->type;
    if (type == TYPE_COLOR) {
      long c[3] = {0, 0, 0};
      char *p = v->text;
      for (long &part : c) {
        part = std::strtol(p, &p, 10);
        if (*p == ',') ++p;
      }
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%03d,%03d,%03d", static_cast<int>((c[0] & 0xffff) >> 8),
                    static_cast<int>((c[1] & 0xffff) >> 8), static_cast<int>((c[2] & 0xffff) >> 8));
      char *t = strdup(buffer);
      if (!t) SMOoutOfMemory();
      replace_text(obj, i, t);
    } else if (type == TYPE_WORD || type == TYPE_CURSOR) {
      const int id = LIB_ObjPropValStringToID(v->text);
      if (!id) continue;
      char word[WORD_TEXT_SIZE] = "";
      SMOmsgText(id, word, sizeof word);
      if (!*word) continue;
      char *t = strdup(word);
      if (!t) SMOoutOfMemory();
      replace_text(obj, i, t);
    }
  }
}

// Reads the n property records of an object.
bool read_props(OldFile &f, SmoObject *obj, int n) {
  if (f.version < VERSION_PROP2) {
    std::printf("Encountered Old...old...old file properties ignored!\n");
    std::fflush(stdout);
    return false;
  }
  const bool prop3 = f.version == VERSION_PROP3;
  const int id = obj->cls->id;
  for (int i = 0; i < n; ++i) {
    std::uint32_t w[5] = {};
    if (!f.words(w, prop3 ? 5 : 4)) {
      read_failure(f);
      return false;
    }
    const int old_tag = prop3 ? static_cast<int>(w[0]) : prop2_old_tag(id, i);
    const std::uint32_t text2 = w[prop3 ? 2 : 1], value = w[prop3 ? 3 : 2], data = w[prop3 ? 4 : 3];
    const int at = find_position(obj, old_tag, prop3);
    if (at < 0) {
      if (!f.skip(text2) || !f.skip(value) || !f.skip(f.version > VERSION_FIRST ? data : 0)) {
        read_failure(f);
        return false;
      }
      continue;
    }
    SmoPropValue *v = obj->values[at];
    if (prop3) v->file_type = static_cast<std::int32_t>(w[1]);
    bool ok = true;
    if (text2) {
      char *t = f.text(text2);
      ok = t != nullptr;
      std::free(v->text2);
      v->text2 = t;
    }
    if (ok && value) {
      char *t = f.text(value);
      ok = t != nullptr;
      if (t) replace_text(obj, at, t);
    }
    if (ok && prop3 && SMOinfo(obj, at)->tag == TAG_OLD_ALIGN && v->text && std::strcmp(v->text, ",eft") == 0)
      v->text[0] = 'L';
    if (ok && f.version > VERSION_FIRST && data) {
      char *d = f.text(data);
      ok = d != nullptr;
      // A menu keeps the copies of its items in its item block while it
      // runs, as pointers; stored bytes there would be taken for them.
      if (d && id == SMO_CLASS_MENU && SMOinfo(obj, at)->tag == TAG_MENU_ITEMS) {
        std::free(d);
        d = nullptr;
      }
      if (d) {
        std::free(v->data);
        v->data = d;
        v->size = data;
        if (old_tag == OLD_TAG_MASK) swap_words16(d, data);
        if (old_tag == OLD_TAG_PICTURE && (id == SMO_CLASS_GRAPHIC || id == SMO_CLASS_STATICGRAPHIC)) {
          const int to = id == SMO_CLASS_GRAPHIC ? GRAPHIC_PICTURE_POS : STATIC_PICTURE_POS;
          const int kind = id == SMO_CLASS_GRAPHIC ? GRAPHIC_PICTURE_KIND_POS : STATIC_PICTURE_KIND_POS;
          if (to < obj->cls->prop_count && kind < obj->cls->prop_count && to != at) {
            SmoPropValue *target = obj->values[to];
            std::free(target->data);
            target->data = v->data;
            target->size = v->size;
            v->data = nullptr;
            v->size = 0;
            char *t = strdup("XImage");
            if (!t) SMOoutOfMemory();
            replace_text(obj, kind, t);
          }
        }
      }
    }
    if (!ok) {
      read_failure(f);
      return false;
    }
  }
  tidy_values(obj);
  return true;
}

// Reads the objects of a page into the current list.
bool read_objects(OldFile &f, const OldPage &page, SmoPropValue **slots, SmoPropValue *scratch, Widget widget,
                  Display *display, int dx, int dy, int window) {
  for (std::uint32_t k = 0; k < page.objects; ++k) {
    std::uint32_t w[OBJECT_WORDS];
    if (!f.words(w, OBJECT_WORDS, UNSWAPPED_WORD)) return false;
    int id = static_cast<int>(w[0]);
    if (id < 0 || id >= SMOtotalReg || !SMOreg[id].name || id == SMO_CLASS_UNKNOWN ||
        SMOreg[id].prop_count > SMO_SCRATCH_VALUES) {
      if (!SMO_RUNTIME) std::printf("Unknown object type found in file, Ignored.\n");
      if (!f.seek_forward(w[18])) return false;
      continue;
    }
    SmoObject temp{};
    temp.pixmap = temp.mask = SMO_NO_PIXMAP;
    temp.values = slots;
    temp.cls = &SMOreg[id];
    temp.x = static_cast<std::int32_t>(w[1]) + dx;
    temp.y = static_cast<std::int32_t>(w[2]) + dy;
    temp.x2 = static_cast<std::int32_t>(w[3]);
    temp.y2 = static_cast<std::int32_t>(w[4]);
    temp.width = static_cast<std::int32_t>(w[5]);
    temp.height = static_cast<std::int32_t>(w[6]);
    default_values(&temp);
    if (!read_props(f, &temp, static_cast<int>(w[16]))) {
      free_values(&temp);
      return false;
    }
    temp.win_index = window;
    SMOSaveObject(&temp, scratch, widget, display);
  }
  return true;
}

}  // namespace

bool SMOFileIs50(const char *path) {
  if (!path) return false;
  const int fd = _MOPEN(path, O_RDONLY, 0, "");
  if (fd < 0) return false;
  std::uint32_t v = 0;
  const bool read = _MREAD(fd, &v, 4) == 4;
  close(fd);
  return read && (old_version(v) || old_version(swap32(v)));
}

int SMOReadFileRun50(Widget widget, Display *display, const char *path, const char *name, int x, int y,
                     int window) {
  if (!allocate_scratch(run_scratch, run_slots)) {
    std::printf("Out of memory!\n");
    std::fflush(stdout);
    return 0;
  }
  OldFile f;
  if (!open_old(f, path, nullptr)) return 0;
  SMOselect = 0;
  SMOtotalPags = 0;
  SMOpage = 0;
  if (f.pages == 0) return 1;
  for (std::uint32_t p = 0; p < f.pages; ++p) {
    OldPage page;
    if (!read_page_record(f, page)) return 0;
    if (name && *name && strcmpi(page.name, name) != 0) {
      if (!f.seek_forward(page.next)) return 0;
      continue;
    }
    const int start = SMOtotalObjs;
    const bool had_list = SMOobj != nullptr;
    if (!SMOobj || SMOtotalObjs == 0) {
      SMOBackground(display);
      Widget holder = widget && !XtIsWidget(widget) ? XtParent(widget) : widget;
      SMOobj[0]->window = holder ? XtWindow(holder) : 0;
      SMOobj[0]->widgets[0] = widget;
    }
    std::snprintf(SMOpag[0].name, SMO_PAGE_NAME_SIZE, "%s", page.name);
    SMOpag[0].objects = nullptr;
    SMOpag[0].count = 0;
    std::snprintf(SMOcurrPage, SMO_PAGE_NAME_SIZE, "%s", page.name);
    if (!read_objects(f, page, run_slots, run_scratch, widget, display, x, y, window)) {
      // What this read appended goes again; the list is as it was.
      while (SMOtotalObjs > (had_list ? start : 0) && SMOobj) {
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
      return 0;
    }
    SMOpag[0].objects = SMOobj;
    SMOpag[0].count = SMOtotalObjs;
    return 1;
  }
  if (name && *name) SMOreportMissingPage(name, path);
  return 0;
}

int SMOReadFile50(const char *path) {
  if (!allocate_scratch(edit_scratch, edit_slots)) {
    std::printf("Out of memory!\n");
    std::fflush(stdout);
    return 0;
  }
  OldFile f;
  if (!open_old(f, path, "\nSMOReadFile Failed: \n")) return 0;
  if (f.pages == 0) {
    SMOCreateNewPage(SMOdisplay, "untitled");
    return 1;
  }
  for (std::uint32_t p = 0; p < f.pages; ++p) {
    OldPage page;
    if (!read_page_record(f, page)) {
      if (SMOtotalPags == 0) SMOCreateNewPage(SMOdisplay, "untitled");
      return 0;
    }
    if (SMOtotalPags >= SMO_MAX_PAGES) return 0;
    SMOtotalObjs = 0;
    SMOobj = nullptr;
    std::snprintf(SMOcurrPage, SMO_PAGE_NAME_SIZE, "%s", page.name);
    SMOBackground(SMOdisplay);
    std::snprintf(SMOpag[SMOtotalPags].name, SMO_PAGE_NAME_SIZE, "%s", page.name);
    SMOpage = SMOtotalPags;
    SMOpag[SMOpage].objects = SMOobj;
    SMOpag[SMOpage].count = SMOtotalObjs;
    if (!read_objects(f, page, edit_slots, edit_scratch, nullptr, SMOdisplay, 0, 0, 0)) {
      ++SMOtotalPags;
      return 0;
    }
    SMOpag[SMOpage].objects = SMOobj;
    SMOpag[SMOpage].count = SMOtotalObjs;
    ++SMOtotalPags;
  }
  return 1;
}

char **SMOget_pages_in_file50(const char *path, int *count) {
  if (count) *count = 0;
  if (!path || !*path) return nullptr;
  OldFile f;
  if (!open_old(f, path, "\nSMOReadFile Failed: \n") || f.pages == 0 || f.pages > SMO_MAX_PAGES) return nullptr;
  auto **names = static_cast<char **>(std::calloc(f.pages, sizeof(char *)));
  if (!names) return nullptr;
  for (std::uint32_t p = 0; p < f.pages; ++p) {
    OldPage page;
    if (!read_page_record(f, page) || !(names[p] = strdup(page.name)) ||
        (p + 1 < f.pages && !f.seek_forward(page.next))) {
      int n = static_cast<int>(p) + 1;
      return SMOfree_page_list(names, &n);
    }
  }
  if (count) *count = static_cast<int>(f.pages);
  return names;
}
