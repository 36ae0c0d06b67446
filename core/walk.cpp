// The run engine: a run of one course, the walk of its flow, and the state
// stack of groups, loops, If branches, subroutines and sub-applications.
#include "core/walk.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/dispatch.h"
#include "core/escape.h"
#include "core/globals.h"
#include "core/program.h"
#include "core/report.h"
#include "core/restore.h"
#include "core/runstate.h"
#include "core/server.h"
#include "core/subr.h"
#include "core/var.h"
#include "icons/database.h"
#include "icons/runwin.h"
#include "icons/syscolor.h"
#include "lib/avclient.h"
#include "lib/colorcell.h"
#include "lib/pathfile.h"
#include "lib/tooltalk.h"
#include "lib/xutil.h"
#include "smo/smo.h"

int meta_v = 0;
int exit_loop_count = 0;
int exiting_help = 0;
int exiting_objapp = 0;
int first_iteration = 0;
volatile int USER_ESCAPE = 0;
IcoHandle head_ptr = ICO_NONE;
IcoHandle help_ptr = ICO_NONE;
MetaState meta_p_stack[META_STACK_SIZE];
int stack_index = 0;
IcoHandle cur_loop_group = ICO_NONE;
IcoHandle cur_icon = ICO_NONE;
IcoPacket *cur_packet = nullptr;
int current_icon = -1;
std::time_t meta_start_time = 0;
int in_course = 0;
char *hRUN_buff = nullptr;

namespace {
std::vector<IcoHandle> owned_packets;
}

void RUNown_packet(IcoHandle h) {
  if (ICOisact(h)) owned_packets.push_back(h);
}

bool RUNowns_packet(IcoHandle h) {
  for (IcoHandle o : owned_packets)
    if (o == h) return true;
  return false;
}

namespace {
void free_owned(IcoHandle h, IcoPacket *p) {
  for (auto it = owned_packets.begin(); it != owned_packets.end(); ++it)
    if (*it == h) {
      owned_packets.erase(it);
      ICOdlc_packet(h, p);
      return;
    }
}
}  // namespace

int RUNpush_state(IcoHandle icon, int code) {
  if (stack_index >= META_STACK_SIZE) {
    CVbeep(0, "STACK OVERFLOW!");
    return 0;
  }
  MetaState &e = meta_p_stack[stack_index++];
  e.loop_group = cur_loop_group;
  e.icon = cur_icon;
  e.opener = icon;
  e.packet = ICOisact(icon) ? ICOpacket(icon) : nullptr;
  e.code = code;
  return 1;
}

int RUNpop_state(IcoHandle *icon, int *code) {
  if (stack_index <= 0) return 0;
  const MetaState &e = meta_p_stack[--stack_index];
  cur_loop_group = e.loop_group;
  cur_icon = e.icon;
  *icon = e.opener;
  *code = e.code;
  return 1;
}

IcoPacket *RUNget_top_subr() {
  for (int i = stack_index - 1; i >= 0; --i) {
    if (meta_p_stack[i].code == LEVEL_SUBAPP) return nullptr;
    if (meta_p_stack[i].code == LEVEL_SUBR) return meta_p_stack[i].packet;
  }
  return nullptr;
}

IcoHandle RUNmeta_p(IcoHandle h) {
  if (!ICOisact(h)) return h;

  // Each label below is a step of the walk: a level starts, an icon is
  // taken, the walk looks at the exit requests after an icon, or a level
  // ends and the stack unwinds.
level_start:
  meta_v &= ~(META_STOP | META_LOOPS);
  cur_icon = ICO_NONE;
  cur_loop_group = ICO_NONE;

icon_step : {
  IcoPacket *p = ICOpacket(h);
  cur_packet = p;
  bool off = (p->flags & ICO_F_OFF) != 0;
  if (!off) {
    if (p->flags & ICO_F_LOOP) {
      cur_loop_group = h;
      first_iteration = 1;
    }
    cur_icon = h;
  }
  if (ICOisact(p->child)) {
    if (off) {
      h = p->next;
      goto after_icon;
    }
    if (!RUNpush_state(h, LEVEL_GROUP)) return h;
    h = p->child;
    goto level_start;
  }
  IcoHandle r = RUNexec_fn(h, p);
  if ((p->type == ICO_T_SUBROUTINE || p->type == ICO_T_SUBAPP) && !off) {
    if (r == ICO_NONE) {
      // No flow to enter: the walk goes on after the icon, unless the icon
      // asked for the run to stop.
      h = (meta_v & META_STOP) ? ICO_NONE : p->next;
    } else {
      if (!RUNpush_state(cur_icon, p->type)) return r;
      h = r;
      goto level_start;
    }
  } else if (p->type == ICO_T_IF && r == ICO_ALTERNATIVE) {
    if (ICOisact(p->alt)) {
      if (!RUNpush_state(cur_icon, LEVEL_IF)) return p->alt;
      h = p->alt;
      goto level_start;
    }
    h = p->next;
  } else {
    h = r;
  }
}

after_icon:
  if (USER_ESCAPE) {
    meta_v |= META_STOP;
    goto unwind;
  }
  if (meta_v & META_LOOPS) {
    if (cur_icon == cur_loop_group) meta_v &= ~META_LOOPS;
    else h = ICO_NONE;
  }
  if (ICOisact(h)) goto icon_step;

unwind:
  for (;;) {
    if (exiting_help) {
      meta_v &= ~META_STOP;
      return h;
    }
    int code = 0;
    IcoHandle opener;
    if (!RUNpop_state(&opener, &code)) return h;
    h = opener;
    IcoPacket *p = ICOisact(opener) ? ICOpacket(opener) : nullptr;
    switch (code) {
      case LEVEL_IF:
        h = (meta_v & (META_STOP | META_GROUP | META_SUBR | META_SUBAPP)) ? ICO_NONE : p->next;
        goto after_icon;
      case LEVEL_SUBAPP: {
        meta_v &= ~META_SUBAPP;
        IcoHandle next = p->next;
        h = (meta_v & META_STOP) ? ICO_NONE : next;
        // The synthetic icon that started an object application belongs to
        // the walk once that application ends, by its leave exit or by
        // running to its end. An icon of the loaded flow is never freed here,
        // even when a leave-object-application exit ends its level.
        if (p && RUNowns_packet(opener)) free_owned(opener, p);
        exiting_objapp = 0;
        goto after_icon;
      }
      case LEVEL_SUBR:
        if (!(meta_v & META_SUBR)) RUNsubroutine_exit(nullptr);
        meta_v &= ~META_SUBR;
        h = (meta_v & META_STOP) ? ICO_NONE : p->next;
        goto after_icon;
      case LEVEL_GROUP:
      default:
        meta_v &= ~META_GROUP;
        if (exit_loop_count >= 2 && cur_icon == cur_loop_group) {
          --exit_loop_count;
          continue;
        }
        h = (meta_v & (META_STOP | META_SUBR | META_SUBAPP)) ? ICO_NONE : p->next;
        goto after_icon;
    }
  }
}

int RUNcall_meta(IcoHandle head) {
  if (doing_run) {
    CVbeep(0, "Quendal is already executing ...");
    return 0;
  }
  RUNclear_subapp_names();
  sub_loop_set_cont(CVchk_cv_events);
  sub_loop_set_echk(CVcheck_event_filter);
  CV_FlushQueue();

  RUNreset_run_state();
  // Icons the run made for object applications whose level never ended
  // (a stop that returned before unwinding) are unreachable now.
  while (!owned_packets.empty()) free_owned(owned_packets.back(), ICOpacket(owned_packets.back()));
  // An end-help exit met outside a help walk leaves this set; a new run
  // must not inherit it and end at its first unwinding.
  exiting_help = 0;
  doing_run = 1;
  meta_v &= ~(META_STOP | META_LOOPS | META_SUBR | META_SUBAPP);
  exit_loop_count = 0;
  stack_index = 0;
  RUNsubroutine_init();
  CV__CURSOR_TIMER = 0;

  if (const char *err = cvtt_start(AppContext, top_level, CVTimerTerm)) CVbeep(0, err);

  RUNprograms_started = 0;
  RUNmeta_p(head);

  if (const char *err = cvtt_quit(0)) CVbeep(0, err);

  RUNfree_loaded_flows();
  RUNclose_data_bases();
  std::free(hRUN_buff);
  hRUN_buff = nullptr;
  if (ICOisact(help_ptr)) ICOdlc_all(help_ptr);
  help_ptr = ICO_NONE;

  sub_loop_set_cont(nullptr);
  sub_loop_set_echk(nullptr);
  // From here no wait can be escaped: the media commands of the run's end
  // (the stops, and those of the objects whose windows close) wait for a
  // silent driver once and for a limited time, not for good.
  call_avhost_closing(1);
  call_avhost_stop();

  for (int i = 0; i < TOTAL_RUN_WINDOWS; ++i) {
    if (!rwins[i].dialog) continue;
    Display *d = rwins[i].display;
    destroy_window(i);
    CLIBset_lock_mode(d, 0);
    deallocate_pcx_colors(d);
  }
  call_avhost_closing(0);
  CV_KillProcess();
  VARunlock_global_vars();
  doing_run = 0;
  current_icon = -1;
  RUNfree_subapp_names();

  RUNserve_pending_request();

  USER_ESCAPE = 0;
  SMOClearColors();
  return 0;
}

int XXR_LoadRunCourse(const char *file) {
  IcoHandle head = RSTrestore(file, PK_QUENDAL);
  if (!ICOisact(head)) return 0;
  if (doing_run) {
    // The active run keeps walking its own flow: the new one is refused
    // (RUNcall_meta says so) and must not replace or free what is walked.
    RUNcall_meta(head);
    ICOdlc_all(head);
    return 1;
  }
  if (ICOisact(head_ptr) && head_ptr != head) ICOdlc_all(head_ptr);
  head_ptr = head;
  ICOpacket(head)->flags |= ICO_F_HEAD;
  RUNcall_meta(head);
  return 1;
}
