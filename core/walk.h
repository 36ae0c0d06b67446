// The run engine: one run of a course, the icon walk and its state stack.
#pragma once
#include <ctime>
#include "core/packet.h"

// Exit requests of `meta_v`, set by icons and resolved by the walk.
constexpr int META_STOP = 0x01;
constexpr int META_LOOPS = 0x02;
constexpr int META_GROUP = 0x04;
constexpr int META_SUBR = 0x08;
constexpr int META_SUBAPP = 0x10;

// Level codes of the state stack.
constexpr int LEVEL_GROUP = -1;
constexpr int LEVEL_SUBR = 7;
constexpr int LEVEL_IF = 68;
constexpr int LEVEL_SUBAPP = 88;

constexpr int META_STACK_SIZE = 100;

struct MetaState {
  IcoHandle loop_group;
  IcoHandle icon;
  IcoHandle opener;
  IcoPacket *packet;
  int code;
};

extern int meta_v;
extern int exit_loop_count;
extern int exiting_help;
extern int exiting_objapp;
extern int first_iteration;
extern volatile int USER_ESCAPE;
extern IcoHandle head_ptr;
extern IcoHandle help_ptr;
extern MetaState meta_p_stack[META_STACK_SIZE];
extern int stack_index;
// Walk cells.
extern IcoHandle cur_loop_group;
extern IcoHandle cur_icon;
extern IcoPacket *cur_packet;
extern int current_icon;   // 14 while an extended input icon is dispatched, else -1
extern std::time_t meta_start_time;
extern int in_course;
extern char *hRUN_buff;    // the Variable and database icons' work buffer
constexpr int RUN_BUFF_SIZE = 6300;

int XXR_LoadRunCourse(const char *file);
int RUNcall_meta(IcoHandle head);
IcoHandle RUNmeta_p(IcoHandle start);
int RUNpush_state(IcoHandle icon, int code);
int RUNpop_state(IcoHandle *icon, int *code);
IcoPacket *RUNget_top_subr();
// A packet the run made itself (an object application's sub-application
// icon) rather than one of the loaded flow: the walk frees it when the level
// it opened ends, however that level ends.
void RUNown_packet(IcoHandle h);
bool RUNowns_packet(IcoHandle h);
