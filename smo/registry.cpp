// The class and property registry, built once from the class description
// file "smo.dat" (layout in tools/classtab.h).
//
// The file is outside the program, so every count and offset in it is
// checked against the bytes actually there before anything is allocated or
// stored: a short file, a class id outside the declared count or more value
// words than a record holds refuse the whole file, and the registry stays
// empty rather than half built.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/cvstr.h"
#include "lib/i18n.h"
#include "core/search.h"
#include "lib/pathfile.h"
#include "smo/smoevents.h"
#include "smo/graphic.h"
#include "smo/richobj.h"
#include "smo/smoclasses.h"
#include "smo/pictbutton.h"
#include "smo/smotrans.h"
#include "smo/smofile.h"
#include "smo/audio.h"
#include "smo/movie.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smouid.h"
#include "smo/smowidgets.h"
#include "smo/varobj.h"
#include "smo/keyboard.h"
#include "smo/menu.h"
#include "smo/comboobj.h"

// Builds the class and property tables from the description file and takes them down again.
// SMOgetObjProps finds the file, SMOloadRegistry reads it into memory, and SMOloadRegistryBytes
// empties the old tables, then reads the properties and after them the classes, which refer to
// properties by index. Once both tables stand, operations are bound to the classes, resource names
// are set and value labels are sorted. SMOreg and propINFO with their totals are the shared state,
// and SMOfreeRegistry can release them at any stage of a load. The end of the file also guards
// path searches against shortened results.
SmoClass *SMOreg = nullptr;
// The number of slots, which bounds the class ids. A slot whose id had no record keeps a null
// name, so users of the table test the name first.
int SMOtotalReg = 0;
// Indexed by record number, not by tag. Entries can be null only while a load is under way or has
// just failed.
SmoPropInfo **propINFO = nullptr;
int SMOtotalProps = 0;

namespace {

constexpr std::uint32_t kMagic = 65399;
// Five 32-bit words: the magic number, then count and offset of the properties, then count and
// offset of the classes.
constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kPropSize = 252;
// Menu symbols of 8 bytes start at offset 43 and the menu flags at 123, which leaves room for ten
// entries.
constexpr std::size_t kClassSize = 134;
// The default field closes the record: 250 + 66 = 316.
constexpr std::size_t kClassPropSize = 316;
// 6 + 2 * 123 = 252, so the last word ends exactly with the record.
constexpr int kMaxPropValues = 123;    // what fits in a 252-byte record after its 6 bytes
// The words start at offset 10, and 10 + 2 * 120 = 250.
constexpr int kMaxClassValues = 120;   // what fits before the default at offset 250
constexpr int kDefaultOffset = 250;
constexpr int kDefaultSize = 66;
constexpr int kTextSize = 64;          // message texts are kept to 63 characters
// A class description of this size is far beyond any real one; a larger
// file is refused before it is read into memory.
constexpr std::size_t kMaxFileSize = 16u << 20;

// While null, message texts come from LoadString.
SmoTextSource text_source = nullptr;

// The file stores the high byte first on every platform: 0x17 0xE1 reads as 23 * 256 + 225 = 6113.
std::uint16_t be16(const unsigned char *p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
// Counts and ids are read signed, so 0xFFFF becomes -1 and the tests for negative values catch it.
std::int16_t bes16(const unsigned char *p) { return static_cast<std::int16_t>(be16(p)); }
std::uint32_t be32(const unsigned char *p) {
  // Each byte is widened before its shift; a plain int shifted by 24 could run into the sign bit.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void report(const char *file, const char *why) {
  std::printf("\nThe SmartObject class description %s cannot be used: %s\n", file, why);
  std::fflush(stdout);
}

// Never returns null: a null text becomes an empty string, and lack of memory ends the program.
// The caller owns the copy and releases it with free.
char *dup_text(const char *text) {
  char *copy = strdup(text ? text : "");
  if (!copy) {
    std::printf("\nOut of memory while reading the SmartObject classes\n");
    std::fflush(stdout);
    std::exit(-1);
  }
  return copy;
}

// The zero fill is relied on by the release functions, which take a null pointer to mean not yet
// made. A count of zero gives null, so callers must go by their count and not by the pointer.
template <class T> T *zalloc(std::size_t n) {
  if (n == 0) return nullptr;
  void *p = std::calloc(n, sizeof(T));
  if (!p) {
    std::printf("\nOut of memory while reading the SmartObject classes\n");
    std::fflush(stdout);
    std::exit(-1);
  }
  return static_cast<T *>(p);
}

// The count must be the one the array was allocated with; null entries are skipped.
void free_labels(XmString *labels, int n) {
  if (!labels) return;
  for (int i = 0; i < n; ++i)
    if (labels[i]) XmStringFree(labels[i]);
  std::free(labels);
}

// Works on an untouched, half filled or complete class, because prop_count is set before the
// descriptors are and missing ones are null. The closing memset clears the name, which marks the
// slot as empty, and leaves no pointer to be freed twice.
void free_class(SmoClass *c) {
  for (int i = 0; c->props && i < c->prop_count; ++i) {
    SmoPropDesc *d = c->props[i];
    if (!d) continue;
    std::free(d->def);
    std::free(d->values);
    free_labels(d->value_labels, d->value_count);
    std::free(d);
  }
  std::free(c->props);
  std::free(c->prop_flags);
  std::free(c->name);
  free_labels(c->menu_labels, c->menu_count);
  std::free(c->menu_flags);
  std::memset(c, 0, sizeof *c);
}

// Sorts value-word ids by their message texts, byte-wise and stably (equal
// texts keep both ids, in file order), and makes their labels.
void sort_values(std::uint16_t *ids, int n, XmString **labels) {
  // Returns without writing to labels, so the caller must have set that pointer to null
  // beforehand.
  if (n <= 0 || !ids) return;
  struct Item {
    std::uint16_t id;
    std::string text;
  };
  // Id and text travel as a pair, so that sorting by text carries each id along.
  std::vector<Item> items;
  items.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    char text[kTextSize];
    SMOmsgText(ids[i], text, sizeof text);
    items.push_back({ids[i], text});
  }
  // Bytes are compared, so capitals come before small letters: "red", "Blue", "Red" become "Blue",
  // "Red", "red".
  std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
    return std::strcmp(a.text.c_str(), b.text.c_str()) < 0;
  });
  *labels = zalloc<XmString>(static_cast<std::size_t>(n));
  // Ids and labels are written back in step: label i belongs to id i, and a position in the one
  // can be used in the other.
  for (int i = 0; i < n; ++i) {
    ids[i] = items[i].id;
    (*labels)[i] = XmStringCreateLocalized(const_cast<char *>(items[i].text.c_str()));
  }
}

// The default text of a class property by the property's value type.
char *default_text(const unsigned char *bytes, int type) {
  char text[kTextSize];
  // Only the first byte counts for this type: nonzero takes message 6113, zero takes 6114.
  if (type == 1) {
    SMOmsgText(bytes[0] ? 6113 : 6114, text, sizeof text);
    return dup_text(text);
  }
  // The same bytes may hold an id or plain text; the property's type and the value's range decide
  // which reading is used.
  const int id = bes16(bytes);
  if (type == 10) {
    // A word's id; the combination box's style is a number among them,
    // stored as its digits, and stays that number.
    if (std::isdigit(bytes[0])) {
      // The digits must be followed by a zero byte within the first nine: "12" and a zero gives
      // the text "12", while a digit followed by something else is read as a message id.
      std::size_t n = 0;
      while (n < 8 && std::isdigit(bytes[n])) ++n;
      if (!bytes[n]) return dup_text(std::string(reinterpret_cast<const char *>(bytes), n).c_str());
    }
    SMOmsgText(id, text, sizeof text);
    return dup_text(*text ? text : "CVNOTSET");
  }
  // One byte longer than the field, because a text that fills all 66 bytes has no terminator of
  // its own.
  char stored[kDefaultSize + 1];
  std::memcpy(stored, bytes, kDefaultSize);
  stored[kDefaultSize] = '\0';
  // Ids in this range begin with byte 0x17 or 0x18, which are control characters, so printable
  // text does not fall into it: "10" reads as 0x3130 = 12592 and stays text.
  if (id >= 6000 && id <= 6281) {
    SMOmsgText(id, text, sizeof text);
    // An id without a message falls back on the raw bytes of the field.
    return dup_text(*text ? text : stored);
  }
  return dup_text(*stored ? stored : "CVNOTSET");
}

// A view of the file's bytes through which offsets are checked. It owns nothing, so the bytes must
// outlive it.
struct Reader {
  const unsigned char *data;
  std::size_t size;
  const char *file;

  // The bytes [at, at + n) when the file holds them all, else null.
  const unsigned char *at(std::size_t offset, std::size_t n) const {
    // Subtracting avoids a sum that could wrap around. With size 100 and offset 90, 10 bytes are
    // left and a request for 20 gives null.
    if (offset > size || n > size - offset) return nullptr;
    return data + offset;
  }
};

// Returns 1 when every record was read, else 0 after a report. A failure leaves the table partly
// filled, and the caller has to release it.
int ReadPropsFrom(const Reader &r, std::uint32_t count, std::uint32_t offset) {
  // Bounds the allocation by the real file size: 1000 bytes can hold at most three records of 252,
  // so a count of 4 is refused here.
  if (count > (r.size / kPropSize)) {
    report(r.file, "it is shorter than its property records");
    return 0;
  }
  propINFO = zalloc<SmoPropInfo *>(count);
  // Set together with the array, so that a release after a later failure walks all its entries.
  SMOtotalProps = static_cast<int>(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const unsigned char *p = r.at(offset + std::size_t{i} * kPropSize, kPropSize);
    if (!p) {
      report(r.file, "it ends inside a property record");
      return 0;
    }
    const int n = bes16(p + 4);
    if (n < 0 || n > kMaxPropValues) {
      report(r.file, "a property has more value words than its record holds");
      return 0;
    }
    SmoPropInfo *info = zalloc<SmoPropInfo>(1);
    // Stored before it is filled, so that the record is reachable for release from the start.
    propINFO[i] = info;
    info->tag = bes16(p);
    info->kind = p[2];
    info->type = p[3];
    info->value_count = static_cast<std::uint16_t>(n);
    info->values = zalloc<std::uint16_t>(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) info->values[k] = be16(p + 6 + 2 * k);
    // The tag doubles as the message id of the property's display name.
    SMOmsgText(info->tag, info->name, sizeof info->name);
    info->name_cs = XmStringCreateLocalized(info->name);
  }
  return 1;
}

// The symbol takes up to 8 bytes and need not end in a zero, hence the ninth byte. The buffer at
// out must hold SMO_LABEL_SIZE characters.
void fetch_label(const unsigned char *symbol, char *out) {
  char name[9];
  std::memcpy(name, symbol, 8);
  name[8] = '\0';
  if (!SMOhierarchy) {
    std::snprintf(out, SMO_LABEL_SIZE, "Undefined");
    return;
  }
  LabelSymtoText(SMOhierarchy, name, out, SMO_LABEL_SIZE);
}

// Has to run after ReadPropsFrom, since each class property is checked against propINFO and takes
// its value type from there. Class records vary in length, so they are walked in file order: one
// with three properties takes 134 + 3 * 316 = 1082 bytes.
int ReadObjsFrom(const Reader &r, std::uint32_t count, std::uint32_t offset) {
  // Only a lower bound, counting classes without properties; the exact extent is checked record by
  // record below.
  if (count > r.size / kClassSize) {
    report(r.file, "it is shorter than its class records");
    return 0;
  }
  SMOreg = zalloc<SmoClass>(count);
  SMOtotalReg = static_cast<int>(count);
  std::size_t pos = offset;
  for (std::uint32_t i = 0; i < count; ++i) {
    const unsigned char *c = r.at(pos, kClassSize);
    if (!c) {
      report(r.file, "it ends inside a class record");
      return 0;
    }
    pos += kClassSize;
    const int id = bes16(c);
    const int menus = bes16(c + 2);
    const int nprops = bes16(c + 4);
    // The id becomes the index into SMOreg, so it must lie below the count. Records may come in
    // any order.
    if (id < 0 || id >= static_cast<int>(count)) {
      report(r.file, "a class id lies outside the declared classes");
      return 0;
    }
    if (menus < 0 || menus > SMO_MENU_MAX || nprops < 0) {
      report(r.file, "a class record has impossible counts");
      return 0;
    }
    // Checks the whole run of property records at once, which is why the loop below can address
    // them directly from r.data.
    if (!r.at(pos, std::size_t(nprops) * kClassPropSize)) {
      report(r.file, "it ends inside a class record");
      return 0;
    }
    // A later record of the same id replaces the earlier one.
    SmoClass *cls = &SMOreg[id];
    free_class(cls);
    cls->id = static_cast<std::int16_t>(id);
    cls->hide = c[6];
    // The stored name may fill all 20 bytes without a terminator.
    char name[21];
    std::memcpy(name, c + 7, 20);
    name[20] = '\0';
    cls->name = dup_text(name);
    fetch_label(c + 27, cls->tools_label);
    // A zero first byte means no group, and the label stays empty from the zero fill.
    if (c[35]) {
      fetch_label(c + 35, cls->group_label);
      // Every group label that contains "Text" is cut down to that word, so such classes end up
      // under one group.
      if (std::strstr(cls->group_label, "Text")) std::snprintf(cls->group_label, SMO_LABEL_SIZE, "Text");
    }
    // The editor's menu of the class: its entry labels and their flags.
    if (!SMO_RUNTIME && menus > 0) {
      cls->menu_count = static_cast<std::int16_t>(menus);
      cls->menu_labels = zalloc<XmString>(static_cast<std::size_t>(menus));
      cls->menu_flags = zalloc<std::uint8_t>(static_cast<std::size_t>(menus));
      for (int m = 0; m < menus; ++m) {
        char label[SMO_LABEL_SIZE];
        // Symbol m lies 8 * m bytes after offset 43: entry 2 is read from offset 59.
        fetch_label(c + 43 + 8 * m, label);
        cls->menu_labels[m] = XmStringCreateLocalized(label);
        cls->menu_flags[m] = c[123 + m];
      }
    }
    cls->prop_count = static_cast<std::int16_t>(nprops);
    // Zeroed, so that a refusal at property k leaves null pointers from k on for free_class to
    // skip.
    cls->props = zalloc<SmoPropDesc *>(static_cast<std::size_t>(nprops));
    cls->prop_flags = zalloc<std::uint8_t>(static_cast<std::size_t>(nprops));
    // The position advances with the property and ends at the start of the next class record.
    for (int k = 0; k < nprops; ++k, pos += kClassPropSize) {
      const unsigned char *q = r.data + pos;
      const int index = bes16(q + 4);
      const int n = bes16(q + 8);
      // Checked before use, as the index is later followed into propINFO without a further test.
      if (index < 0 || index >= SMOtotalProps) {
        report(r.file, "a class property names no property record");
        return 0;
      }
      if (n < 0 || n > kMaxClassValues) {
        report(r.file, "a class property has more value words than its record holds");
        return 0;
      }
      SmoPropDesc *d = zalloc<SmoPropDesc>(1);
      // Attached to the class first, so that free_class reaches it if a later record is refused.
      cls->props[k] = d;
      d->prop = index;
      d->flags = be32(q);
      // Kept apart from the descriptor's 32-bit flags, in an array parallel to props.
      cls->prop_flags[k] = q[6];
      d->value_count = static_cast<std::uint16_t>(n);
      d->values = zalloc<std::uint16_t>(static_cast<std::size_t>(n));
      for (int v = 0; v < n; ++v) d->values[v] = be16(q + 10 + 2 * v);
      // The class's own choice of values gets its own labels, separate from those of the property
      // record.
      sort_values(d->values, n, &d->value_labels);
      // The descriptor owns this text. Object values at their default point at it instead of
      // copying it, and a value is told to be default by comparing that pointer.
      d->def = default_text(q + kDefaultOffset, propINFO[index]->type);
    }
  }
  return 1;
}

}  // namespace

// Takes effect for texts looked up from now on; names and labels already loaded keep their
// wording. Null returns to LoadString.
void SMOsetTextSource(SmoTextSource source) { text_source = source; }

int SMOmsgText(int id, char *buffer, int size) {
  if (text_source) return text_source(id, buffer, size);
  return LoadString(nullptr, id, buffer, size);
}

// Leaves null tables with zero totals, so a second call finds nothing to release and loops over
// the registry do not run.
void SMOfreeRegistry() {
  CVforgetEventClasses();
  for (int i = 0; i < SMOtotalReg; ++i) free_class(&SMOreg[i]);
  std::free(SMOreg);
  SMOreg = nullptr;
  SMOtotalReg = 0;
  for (int i = 0; i < SMOtotalProps; ++i) {
    SmoPropInfo *p = propINFO[i];
    // A property load that stopped early leaves null entries behind the last record read.
    if (!p) continue;
    std::free(p->values);
    std::free(p->resource);
    if (p->name_cs) XmStringFree(p->name_cs);
    // The count must still be the one the labels were made with, so this comes before the record
    // itself is freed.
    free_labels(p->value_labels, p->value_count);
    std::free(p);
  }
  std::free(propINFO);
  propINFO = nullptr;
  SMOtotalProps = 0;
}

// Returns 1 on success. The old registry is released before the new bytes are looked at, so a
// refusal leaves no classes at all.
int SMOloadRegistryBytes(const unsigned char *data, std::size_t size, const char *file) {
  SMOfreeRegistry();
  const Reader r{data, size, file ? file : "smo.dat"};
  // An empty buffer fails here before any byte is read, even if data is null.
  const unsigned char *h = r.at(0, kHeaderSize);
  if (!h) {
    report(r.file, "it is shorter than its header");
    return 0;
  }
  if (be32(h) != kMagic) {
    report(r.file, "it is not a class description file");
    return 0;
  }
  // The left side runs first and a failure there skips the classes. Either failure drops what both
  // readers have built so far.
  if (!ReadPropsFrom(r, be32(h + 4), be32(h + 8)) || !ReadObjsFrom(r, be32(h + 12), be32(h + 16))) {
    SMOfreeRegistry();
    return 0;
  }
  // These three steps need both tables complete: binding looks classes up by id, and the other two
  // walk the property records.
  SMOregisterClasses();
  SMOsetResourceNames();
  SMOsortEnumLabels();
  return 1;
}

// A file that cannot be read leaves the classes loaded before as they are:
// objects made from them point into them.
int SMOloadRegistry(const char *path) {
  int fd = _MOPEN(path, O_RDONLY, 0, "Unable to open file smo.dat\n");
  if (fd < 0) return 0;
  struct stat st {};
  // For a regular file the size is the number of bytes to expect. The limit is 16 * 1048576 =
  // 16777216 bytes, and a file of just that size is still accepted.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxFileSize) {
    close(fd);
    report(path, "it is not a regular file of a plausible size");
    return 0;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
  ssize_t got = bytes.empty() ? 0 : _MREAD(fd, bytes.data(), bytes.size());
  close(fd);
  if (got < 0) return 0;
  // A short read shrinks the buffer, so that the bounds checks work on the bytes received and not
  // on the announced size.
  bytes.resize(static_cast<std::size_t>(got));
  // From this call on the old classes are gone, even if the bytes are then refused.
  return SMOloadRegistryBytes(bytes.data(), bytes.size(), path);
}

int SMOgetObjProps() {
  // Comes before the load because fetch_label takes the labels from the hierarchy and would
  // otherwise give "Undefined" for each.
  SMOopenHierarchy();
  std::string path = cv_var_get(PK_SYSTEM) ? cv_var_get(PK_SYSTEM) : "";
  // "/a" becomes "/a/smo.dat", and an unset or empty system path gives "/smo.dat".
  if (path.empty() || path.back() != '/') path += '/';
  path += "smo.dat";
  return SMOloadRegistry(path.c_str());
}

// Maps tags to toolkit resource names: tag 4007 gets "background". Properties of another kind, or
// with a tag not in the table, get no name here.
void SMOsetResourceNames() {
  static const struct {
    int tag;
    const char *name;
  } kNames[] = {
      {4004, "set"},           {4007, "background"},      {4010, "foreground"},
      {4012, "borderColor"},   {4013, "topShadowColor"},  {4014, "bottomShadowColor"},
      {4039, "editable"},      {4041, "sensitive"},       {4070, "fontList"},
      {4072, "height"},        {4080, "maxLength"},       {4081, "verifyBell"},
      {4082, "items"},         {4086, "labelString"},     {4096, "editMode"},
      {4104, "selectedItems"}, {4113, "traversalOn"},     {4114, "value"},
      {4125, "width"},         {4126, "shadowThickness"}, {4127, "borderWidth"},
      {4129, "wordWrap"},      {4130, "x"},               {4133, "y"},
      {4277, "arrowDirection"}, {4284, "indicatorOn"},    {4285, "alignment"},
      {4286, "labelType"},     {4287, "marginWidth"},     {4288, "marginHeight"},
      {4290, "scrollBarPlacement"}, {4292, "XmSTRING"},
  };
  for (int i = 0; i < SMOtotalProps; ++i) {
    SmoPropInfo *p = propINFO[i];
    if (p->kind != 1) continue;
    for (const auto &n : kNames)
      if (n.tag == p->tag) {
        // Releases the name of an earlier call, so the function can be run again.
        std::free(p->resource);
        // Copied because SMOfreeRegistry frees the name, which a literal would not survive.
        p->resource = dup_text(n.name);
      }
  }
}

// Makes the value labels of the property records, which ReadPropsFrom leaves null, and puts the
// value ids in the same order. It can be repeated, for instance after the message texts have
// changed.
void SMOsortEnumLabels() {
  for (int i = 0; i < SMOtotalProps; ++i) {
    SmoPropInfo *p = propINFO[i];
    free_labels(p->value_labels, p->value_count);
    // Needed for a property without values, where sort_values returns early and would leave the
    // freed pointer in place.
    p->value_labels = nullptr;
    sort_values(p->values, p->value_count, &p->value_labels);
  }
}

namespace {

// Whether the path search cut its result to fit its buffer: a cut result
// is the start of a longer path it would have given, never one itself.
bool path_was_cut(int kind, const char *name, const char *full) {
  constexpr std::size_t kLimit = SEARCH_PATH_SIZE - 1;
  // A name that alone exceeds the buffer cannot have come through whole.
  if (std::strlen(name) > kLimit) return true;
  // A cut result fills the buffer to its last character, so a shorter one is complete.
  if (std::strlen(full) < kLimit) return false;
  // A full buffer may also be an exact fit. The uncut candidates are built again here, and only a
  // result equal to none of them counts as cut.
  const std::string expanded = CVfix_env(name);
  const char *d = cv_var_get(kind);
  std::string dir = d ? d : "";
  if (!dir.empty() && dir.back() != '/') dir += '/';
  for (const std::string &whole : {expanded, dir + expanded, dir + strip_fname(expanded.c_str())})
    if (whole == full) return false;
  return true;
}

}  // namespace

// Returns the search result, or an empty string for a name that did not fit; callers therefore
// test for empty, not for null. A negative kind or a null name passes through without the length
// test.
const char *SMOadd_path(int kind, const char *name) {
  const char *full = CVMadd_path(kind, name);
  if (kind < 0 || !name || !path_was_cut(kind, name, full)) return full;
  // A shortened name would open another file, or none: it is refused.
  std::fprintf(stderr, "\nFile or Directory Spec Too long: < %s > exceeds [%d] chars\n", name, SEARCH_PATH_SIZE);
  return "";
}

// Groups file types under fewer codes: 8, 9, 11 and 12 all give 7, and a type not listed gives 5.
int SMOcvt_ftype(int file_type) {
  switch (file_type) {
    case 1: case 35: case 36: case 46: return 20;
    case 8: case 9: case 11: case 12: return 7;
    case 10: return 3;
    case 25: case 29: case 30: return 19;
    default: return 5;
  }
}

// Accepts every operation. SMOchangeVal takes a zero from OBJValue as a refusal and restores the
// old value, so returning 1 lets each change stand.
int CVWindowUpdate(SmoObject *, int, int, SmoObject *) { return 1; }

void SMOregisterClasses() {
  // Each class's code binds its own operations; the run window's object has
  // only the empty value operation, and the System class none.
  static const struct {
    int id;
    void (*bind)(SmoClass *cls);
  } kRegister[] = {
      {SMO_CLASS_SELECT, SMOSelectRegister},
      {SMO_CLASS_CORE, SMOCoreRegister},
      {SMO_CLASS_UNKNOWN, SMOUnknownRegister},
      {SMO_CLASS_AUDIO, SMOAudioRegister},
      {SMO_CLASS_CDAUDIO, SMOAudioRegister},
      {SMO_CLASS_MOVIE, SMOMovieRegister},
      {SMO_CLASS_TRANSPARENT, SMOTransparentRegister},
      {SMO_CLASS_PICTBUTTON, SMOPictButtonRegister},
      {SMO_CLASS_BUTTON, SMOButtonRegister},
      {SMO_CLASS_ARROW, SMOArwRegister},
      {SMO_CLASS_TOGGLE, SMOTogRegister},
      {SMO_CLASS_RADIO, SMORadioRegister},
      {SMO_CLASS_GROUP, SMOGroupRegister},
      {SMO_CLASS_MOTIFTEXT, SMOMotifTextRegister},
      {SMO_CLASS_SCROLLEDTEXT, SMOScrolledMotifTextRegister},
      {SMO_CLASS_LIST, SMOListRegister},
      {SMO_CLASS_TIME, SMOTimeRegister},
      {SMO_CLASS_VARIABLE, SMOVariableRegister},
      {SMO_CLASS_KEYBOARD, SMOKeyboardRegister},
      {SMO_CLASS_MENU, SMOMenuRegister},
      {SMO_CLASS_MENUITEM, SMOMenuItemRegister},
      {SMO_CLASS_COMBO, SMOCmbRegister},
      {SMO_CLASS_GRAPHIC, SMOGraphicRegister},
      {SMO_CLASS_STATICGRAPHIC, SMOGraphicRegister},
      {SMO_CLASS_LIVETEXT, SMOLiveCVTextRegister},
      {SMO_CLASS_STATICTEXT, SMOStaticCVTextRegister},
  };
  // Classes the file did not supply are passed over: their id lies beyond the table or their slot
  // has no name. Two ids may share one binding function, as the two audio classes do.
  for (const auto &r : kRegister)
    if (r.id < SMOtotalReg && SMOreg[r.id].name) r.bind(&SMOreg[r.id]);
  if (SMO_CLASS_WINDOW < SMOtotalReg) SMOreg[SMO_CLASS_WINDOW].OBJValue = CVWindowUpdate;
}
