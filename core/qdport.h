// Porting older QD files: while the loader reads the icon section it brings
// every slot and every icon of an older version or another platform to the
// current encoding, in place.
//
// Platform classes (from the file header): 1 "IB"; 2 "WS", "LB" and QUILVAR
// 2.00; 3 every other platform. Older files take the class as the source
// class of their slots.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/handle.h"
#include "core/packet.h"
#include "core/restore.h"

// Data types of a slot (bits 4-7 of its attribute word).
enum : int {
  QDT_NONE = 0,
  QDT_COLOR = 1,       // "r,g,b"; older class 2 and 3 files stored 16-bit components
  QDT_PLAIN = 2,
  QDT_FILENAME = 3,
  QDT_FONT = 4,
  QDT_KEYS = 5,
  QDT_MATH = 6,        // compiled expression
  QDT_CONVERT = 7,     // text converted when it is read
  QDT_KEYS_CONVERT = 15,
};

int QDDataType(IcoHandle icon, int slot);
int qdPortField(IcoHandle icon, int slot, const QdReadContext *context, int *error);
int TokenizeOld(IcoHandle icon, int slot, int *error);
void qdPortFilename(int pclass, char *text);
IcoHandle ResizeIcon(IcoHandle icon);
int put_dname(IcoHandle icon, int slot, const char *text, int *error);

// The per-operand step of the expression fix-up, run by the expression
// engine's walker (SHR_MATHinfix) over the block of a Variable icon: reals
// of files whose reals are reversed are turned round, and the old string
// form (opcode 5, a 32-bit length) becomes opcode 6 with a 16-bit length,
// the block shortened by two bytes.
void FixMath(int opcode);

// Services of other modules that porting calls, through one table so that
// tests can stand in for them. The table starts with the real ones:
//   verb_id, color_id, event_id, property_id  the word tables (lib/words.h)
//   scale_color     ScaleColorStr (lib/colorcell.h)
//   store_text      CONcput_data (core/param.h)
//   font_to_tagged  InternalFontToTagged, a malloc'd text or null; empty
//                   until the font module has it, and fonts then keep their
//                   internal form
// An empty entry means: no word is known, colours keep their components, a
// text is stored as the slot's data.
struct QdPortServices {
  int (*verb_id)(const char *word);
  int (*color_id)(const char *word);
  int (*event_id)(const char *word);
  int (*property_id)(const char *word);
  void (*scale_color)(int direction, char *text, std::size_t size);
  int (*store_text)(IcoPacket *icon, int slot, const char *text, int choice);
  char *(*font_to_tagged)(const char *internal);
};
extern QdPortServices qdPortServices;
