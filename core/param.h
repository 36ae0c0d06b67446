// Icon parameter access: how handlers read (and the loader stores) the
// values of an icon's parameter slots.
#pragma once
#include "core/packet.h"

// Static buffer of converted values; a converted text is valid until the
// next converted read.
constexpr int CONVERT_BUFFER_SIZE = 256;

int _RUNget_id(IcoPacket *icon, int slot);
const char *_RUNget_data(IcoPacket *icon, int slot);
char *RUNget_icondata(IcoPacket *icon, int slot, char *buffer, int length);
int RUNMapID(IcoPacket *icon, int slot, int id);
short RUNOffsetBaseline(IcoPacket *icon, int slot, short y);
// Slot reads for handlers. They accept icons with fewer slots than the
// handler reads (a hand-made or damaged file): a missing slot reads as an
// empty free text.
//   RUNslot_text    the value (_RUNget_data: @variables resolved)
//   RUNslot_stored  the text as stored (a variable's name stays a name)
//   RUNslot_verb    the word id (_RUNget_id above 16382, then RUNMapID)
const char *RUNslot_text(IcoPacket *icon, int slot);
const char *RUNslot_stored(IcoPacket *icon, int slot);
int RUNslot_verb(IcoPacket *icon, int slot);

int CONcput_data(IcoPacket *icon, int slot, const char *text, int choice = 0);
void CONcget_data(IcoPacket *icon, int slot, char *buffer, int size = 256);

// Editor dialog rows (kept for the editor; the presentation program never
// calls them).
struct WinDatRow {
  int choice;
  char label[40];
  char *text;
  int value;
};
constexpr int WIN_DAT_ROWS = 32;
extern WinDatRow win_dat[WIN_DAT_ROWS];
extern char content_name[40];
void CONset_win_dat_buff(int first, int count);
void CONset_win_dat_name(IcoPacket *icon, int count);
void CONset_win_dat_choice(int row, int choice, int value);
void CONget_win_dat(IcoPacket *icon, int count);
