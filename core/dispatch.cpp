// The icon dispatch table and the dispatcher.
#include "core/dispatch.h"

#include <array>

#include "core/globals.h"
#include "core/helpicon.h"
#include "core/inputicon.h"
#include "core/program.h"
#include "core/soundicons.h"
#include "core/subr.h"
#include "core/tooltalkicon.h"
#include "icons/areas.h"
#include "icons/database.h"
#include "icons/inputx.h"
#include "icons/menuinput.h"
#include "core/flowicons.h"
#include "core/walk.h"
#include "icons/display.h"
#include "icons/drawicons.h"
#include "icons/ifvar.h"
#include "icons/msgboxicon.h"
#include "icons/runwin.h"
#include "icons/varfile.h"
#include "icons/videoicons.h"
#include "smo/smo.h"

// Rows whose handler is null pass their icon over (the walk goes on with
// its next link); the flags are kept so each row reads as it will be.
RunProcEntry run_proc_table[RUN_PROC_ROWS] = {};

namespace {

struct Row {
  int type;
  RunHandler handler;
  std::uint32_t flags;
};

// ORDER: by icon type.
const Row rows[] = {
    {0, RUNmenu_input_proc, 0x13},  // menu input: RUNmenu_input_proc
    {1, RUNdisplay_proc, 0x01},     // display: RUNdisplay_proc
    {2, RUNloop_index_proc, 0},     // loop index: RUNloop_index_proc
    {3, RUNbeep_proc, 0},           // beep: RUNbeep_proc
    {4, RUNdatabase_proc, 0},       // database: RUNdatabase_proc
    {5, RUNaudio_proc, 0x01},       // audio: RUNaudio_proc
    {7, RUNsubroutine_proc, 0},     // subroutine: RUNsubroutine_proc
    {12, RUNvoverlay_proc, 0x01},   // video overlay: RUNvoverlay_proc
    {14, RUNinputx_proc, 0x13},     // extended input: RUNinputx_proc
    {32, RUNsubroutine_asgn_proc, 0},  // subroutine assignment
    {33, RUNobject_proc, 0x04},     // object
    {34, RUNobject_proc, 0x04},     // object
    {35, RUNobject_proc, 0x04},     // object
    {36, RUNobject_proc, 0x14},     // object
    {37, RUNobject_proc, 0x04},     // object
    {48, RUNhome_proc, 0},          // home: RUNhome_proc
    {53, RUNsavevar_proc, 0},       // save variables: RUNsavevar_proc
    {54, RUNloadvar_proc, 0},       // load variables: RUNloadvar_proc
    {55, messagebox_proc, 0x10},    // message box
    {56, RUNtext_proc, 0x01},            // text file: RUNtext_proc
    {65, RUNinput_proc, 0x13},      // input: RUNinput_proc
    {68, RUNif_proc, 0},            // If: RUNif_proc
    {69, RUNvariable_proc, 0},      // Variable: RUNvariable_proc
    {70, RUNvplayer_proc, 0x01},    // video player: RUNvplayer_proc
    {71, RUNhelp_proc, 0x01},       // help: RUNhelp_proc
    {72, RUNvsegment_proc, 0x01},   // video segment: RUNvsegment_proc
    {74, nullptr, 0x08},            // no operation
    {76, RUNdatetime_proc, 0},      // date and time: RUNdatetime_proc
    {82, RUNvaudio_proc, 0x11},     // video audio: RUNvaudio_proc
    {83, RUNvoverlay_proc, 0x11},   // video overlay: RUNvoverlay_proc
    {84, RUNvplayto_proc, 0x11},    // video play-to: RUNvplayto_proc
    {85, RUNpause_proc, 0x10},      // pause: RUNpause_proc
    {86, RUNclear_proc, 0x01},            // clear: RUNclear_proc
    {87, RUNvstill_proc, 0x11},     // video still: RUNvstill_proc
    {88, RUNquendal_proc, 0},       // sub-application: RUNquendal_proc
    {89, RUNexit_proc, 0},          // exit: RUNexit_proc
    {90, RUNprogram_proc, 0x10},     // program: RUNprogram_proc
    {95, RUNtooltalk_proc, 0x10},   // ToolTalk: RUNtooltalk_proc
    {96, RUNfontspec_proc, 0x01},            // font: RUNfontspec_proc
    {97, RUNwrite_proc, 0x01},            // write: RUNwrite_proc
    {98, RUNbox_proc, 0x01},            // box: RUNbox_proc
    {99, RUNcircle_proc, 0x01},            // circle: RUNcircle_proc
    {100, RUNline_proc, 0x01},           // line: RUNline_proc
    {101, RUNloopstart_proc, 0},    // loop start: RUNloopstart_proc
    {102, RUNloopend_proc, 0},      // loop end: RUNloopend_proc
    {103, RUNsnapshot_proc, 0x11},           // snapshot: RUNsnapshot_proc
    {104, RUNcolor_proc, 0x01},           // colour: RUNcolor_proc
    {105, RUNellipse_proc, 0x01},           // ellipse: RUNellipse_proc
    {106, nullptr, 0x01},           // (no handler)
    {108, RUNparse_proc, 0},        // parse: RUNparse_proc
    {109, RUNframeno_proc, 0x01},   // video frame number: RUNframeno_proc
    {110, RUNrandom_proc, 0},       // random: RUNrandom_proc
    {111, RUNshuffle_proc, 0},      // shuffle: RUNshuffle_proc
    {112, window_create_proc, 0},   // window create (fixed name)
    {120, window_create_proc, 0},   // window create
    {121, window_set_proc, 0x10},   // window set
    {122, window_destroy_proc, 0},  // window destroy
    {123, RUNadmin_proc, 0},        // area: RUNadmin_proc
};

struct TableInit {
  TableInit() {
    for (const Row &r : rows) run_proc_table[r.type] = {r.handler, r.flags};
  }
} table_init;

}  // namespace

void RUNflush_smo() {
  for (int i = 0; i < TOTAL_RUN_WINDOWS; ++i)
    if (rwins[i].dialog && rwins[i].object_count > 0) SMOTrnUpdateFlush(rwins[i].objects, rwins[i].object_count);
  SMOTrnUpdateDone();
}

IcoHandle RUNexec_fn(IcoHandle h, IcoPacket *p) {
  if (p->flags & ICO_F_OFF) {
    // A switched-off alternative passes on to the next alternative.
    if (p->type == ICO_T_IF && ICOisact(p->origin)) return p->alt;
    return p->next;
  }
  current_icon = (p->type == ICO_T_INPUTX) ? ICO_T_INPUTX : -1;
  if (p->type >= RUN_PROC_ROWS) return p->next;
  const RunProcEntry &row = run_proc_table[p->type];
  if ((row.flags & RUN_F_NOOP) || !row.handler) return p->next;
  if ((row.flags & RUN_F_WINDOW) && CURRENT_WINDOW == -1) cv__create_default_window(nullptr, p);
  if (row.flags & RUN_F_FLUSH) RUNflush_smo();
  CvHandle first = (row.flags & RUN_F_HANDLE) ? h : ICOhandle(p);
  return row.handler(first, p);
}
