// Help during a run: the help icon arms a help course on a key or a click,
// and the input icons ask whether the input that ended their wait is it.
#include "core/helpicon.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/mem.h"
#include "core/param.h"
#include "core/report.h"
#include "core/restore.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/areas.h"
#include "icons/incontent.h"
#include "icons/rwaction.h"
#include "lib/pathfile.h"
#include "lib/words.h"

int help_type = 0;
HelpData help_data = {};
VarHandle help_var = VAR_NONE;
char HELPfname[HELP_FNAME_SIZE] = "";

int BRVneeds_help() {
  if (!ICOisact(help_ptr) || !in_course || !RUNglobal_event_ptr) return 0;
  return CVneed_help(RUNglobal_event_ptr, 0);
}

namespace {

void unarm() {
  if (ICOisact(help_ptr)) ICOdlc_all(help_ptr);
  help_ptr = ICO_NONE;
}

// The trigger a slot's text names, or 0 for none (the kind stays).
int trigger_kind(const char *text) {
  static const struct {
    const char *text;
    int kind;
  } fixed[] = {{"CHAR", HELP_KEY}, {"R MOUSE DOWN", HELP_RIGHT_PRESS}, {"L MOUSE DOWN", HELP_LEFT_PRESS},
               {"M MOUSE DOWN", HELP_MIDDLE_PRESS}};
  for (const auto &f : fixed)
    if (strcasecmp(text, f.text) == 0) return f.kind;
  // Then the words of the installed tables, as the author picked them.
  static const struct {
    int word;
    int kind;
  } words[] = {{211, HELP_RIGHT_PRESS},    {209, HELP_LEFT_PRESS},     {210, HELP_MIDDLE_PRESS},
               {350, HELP_RIGHT_RELEASE},  {348, HELP_LEFT_RELEASE},   {349, HELP_MIDDLE_RELEASE},
               {208, HELP_ANY_BUTTON}};
  for (const auto &w : words) {
    char label[64] = "";
    LIB_IDToString(w.word, label);
    if (label[0] && strcasecmp(text, label) == 0) return w.kind;
  }
  return 0;
}

}  // namespace

IcoHandle RUNhelp_proc(CvHandle, IcoPacket *p) {
  if (!in_course) {
    CVbeep(0, "HELP cannot be used within a HELP course file.");
    return p->next;
  }
  unarm();
  std::snprintf(HELPfname, sizeof HELPfname, "%s", RUNslot_text(p, 0));
  help_ptr = RSTrestore(HELPfname, PK_QUENDAL);
  if (!ICOisact(help_ptr)) {
    help_ptr = ICO_NONE;
    return p->next;
  }
  if (int kind = trigger_kind(RUNslot_text(p, 1))) help_type = kind;

  const std::string where = RUNslot_text(p, 2);
  if (where.empty()) {
    unarm();
    return p->next;
  }
  if (help_type == HELP_KEY) {
    CvKey key{};
    if (CVget_str_vkey(where.c_str(), &key) == CVKEY_NONE || key.code == CVKEY_NONE) {
      CVbeep(0, "\nEncountered unsupported help key -\nsequence in HELP_ICON");
      unarm();
      return p->next;
    }
    help_data = {};
    help_data.keysym = key.code;
    help_data.modifiers = key.mods;
  } else {
    RunRect r{};
    RUNparse_mouse(where.c_str(), &r, 4);
    help_data = {};
    help_data.x = r.x;
    help_data.y = r.y;
    help_data.width = r.width;
    help_data.height = r.height;
  }
  std::string name = RUNslot_stored(p, 3);
  name.append(2, '\0');
  help_var = name[0] ? VARins_var(&VAR_TABLE, name.data()) : VAR_NONE;
  return p->next;
}
