// Porting older QD files: slot encodings, old icon layouts and the slot ids
// of files older than 5.11.
#include "core/qdport.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/mem.h"
#include "core/packet.h"
#include "core/param.h"
#include "core/report.h"
#include "icons/shr_expr.h"
#include "lib/colorcell.h"
#include "lib/words.h"

QdPortServices qdPortServices = {
    LIB_GetVerbID, LIB_ColorStringToID, LIB_ObjEventStringToID, LIB_ObjPropertyStringToID,
    ScaleColorStr, CONcput_data, nullptr,
};

namespace {

// ---------------------------------------------------------------------------
// Data types of the slots of older files, by icon type and slot.

struct DataTypeRow {
  std::uint8_t type, slot, dtype;
};

constexpr DataTypeRow data_types[] = {
    {12, 1, QDT_COLOR},  {83, 1, QDT_COLOR},  {86, 0, QDT_COLOR},  {104, 0, QDT_COLOR}, {104, 1, QDT_COLOR},
    {112, 3, QDT_COLOR}, {120, 4, QDT_COLOR},
    {0, 0, QDT_PLAIN},   {1, 2, QDT_PLAIN},   {6, 2, QDT_PLAIN},   {12, 2, QDT_PLAIN},  {12, 3, QDT_PLAIN},
    {56, 1, QDT_PLAIN},  {56, 2, QDT_PLAIN},  {65, 4, QDT_PLAIN},  {73, 2, QDT_PLAIN},  {73, 3, QDT_PLAIN},
    {83, 2, QDT_PLAIN},  {83, 3, QDT_PLAIN},  {90, 1, QDT_PLAIN},  {97, 1, QDT_PLAIN},  {98, 0, QDT_PLAIN},
    {98, 1, QDT_PLAIN},  {99, 0, QDT_PLAIN},  {99, 1, QDT_PLAIN},  {100, 0, QDT_PLAIN}, {100, 1, QDT_PLAIN},
    {105, 0, QDT_PLAIN}, {105, 1, QDT_PLAIN}, {112, 0, QDT_PLAIN}, {120, 0, QDT_PLAIN}, {120, 1, QDT_PLAIN},
    {1, 1, QDT_FILENAME},  {4, 0, QDT_FILENAME},  {5, 0, QDT_FILENAME},  {6, 1, QDT_FILENAME},
    {7, 0, QDT_FILENAME},  {53, 0, QDT_FILENAME}, {54, 0, QDT_FILENAME}, {56, 0, QDT_FILENAME},
    {71, 0, QDT_FILENAME}, {88, 0, QDT_FILENAME}, {90, 0, QDT_FILENAME},
    {96, 0, QDT_FONT},   {107, 0, QDT_FONT},
    {71, 2, QDT_KEYS},
    {69, 1, QDT_MATH},
    {1, 0, QDT_CONVERT},
    {14, 1, QDT_KEYS_CONVERT},
};

// Slot 3 of the object-property icon (type 33) holds a value whose type
// follows from the property word in slot 2.
struct PropertyTypeRow {
  int first, last, dtype;
};

constexpr PropertyTypeRow property_types[] = {
    {4000, 4000, QDT_PLAIN}, {4003, 4003, QDT_PLAIN}, {4029, 4029, QDT_PLAIN}, {4089, 4089, QDT_PLAIN},
    {4130, 4132, QDT_PLAIN},
    {4007, 4008, QDT_COLOR}, {4010, 4015, QDT_COLOR}, {4031, 4031, QDT_COLOR}, {4174, 4174, QDT_COLOR},
    {4195, 4195, QDT_COLOR}, {4214, 4214, QDT_COLOR}, {4251, 4252, QDT_COLOR}, {4280, 4280, QDT_COLOR},
    {4068, 4068, QDT_FILENAME}, {4192, 4193, QDT_FILENAME}, {4281, 4281, QDT_FILENAME},
    {4350, 4350, QDT_FILENAME},
    {4070, 4070, QDT_FONT},
};

// Key names of older files, replaced in this order.
struct KeyName {
  const char *old_name, *new_name;
};

constexpr KeyName key_names[] = {
    {"UP_ARROW", "UP"},  {"DOWN_ARROW", "DOWN"}, {"LEFT_ARROW", "LEFT"}, {"RIGHT_ARROW", "RIGHT"},
    {"BACKSPACE", "BS"}, {"DELETE", "DEL"},      {"INSERT", "INS"},      {"PREVIOUS", "PRIOR"},
};

// Slots that held free text in files older than 5.11, by icon type: the
// slots in `mask` and every slot from `from` on (-1: none).
struct FreeTextRow {
  std::uint16_t type;
  std::uint32_t mask;
  int from;
};

constexpr std::uint32_t S(int s) { return 1u << s; }

constexpr FreeTextRow free_text_slots[] = {
    {1, S(1) | S(3), -1},     {6, S(1) | S(3), -1},
    {4, 0, 0},   {35, 0, 0},  {71, 0, 0},  {93, 0, 0},  {119, 0, 0}, {121, 0, 0}, {122, 0, 0},
    {123, 0, 0}, {124, 0, 0}, {126, 0, 0},
    {5, S(0), -1},  {31, S(0), -1}, {53, S(0), -1}, {54, S(0), -1}, {56, S(0), -1}, {88, S(0), -1},
    {90, S(0), -1}, {96, S(0), -1}, {97, S(0), -1}, {107, S(0), -1},
    {7, S(0) | S(1), -1},     {55, S(0) | S(1), -1},
    {12, 0, 2},
    {33, S(0) | S(1) | S(2), -1}, {34, S(0) | S(1) | S(2), -1},
    {68, S(0) | S(2), -1},
    {94, 0, 1},
    {95, S(1), 3},
    {108, S(0) | S(2), -1},
    {112, S(1), -1},
    {120, S(2) | S(3) | S(5) | S(6), -1},
    {125, S(2), -1},
};

bool is_free_text_slot(int type, int slot) {
  for (const FreeTextRow &r : free_text_slots) {
    if (r.type != type) continue;
    return (slot < 32 && (r.mask & S(slot))) || (r.from >= 0 && slot >= r.from);
  }
  return false;
}

// A real packet address; the small special values (none, end, the run-only
// mark 2) never are.
bool is_packet(IcoHandle h) { return h >= 0x10000; }

IcoSlot *slot_of(IcoHandle icon, int slot) {
  if (!is_packet(icon)) return nullptr;
  IcoPacket *p = ICOpacket(icon);
  if (slot < 0 || slot >= p->nslots) return nullptr;
  return &p->slot[slot];
}

int store_text(IcoHandle icon, int slot, const char *text, int *error) {
  if (qdPortServices.store_text) return qdPortServices.store_text(ICOpacket(icon), slot, text, 0);
  return put_dname(icon, slot, text, error);
}

int word_id(const char *text) {
  int (*const lookups[])(const char *) = {qdPortServices.verb_id, qdPortServices.color_id,
                                          qdPortServices.event_id, qdPortServices.property_id};
  for (auto lookup : lookups) {
    if (!lookup) continue;
    if (int id = lookup(text)) return id;
  }
  return 0;
}

// Older class 2 and 3 files stored 16-bit colour components.
void port_color(IcoHandle icon, int slot, int *error) {
  IcoSlot *s = slot_of(icon, slot);
  if (!s->data) return;
  if (s->data[0] == '@') {
    s->attr |= SLOT_A_VARCOLOR;
    return;
  }
  if (!qdPortServices.scale_color) return;
  const std::size_t len = std::strlen(s->data);
  // Rewriting a component can lengthen it ("-1" reads as 65535, giving
  // "255"), so the scaler works on a copy with room to spare.
  char buf[QD_MAX_SLOT_TEXT + 64];
  if (len > QD_MAX_SLOT_TEXT) return;
  std::memcpy(buf, s->data, len + 1);
  qdPortServices.scale_color(0, buf, sizeof buf);
  buf[sizeof buf - 1] = '\0';
  if (std::strcmp(buf, s->data) != 0) put_dname(icon, slot, buf, error);
}

void port_font(IcoHandle icon, int slot) {
  IcoSlot *s = slot_of(icon, slot);
  if (!s->data) return;
  if (s->data[0] == '@') {
    s->attr |= SLOT_A_VARCOLOR;
    return;
  }
  if (!qdPortServices.font_to_tagged) return;
  char *tagged = qdPortServices.font_to_tagged(s->data);
  if (tagged && *tagged) {
    int ignored = 0;
    store_text(icon, slot, tagged, &ignored);
  }
  std::free(tagged);
}

// Short key names replace the long ones of older files, one at a time. A
// store that fails leaves the slot with its text and porting goes on.
void port_keys(IcoHandle icon, int slot) {
  char buf[QD_MAX_SLOT_TEXT + 1];
  for (;;) {
    IcoSlot *s = slot_of(icon, slot);
    if (!s || !s->data) return;
    const std::size_t len = std::strlen(s->data);
    if (len > QD_MAX_SLOT_TEXT) return;
    const char *at = nullptr;
    const KeyName *k = nullptr;
    for (const KeyName &e : key_names)
      if ((at = std::strstr(s->data, e.old_name))) {
        k = &e;
        break;
      }
    if (!k) return;
    const std::size_t head = static_cast<std::size_t>(at - s->data);
    const std::size_t old_len = std::strlen(k->old_name), new_len = std::strlen(k->new_name);
    std::memcpy(buf, s->data, head);
    std::memcpy(buf + head, k->new_name, new_len);
    std::memcpy(buf + head + new_len, at + old_len, len - head - old_len + 1);
    int ignored = 0;
    store_text(icon, slot, buf, &ignored);
    // Every replacement shortens the text; a store that did not take would
    // otherwise repeat for ever.
    s = slot_of(icon, slot);
    if (s && s->data && std::strcmp(s->data, buf) != 0) return;
  }
}

// Compiled expressions of older files and other platforms: the walker
// visits every operand, and FixMath brings it to the current form in place.
void port_expression(IcoHandle icon, int slot, const QdReadContext *) {
  IcoSlot *s = slot_of(icon, slot);
  if (!s || !s->data) return;
  // The loader keeps a work buffer for the walker's by-product text; a fix-up
  // outside a load brings its own.
  static char spare[RUNMATH_SIZE];
  char *const saved = runMath.buffer;
  if (!saved) runMath.buffer = spare;
  SHR_MATHinfix(s->data, FixMath);
  runMath.buffer = saved;
}

}  // namespace

int QDDataType(IcoHandle icon, int slot) {
  if (!is_packet(icon)) return QDT_NONE;
  const IcoPacket *p = ICOpacket(icon);
  if (p->type == 33 && slot == 3) {
    const char *word = (p->nslots > 2 && p->slot[2].data) ? p->slot[2].data : "";
    const int property = qdPortServices.property_id ? qdPortServices.property_id(word) : 0;
    for (const PropertyTypeRow &r : property_types)
      if (property >= r.first && property <= r.last) return r.dtype;
    return QDT_NONE;
  }
  for (const DataTypeRow &r : data_types)
    if (r.type == p->type && r.slot == slot) return r.dtype;
  return QDT_NONE;
}

void qdPortFilename(int pclass, char *text) {
  if (pclass != 1 || !text) return;
  for (; *text; ++text) {
    if (*text == '\\') *text = '/';
    else *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
  }
}

int put_dname(IcoHandle icon, int slot, const char *text, int *error) {
  IcoSlot *s = slot_of(icon, slot);
  if (!s) return 0;
  char *copy = nullptr;
  if (text && *text) {
    const std::size_t len = std::strlen(text);
    const CvHandle block = MEMpalloc_string(len + 1);
    if (block == MEM_FAIL) {
      if (error) *error = 22016;
      return 0;
    }
    copy = reinterpret_cast<char *>(block);
    std::memcpy(copy, text, len + 1);
  }
  // The copy is made first: the new text may be part of the old one.
  if (s->data) MEMpfree_string(reinterpret_cast<CvHandle>(s->data));
  s->data = copy;
  return 1;
}

int TokenizeOld(IcoHandle icon, int slot, int *error) {
  if (error) *error = 0;
  IcoSlot *s = slot_of(icon, slot);
  if (!s) return 1;
  const int type = ICOpacket(icon)->type;
  const std::uint16_t old = s->id;
  const char *text = s->data ? s->data : "";
  std::uint16_t id = 0;
  if ((text[0] == '@' || (text[0] && text[1] == '@')) && !std::strchr(text, ',')) id = SLOT_ID_VAR;
  if (is_free_text_slot(type, slot)) id |= SLOT_ID_KEEPTEXT;
  if (type == ICO_T_IF && slot == 1) {
    // The comparison of an old If icon lived in bits of its slot id.
    s->id = (old & 0x4000) ? 294 : (old & 0x2000) ? 295 : (old & 0x1000) ? 296 : 293;
    return 1;
  }
  if (id == 0) {
    if (const int word = word_id(text)) {
      id = static_cast<std::uint16_t>(word);
      if (s->data) MEMpfree_string(reinterpret_cast<CvHandle>(s->data));
      s->data = nullptr;
    } else {
      // Old ids were 10-bit word numbers; 0 and 0x3ff meant none.
      const std::uint16_t low = old & 0x3ff;
      id = (low != 0 && low != 0x3ff) ? low : SLOT_ID_FREE;
    }
  }
  s->id = id;
  return 1;
}

int qdPortField(IcoHandle icon, int slot, const QdReadContext *context, int *error) {
  if (error) *error = 0;
  IcoSlot *s = slot_of(icon, slot);
  if (!s || !context) return 1;
  const int version = context->version, pclass = context->pclass;
  const int type = ICOpacket(icon)->type;
  if ((pclass == 2 || pclass == 3) && version == 601) return 1;
  // The expression slot holds a compiled block, not a text: no text rule
  // may touch it, whatever its attribute word claims.
  const bool expression = type == ICO_T_VARIABLE && slot == 1;
  if (version < 511 && !expression) TokenizeOld(icon, slot, error);

  int dtype;
  if (version < 601) {
    dtype = QDDataType(icon, slot);
    s->attr = static_cast<std::uint16_t>((pclass & 0xf) | (dtype << 4));
  } else {
    dtype = (s->attr & SLOT_A_TYPE) >> 4;
  }
  if (expression) {
    if (dtype == QDT_MATH && s->data) port_expression(icon, slot, context);
    return 1;
  }
  // Marked key names are a rule of the extended input icon alone.
  if (dtype == QDT_KEYS_CONVERT && type != ICO_T_INPUTX) dtype = QDT_NONE;

  switch (dtype) {
    case QDT_COLOR:
      if (version < 601 && (pclass == 2 || pclass == 3)) port_color(icon, slot, error);
      break;
    case QDT_FILENAME:
      if (type == ICO_T_DATABASE && slot == 0) s->attr |= SLOT_A_CONVERT;
      else qdPortFilename(pclass, s->data);
      break;
    case QDT_CONVERT:
      s->attr |= SLOT_A_CONVERT;
      break;
    case QDT_FONT:
      port_font(icon, slot);
      break;
    case QDT_MATH:
      break;
    case QDT_KEYS_CONVERT:
      s->attr |= SLOT_A_CONVERT;
      port_keys(icon, slot);
      break;
    case QDT_KEYS:
      port_keys(icon, slot);
      break;
    default:
      if (type == 104 && slot == 2 && !s->data) put_dname(icon, slot, "Default", error);
      break;
  }
  return 1;
}

IcoHandle ResizeIcon(IcoHandle icon) {
  if (!is_packet(icon)) return ICO_NONE;
  IcoPacket *old = ICOpacket(icon);
  unsigned slots;
  std::uint16_t type = old->type;
  // Icons whose later versions gained slots, and the old font icon that
  // became the font setting of type 96.
  if (old->type == 90 && old->nslots == 3) slots = 4;
  else if (old->type == 120 && old->nslots == 6) slots = 7;
  else if (old->type == 107) slots = 1, type = 96;
  else return ICO_NONE;

  const IcoHandle h = ICOnew_packet(slots);
  if (h == ICO_NONE) {
    CVbeep(0, "Can't Make Dup Packet");
    return ICO_NONE;
  }
  IcoPacket *p = ICOpacket(h);
  p->flags = old->flags;
  p->rflags = old->rflags;
  p->type = type;
  p->name = old->name;
  p->prev = old->prev;
  p->next = old->next;
  p->origin = old->origin;
  p->alt = old->alt;
  p->child = old->child;
  p->treepos = old->treepos;
  for (unsigned s = 0; s < old->nslots; ++s) {
    if (s < slots) p->slot[s] = old->slot[s];
    else if (old->slot[s].data) MEMpfree_string(reinterpret_cast<CvHandle>(old->slot[s].data));
  }
  if (old->type == 90) p->slot[3].id = (p->name && std::strcmp(p->name, "EXEC") == 0) ? 187 : 264;

  if (is_packet(p->prev)) {
    IcoPacket *q = ICOpacket(p->prev);
    if (q->next == icon) q->next = h;
    if (q->child == icon) q->child = h;
  }
  if (is_packet(p->origin)) {
    IcoPacket *q = ICOpacket(p->origin);
    if (q->alt == icon) q->alt = h;
    if (q->child == icon) q->child = h;
  }
  // The name and the kept texts now belong to the new packet.
  MEMpfree_packet(icon);
  return h;
}

void FixMath(int opcode) {
  unsigned char *const at = shr_walk.pos;
  switch (opcode) {
    case SHR_TRUE:
    case SHR_FALSE:
      if (SHR_walk_room(1)) shr_walk.pos += 1;
      return;
    case SHR_STR8:
    case SHR_VAR:
      if (SHR_walk_room(2) && SHR_walk_room(2 + at[1])) shr_walk.pos += 2 + at[1];
      return;
    case SHR_FIELD:
      if (SHR_walk_room(6)) shr_walk.pos += 6;
      return;
    case SHR_STR:
      if (SHR_walk_room(3) && SHR_walk_room(3 + (at[1] | at[2] << 8))) shr_walk.pos += 3 + (at[1] | at[2] << 8);
      return;
    case SHR_NUM:
      if (!SHR_walk_room(9)) return;
      // Platforms outside the little-endian list stored their reals the
      // other way round.
      if (bRevReals) std::reverse(at + 1, at + 9);
      shr_walk.pos += 9;
      return;
    case SHR_STR32: {
      if (!SHR_walk_room(5)) return;
      auto length = [at] {
        return std::uint32_t{at[1]} | std::uint32_t{at[2]} << 8 | std::uint32_t{at[3]} << 16 |
               std::uint32_t{at[4]} << 24;
      };
      // No expression holds a text of 64 KiB: a larger length was written
      // big-endian.
      if (length() > 0xffff) std::reverse(at + 1, at + 5);
      const std::uint32_t n = length();
      if (n > 0xffff || !SHR_walk_room(static_cast<int>(5 + n))) {
        shr_walk.failed = 1;
        return;
      }
      // Opcode 6 with a 16-bit length: the two upper length bytes go and the
      // rest of the block moves down over them.
      at[0] = SHR_STR;
      std::memmove(at + 3, at + 5, static_cast<std::size_t>(shr_walk.end - (at + 5)));
      shr_walk.end -= 2;
      const int total = (shr_walk.block[0] | shr_walk.block[1] << 8) - 2;
      shr_walk.block[0] = static_cast<unsigned char>(total & 0xff);
      shr_walk.block[1] = static_cast<unsigned char>(total >> 8);
      *shr_walk.end = 0;
      shr_walk.pos = at + 3 + n;
      return;
    }
    default: {
      // A function: its argument count, then each argument.
      if (!SHR_walk_room(2)) return;
      const int count = at[1];
      shr_walk.pos += 2;
      for (int i = 0; i < count && !shr_walk.failed; ++i) SHR_get_infix(SHR_EMPTY);
      return;
    }
  }
}
