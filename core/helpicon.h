// Help during a run: whether the input that ended a wait asks for help.
#pragma once
#include <cstdint>

#include "core/handle.h"
#include "core/packet.h"

int BRVneeds_help();
// The help icon (type 71): arms the help course of its slot 0 on the key or
// area of its slot 2; an empty slot 2 disarms help.
IcoHandle RUNhelp_proc(CvHandle h, IcoPacket *icon);

// What arms the help flow (help_ptr, core/walk.h): the trigger, the key or
// the area it must happen in, and the variable that receives the key's name
// or the pointer position. Set by the help icon.
enum : int {
  HELP_KEY = 1,
  HELP_LEFT_PRESS = 3,
  HELP_RIGHT_PRESS = 4,
  HELP_ANY_BUTTON = 5,
  HELP_LEFT_RELEASE = 99990,
  HELP_MIDDLE_PRESS = 99991,
  HELP_MIDDLE_RELEASE = 99993,
  HELP_RIGHT_RELEASE = 99994,
};
struct HelpData {
  std::uint32_t keysym;      // key code as the input icons name keys
  std::uint32_t modifiers;   // 1 Shift, 4 Control, 8 Alt
  std::int16_t x, y, width, height;
};
extern int help_type;
extern HelpData help_data;
extern VarHandle help_var;
// The file the armed help course came from.
constexpr int HELP_FNAME_SIZE = 1024;
extern char HELPfname[HELP_FNAME_SIZE];
