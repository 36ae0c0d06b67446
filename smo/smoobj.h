// The SmartObject vocabulary: the class and property registry read from
// "smo.dat", and the object records that hold one value per class property.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <cstdint>

struct CliNodeInfo;
struct SmoObject;
struct SmoClass;

// ---- Registry -----------------------------------------------------------

// One property record of the file; propINFO holds them in file order and a
// property is referred to by its index there.
struct SmoPropInfo {
  std::int16_t tag;
  std::uint16_t type;          // 1 boolean, 9 file name, 10 value word, ...
  std::uint16_t kind;          // 1: a toolkit resource named by `resource`
  std::uint16_t *values;       // value-word ids, sorted by their texts; null when none
  std::uint16_t value_count;
  char *resource;              // kind 1 only
  char name[64];               // the tag's message text
  XmString name_cs;
  XmString *value_labels;      // one per value word, null when none
};

// One property of a class, in the class's order.
struct SmoPropDesc {
  std::int32_t prop;           // index into propINFO
  char *def;                   // every unset object value points at this text
  std::uint32_t flags;         // bit 0 listed in the selector, bit 2 not portable
  std::uint16_t value_count;   // the class's own subset of value words
  std::uint16_t *values;
  XmString *value_labels;
};

using SmoOBJMenuProc = int (*)(SmoObject *obj, int choice, void *data);
using SmoOBJValueProc = int (*)(SmoObject *obj, int code, int index, SmoObject *other);
using SmoPropGetProc = char *(*)(SmoObject *obj, int index, int flag);
using SmoCreateProc = Window (*)(Widget parent, SmoObject *obj);
using SmoStateChangeProc = int (*)(SmoObject *obj, int code);
using SmoGetStateProc = int (*)(SmoObject *obj, int code);
using SmoValidatePropProc = int (*)(SmoObject *obj, int index, char *text);

constexpr int SMO_LABEL_SIZE = 50;
constexpr int SMO_MENU_MAX = 10;

struct SmoClass {
  std::int16_t id;
  std::uint8_t hide;           // hidden from the editor's tools in compatibility mode
  char *name;                  // stored name; page files rely on its exact case
  std::int16_t prop_count;
  SmoPropDesc **props;         // null when the class has no properties
  std::uint8_t *prop_flags;
  XmString *menu_labels;       // editing mode only
  std::int16_t menu_count;
  std::uint8_t *menu_flags;
  char tools_label[SMO_LABEL_SIZE];
  char group_label[SMO_LABEL_SIZE];
  SmoOBJMenuProc OBJMenu;
  SmoOBJValueProc OBJValue;
  SmoPropGetProc PropGet;
  SmoCreateProc Create;
  SmoStateChangeProc StateChange;
  SmoGetStateProc GetState;
  SmoValidatePropProc ValidateProp;
};

extern SmoClass *SMOreg;
extern int SMOtotalReg;
extern SmoPropInfo **propINFO;
extern int SMOtotalProps;

// Class ids of the registry.
enum SmoClassId {
  SMO_CLASS_SELECT = 0, SMO_CLASS_CORE = 1, SMO_CLASS_GRAPHIC = 2, SMO_CLASS_BUTTON = 3, SMO_CLASS_ARROW = 4,
  SMO_CLASS_TOGGLE = 5, SMO_CLASS_RADIO = 6, SMO_CLASS_GROUP = 7, SMO_CLASS_MOTIFTEXT = 8,
  SMO_CLASS_SCROLLEDTEXT = 9, SMO_CLASS_LIST = 10, SMO_CLASS_TIME = 11, SMO_CLASS_TRANSPARENT = 12,
  SMO_CLASS_STATICGRAPHIC = 13, SMO_CLASS_LIVETEXT = 14, SMO_CLASS_WINDOW = 15, SMO_CLASS_STATICTEXT = 16,
  SMO_CLASS_MOVIE = 17, SMO_CLASS_MENU = 18, SMO_CLASS_MENUITEM = 19, SMO_CLASS_UNKNOWN = 20,
  SMO_CLASS_AUDIO = 21, SMO_CLASS_CDAUDIO = 22, SMO_CLASS_KEYBOARD = 23, SMO_CLASS_SYSTEM = 24,
  SMO_CLASS_PICTBUTTON = 25, SMO_CLASS_VARIABLE = 26, SMO_CLASS_COMBO = 27,
};

// Reads "smo.dat" from the system directory (opening "smo.uid" first) and
// builds the registry: 1, or 0 after a report, with the registry empty.
int SMOgetObjProps();
// The same from a named file, without the UID file (its class labels then
// read "Undefined").
int SMOloadRegistry(const char *path);
// The same from bytes in memory. `report` names the file in reports.
int SMOloadRegistryBytes(const unsigned char *data, std::size_t size, const char *report);
// Frees the registry (the program keeps it for its life; tests reload).
void SMOfreeRegistry();
// Where the registry takes the texts of message ids (tags, value words):
// the message hierarchy unless a source is installed (null restores it).
using SmoTextSource = int (*)(int id, char *buffer, int size);
void SMOsetTextSource(SmoTextSource source);
int SMOmsgText(int id, char *buffer, int size);

void SMOregisterClasses();
void SMOsetResourceNames();
void SMOsortEnumLabels();
// The full path of a file name for a path kind; an empty text, after the
// path search's "too long" notice, when the path does not fit its 1,023
// characters.
const char *SMOadd_path(int kind, const char *name);
// The path kind of a file type code.
int SMOcvt_ftype(int file_type);

// ---- Object records ----------------------------------------------------

struct SmoKeptProp {
  SmoKeptProp *next;
  std::int16_t tag;
  std::int16_t type;
  std::uint32_t size;
  void *data;
  unsigned char fixed[8];
};

struct SmoKeptList {
  SmoKeptProp *first, *last;
  std::uint16_t shares;
};

// The stored class name and code of an object of a class the registry does
// not know, written back unchanged. The name is the record's own (heap)
// copy, whatever its length.
struct SmoUnknownClass {
  char *name;
  std::int32_t code;
};

struct SmoPropValue {
  std::int32_t file_type;      // -1 none
  std::int32_t word2;
  Pixmap pixmap;               // 2: no pixmap
  char *text2;
  char *text;                  // the class default pointer until set
  std::uint32_t size;
  void *data;
  std::int32_t class_word;
};

// Pixmap value of "no pixmap".
constexpr Pixmap SMO_NO_PIXMAP = 2;

// Flags word bits.
constexpr std::uint32_t SMO_F_SHOWN = 0x4;
constexpr std::uint32_t SMO_F_MARKED = 0x8;
constexpr std::uint32_t SMO_F_REFRESHING = 0x10;
constexpr std::uint32_t SMO_F_DEFERRED = 0x20;
constexpr std::uint32_t SMO_F_CAPTURED = 0x40;
constexpr std::uint32_t SMO_F_FIRST_CAPTURE = 0x80;
constexpr std::uint32_t SMO_F_LIVE = 0x100;

struct SmoObject {
  std::int32_t kind;           // 15 for a run window's object
  Window window;               // 0 none; -1 a copy never shown
  Widget parent;
  Window handles[8];
  Widget widgets[6];
  std::int32_t win_index;
  std::int32_t x, y;
  std::int32_t x2, y2;
  std::int32_t width, height;
  std::int32_t old_words[8];
  SmoClass *cls;
  void *class_data;
  Pixmap pixmap;
  Pixmap mask;
  std::uint32_t flags;
  std::uint8_t transparent;
  SmoUnknownClass *unknown;
  SmoKeptList *kept;
  CliNodeInfo *node;
  SmoPropValue **values;
  // The place and size a page file stored (virtual units: x, y, width,
  // height), written back as they were while the object still stands where
  // they put it; `stored_set` is 0 for an object no page file gave.
  std::int16_t stored[4];
  std::uint8_t stored_set;
};

// A copy's window before it is shown.
constexpr Window SMO_NO_WINDOW_YET = static_cast<Window>(-1);

// The object arrays the object part works on.
extern SmoObject **SMOobj;
extern int SMOtotalObjs;
extern SmoObject *SMOcore;
extern int SMOselect;

SmoObject *NewObjectRecord(SmoClass *cls);
SmoObject **SMOCreateNewObject(Display *display, SmoObject **objects, SmoClass *cls, int *count);
void SMOBackground(Display *display);
SmoObject *SMOcopyObject(SmoObject *obj);
int SMOremoveObjData(SmoObject *obj);
SmoObject **SMODeleteObject(SmoObject **objects, SmoObject *obj, int *count);
SmoObject **SMODeleteAllObjects(SmoObject **objects, int *count);
// Frees a record that is in no list (its data freed before).
void SMOfreeRecord(SmoObject *obj);
// The window is one a class made: not 0 or -1, at least 100, and not the
// record's own address.
bool SMOusableWindow(const SmoObject *obj);
// The allocator of copies (tests make it fail); null restores malloc.
void SMOsetCopyAllocator(void *(*alloc)(std::size_t));

// Descriptor, property record and default text of the property at index.
inline SmoPropDesc *SMOdesc(const SmoObject *obj, int index) { return obj->cls->props[index]; }
inline SmoPropInfo *SMOinfo(const SmoObject *obj, int index) { return propINFO[obj->cls->props[index]->prop]; }
// The X display an object lives on (the object part's display when the
// object has no display record).
Display *SMOobjDisplay(const SmoObject *obj);
