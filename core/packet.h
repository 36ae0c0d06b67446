// Icon packets: one icon of an authored flow, and its parameter slots.
#pragma once
#include <cstdint>
#include "core/handle.h"

// IcoPacket.flags
constexpr std::uint16_t ICO_F_NEW = 0x0002;
constexpr std::uint16_t ICO_F_LOOP = 0x0010;
constexpr std::uint16_t ICO_F_MARK = 0x0040;
constexpr std::uint16_t ICO_F_NOLAYOUT = 0x0100;
constexpr std::uint16_t ICO_F_HEAD = 0x0200;
constexpr std::uint16_t ICO_F_OFF = 0x2000;
// IcoPacket.rflags
constexpr std::uint16_t ICO_RF_OFF = 0x2000;

// IcoSlot.id
constexpr std::uint16_t SLOT_ID_MAXWORD = 16382;
constexpr std::uint16_t SLOT_ID_FREE = 0x3fff;
constexpr std::uint16_t SLOT_ID_VAR = 0x8000;
constexpr std::uint16_t SLOT_ID_KEEPTEXT = 0x4000;
// IcoSlot.attr
constexpr std::uint16_t SLOT_A_CLASS = 0x000f;
constexpr std::uint16_t SLOT_A_TYPE = 0x00f0;
constexpr std::uint16_t SLOT_A_CONVERT = 0x0100;
constexpr std::uint16_t SLOT_A_VARCOLOR = 0x0200;

struct IcoSlot {
  std::uint16_t id;
  std::uint16_t attr;
  // The slot's text (a string-pool block), or null for none. The expression
  // slot of a Variable icon holds a MathCode block: a 16-bit little-endian
  // length that counts itself, then the code.
  char *data;
};

struct IcoPacket {
  std::uint16_t flags;
  std::uint16_t rflags;
  std::uint16_t type;
  char *name;            // string-pool block, null for none
  IcoHandle prev;
  IcoHandle next;
  IcoHandle origin;      // branch origin; 2 on the head of a run-only application
  IcoHandle alt;
  IcoHandle child;
  std::uint32_t treepos;
  std::uint16_t nslots;
  IcoSlot *slot;         // nslots entries, in the same block right after the header
};

inline IcoPacket *ICOpacket(IcoHandle h) { return reinterpret_cast<IcoPacket *>(h); }
inline IcoHandle ICOhandle(IcoPacket *p) { return reinterpret_cast<IcoHandle>(p); }

// Icon types the core itself refers to.
enum : std::uint16_t {
  ICO_T_DISPLAY = 1,
  ICO_T_DATABASE = 4,
  ICO_T_SUBROUTINE = 7,
  ICO_T_INPUTX = 14,
  ICO_T_IF = 68,
  ICO_T_VARIABLE = 69,
  ICO_T_SUBAPP = 88,
};

IcoHandle ICOnew_packet(unsigned n);
void ICOput_name(IcoHandle icon, const char *text);
int ICOisact(IcoHandle h);

using IcoVisitor = int (*)(IcoHandle h, IcoPacket *p);
int ICOtraverse_links(IcoHandle h, IcoVisitor visitor);
int ICOdlc_all(IcoHandle h);
int ICOdlc_packet(IcoHandle h, IcoPacket *p);
int ICOcln_list(IcoHandle h);
int ICOunmark(IcoHandle h, IcoPacket *p);
int ICOlock_link_pools();
int ICOrelease_link_pools();

inline int marked(std::uint16_t flags) { return (flags & ICO_F_MARK) != 0; }
inline int unmarked(std::uint16_t flags) { return (flags & ICO_F_MARK) == 0; }
inline void mark(std::uint16_t &flags) { flags |= ICO_F_MARK; }
inline int isnil(CvHandle x) { return x == 0; }
inline int ispot(CvHandle x) { return (x & 1) ? 1 : 0; }

void cvt_lower_case(char *text);

// Editor-side services the presentation program keeps but never calls.
std::uint32_t IENassign_print_coords(IcoHandle h, unsigned column, unsigned row);
std::uint32_t IENassign_right(unsigned column, unsigned row, IcoHandle h, IcoHandle stop);
void IENassign_icon_coords(IcoHandle h, unsigned column, unsigned row);
IcoHandle find_icon_by_name(const char *name, int count, int hits);
void display_course(IcoHandle head);
