// Icon parameter access.
#include "core/param.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/mem.h"
#include "core/qdport.h"
#include "core/report.h"
#include "core/var.h"
#include "lib/cvstr.h"
#include "lib/colorcell.h"
#include "lib/i18n.h"
#include "lib/words.h"
#include "icons/runwin.h"

// Shared by all converted results of _RUNget_data: the next conversion overwrites the last, so a
// caller needing two values must copy the first.
static char convert_buffer[CONVERT_BUFFER_SIZE];

namespace {

int source_class(const IcoSlot &s) { return s.attr & SLOT_A_CLASS; }
// An attr of 0x0132 holds type 3 and class 2, with the convert bit set.
int data_type(const IcoSlot &s) { return (s.attr & SLOT_A_TYPE) >> 4; }

// Converts a value written on another platform, in place in a buffer of
// `size` bytes. Returns true when a conversion rule applied (the copy then
// stands for the value).
bool convert_value(IcoPacket *icon, int slot, char *text, std::size_t size) {
  const IcoSlot &s = icon->slot[slot];
  int cls = source_class(s);
  int type = data_type(s);
  // Class 0 means that no rule applies, whatever the type.
  if (cls == 0) return false;
  if (type == 1 && cls == 3) {
    ScaleColorStr(0, text, size);
    return true;
  }
  if (type == 1 || type == 3) {
    // Only the file name in slot 0 of a Database icon is rewritten, with classes other than 2 and
    // 3 passed as 1. Other values of these types still answer true, unchanged.
    if (icon->type == ICO_T_DATABASE && slot == 0) qdPortFilename(cls == 2 || cls == 3 ? cls : 1, text);
    return true;
  }
  return false;
}

// The variable a slot names, created when it does not exist yet.
VarHandle slot_variable(const IcoSlot &s) {
  // A slot without text names no variable. Longer names are cut to 254 characters, and the local
  // copy keeps the slot's own text out of VARins_var's hands.
  if (!s.data) return VAR_NONE;
  char name[256];
  std::snprintf(name, sizeof name - 1, "%s", s.data);
  return VARins_var(&VAR_TABLE, name);
}

}  // namespace

// A plain slot answers its id as stored, flag bits included. A variable slot looks up the
// variable's current value, and an unknown word gives SLOT_ID_FREE. The slot must exist;
// RUNslot_verb checks that first.
int _RUNget_id(IcoPacket *icon, int slot) {
  const IcoSlot &s = icon->slot[slot];
  if (!(s.id & SLOT_ID_VAR)) return s.id;
  VarHandle v = slot_variable(s);
  if (v == VAR_NONE) return SLOT_ID_FREE;
  int id = LIB_GetVerbID(VARget_vvalue(v));
  return id ? id : SLOT_ID_FREE;
}

// The result may point into the slot, a variable or convert_buffer, so the caller must neither
// free it nor keep it past a change to its source.
const char *_RUNget_data(IcoPacket *icon, int slot) {
  const IcoSlot &s = icon->slot[slot];
  const char *text;
  if (s.id & SLOT_ID_VAR) {
    VarHandle v = slot_variable(s);
    text = (v == VAR_NONE) ? "" : VARget_vvalue(v);
  } else {
    text = s.data ? s.data : "";
  }
  if (!(s.attr & SLOT_A_CONVERT)) return text;
  // Conversion works on a copy, so the stored text stays as authored and can be converted again on
  // the next read.
  std::snprintf(convert_buffer, sizeof convert_buffer, "%s", text);
  return convert_value(icon, slot, convert_buffer, sizeof convert_buffer) ? convert_buffer : text;
}

char *RUNget_icondata(IcoPacket *icon, int slot, char *buffer, int length) {
  if (!buffer || length <= 0) return buffer;
  buffer[0] = '\0';
  const IcoSlot &s = icon->slot[slot];
  int id = s.id;
  // Ids up to 16382 are words to load by number. The free id 16383 and ids with a flag bit lie
  // above and mean that the slot's text counts.
  if (id > SLOT_ID_MAXWORD) {
    // Already converted: a conversion made twice is not always the same
    // (colours would be scaled down twice).
    std::snprintf(buffer, static_cast<std::size_t>(length), "%s", _RUNget_data(icon, slot));
    return buffer;
  }
  LoadString(nullptr, RUNMapID(icon, slot, id), buffer, length);
  buffer[length - 1] = '\0';
  if (s.attr & SLOT_A_CONVERT) convert_value(icon, slot, buffer, static_cast<std::size_t>(length));
  return buffer;
}

// Changes only id 107 of a Display icon whose slot is marked for conversion and is not of class 2
// or 3. The verb then comes from the extension of the file in slot 1: no extension keeps 107, an
// unknown one gives 352.
int RUNMapID(IcoPacket *icon, int slot, int id) {
  const IcoSlot &s = icon->slot[slot];
  int cls = source_class(s);
  if (icon->type != ICO_T_DISPLAY || id != 107 || !(s.attr & SLOT_A_CONVERT) || cls == 2 || cls == 3) return id;
  if (icon->nslots < 2) return id;
  const char *file = icon->slot[1].data ? icon->slot[1].data : "";
  const char *ext = find_ext(file);
  if (!ext) return 107;
  int verb = LIB_GetVerbID(ext + 1);
  return verb ? verb : 352;
}

// Classes 2 and 3 keep y; others move down by the font's full height. With ascent 12 and descent
// 3, y 100 becomes 115. Without a font y is returned as it was.
short RUNOffsetBaseline(IcoPacket *icon, int slot, short y) {
  int cls = source_class(icon->slot[slot]);
  if (cls == 2 || cls == 3) return y;
  XFontStruct *fs = RUNcurrent_font_struct();
  if (!fs) {
    CVbeep(0, "cv__get_font_struct failed in OffsetBaseline");
    return y;
  }
  return static_cast<short>(y + fs->max_bounds.ascent + fs->max_bounds.descent);
}

const char *RUNslot_text(IcoPacket *p, int k) { return k < p->nslots ? _RUNget_data(p, k) : ""; }

// Gives the raw text, without variable lookup or conversion: for a variable slot that is the
// variable's name, which the input icon needs for its target. Missing slots and slots holding only
// an id give an empty string.
const char *RUNslot_stored(IcoPacket *p, int k) {
  return (k < p->nslots && p->slot[k].data) ? p->slot[k].data : "";
}

// A missing slot counts as SLOT_ID_FREE, so packets with few slots can be asked for any later one.
int RUNslot_verb(IcoPacket *p, int k) {
  if (k >= p->nslots) return SLOT_ID_FREE;
  int id = p->slot[k].id;
  if (id > SLOT_ID_MAXWORD) id = _RUNget_id(p, k);
  return RUNMapID(p, k, id);
}

// Stores text as a variable name, as the id of a known word or as plain text, tried in that order.
// Answers 0 only when memory runs out. The text may be the slot's own data, since the copy is made
// before the old block is freed.
int CONcput_data(IcoPacket *icon, int slot, const char *text, int) {
  IcoSlot &s = icon->slot[slot];
  std::uint16_t old_id = s.id;
  // Drops the old word and the variable flag but keeps the keep-text flag, which gives 0x7fff when
  // it was set.
  s.id = static_cast<std::uint16_t>(SLOT_ID_FREE | (s.id & SLOT_ID_KEEPTEXT));
  if ((s.attr & SLOT_A_TYPE) == 0)
    s.attr = static_cast<std::uint16_t>(s.attr | ((QDDataType(ICOhandle(icon), slot) & 0xf) << 4));
  if (!text || !*text) {
    if (s.data) MEMpfree_string(reinterpret_cast<CvHandle>(s.data));
    s.data = nullptr;
    return 1;
  }
  bool changed = false;
  bool store_text = true;
  // "@total" and "x@total" name variables, "@a,b" does not. Reading text[1] is in bounds because
  // the text is not empty here.
  if ((text[0] == '@' || text[1] == '@') && !std::strchr(text, ',')) {
    s.id |= SLOT_ID_VAR;
  } else if (!(s.id & SLOT_ID_KEEPTEXT)) {
    // The first table that knows the word wins, and the slot then holds just the id, without text.
    // Slots with the keep-text flag never get here.
    int id = LIB_GetVerbID(text);
    if (!id) id = LIB_ColorStringToID(text);
    if (!id) id = LIB_ObjEventStringToID(text);
    if (!id) id = LIB_ObjPropertyStringToID(text);
    if (id) {
      s.id = static_cast<std::uint16_t>(id);
      if (s.data) MEMpfree_string(reinterpret_cast<CvHandle>(s.data));
      s.data = nullptr;
      changed = (s.id != old_id);
      store_text = false;
    }
  }
  if (store_text) {
    std::size_t len = std::strlen(text);
    CvHandle copy = MEMpalloc_string(len + 1);
    if (copy == MEM_FAIL) {
      CVbeep(22016, nullptr);
      return 0;
    }
    std::memcpy(reinterpret_cast<char *>(copy), text, len + 1);
    // Compared while the old text still exists; it is freed on the next line.
    changed = std::strcmp(s.data ? s.data : "", text) != 0;
    if (s.data) MEMpfree_string(reinterpret_cast<CvHandle>(s.data));
    s.data = reinterpret_cast<char *>(copy);
  }
  if (changed) {
    // A new value becomes class 2 and loses the variable-colour flag, so rules for the old source
    // class no longer touch it: 0x0313 becomes 0x0112. Storing the same value again leaves attr
    // alone.
    s.attr = static_cast<std::uint16_t>((s.attr & ~(SLOT_A_VARCOLOR | SLOT_A_CLASS)) | 2);
  }
  return 1;
}

// A slot that holds a known word by id gives the word back; others give the text that _RUNget_data
// finds. Longer results are cut to fit size.
void CONcget_data(IcoPacket *icon, int slot, char *buffer, int size) {
  if (!buffer || size <= 0) return;
  const IcoSlot &s = icon->slot[slot];
  if ((s.id & (SLOT_ID_VAR | SLOT_ID_KEEPTEXT)) || s.id == SLOT_ID_FREE || s.id > SLOT_ID_MAXWORD) {
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", _RUNget_data(icon, slot));
  } else {
    char word[64];
    LIB_IDToString(s.id, word);
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", word);
  }
}

// --- Editor dialog rows ------------------------------------------------------

WinDatRow win_dat[WIN_DAT_ROWS];
char content_name[40];

void CONset_win_dat_buff(int first, int count) {
  // With first 7 the rows take the strings 715, 730, 745 and so on.
  for (int i = 0; i < count && i < WIN_DAT_ROWS; ++i)
    LoadString(hierarchy, first * 100 + 15 * (i + 1), win_dat[i].label, sizeof win_dat[i].label);
}

void CONset_win_dat_name(IcoPacket *icon, int count) {
  std::snprintf(content_name, sizeof content_name, "%s", icon->name ? icon->name : "");
  for (int i = 0; i < count && i < WIN_DAT_ROWS && i < icon->nslots; ++i) {
    char text[256];
    CONcget_data(icon, i, text, sizeof text);
    char *copy = strdup(text);
    if (!copy) {
      CVbeep(22016, nullptr);
      win_dat[i].text = nullptr;
      return;
    }
    // Each row owns its text, which must come from malloc. The old one is freed only once the new
    // copy exists; a null from a row not yet filled is harmless to free.
    std::free(win_dat[i].text);
    win_dat[i].text = copy;
  }
}

void CONset_win_dat_choice(int row, int choice, int value) {
  if (row < 0 || row >= WIN_DAT_ROWS) return;
  win_dat[row].choice = choice;
  win_dat[row].value = value;
}

// Writes the dialog back into the icon. A row without text clears its slot, so the rows must have
// been filled by CONset_win_dat_name for the same icon first.
void CONget_win_dat(IcoPacket *icon, int count) {
  ICOput_name(ICOhandle(icon), content_name);
  for (int i = 0; i < count && i < WIN_DAT_ROWS && i < icon->nslots; ++i)
    CONcput_data(icon, i, win_dat[i].text ? win_dat[i].text : "");
}
