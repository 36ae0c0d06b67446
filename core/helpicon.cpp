// Help during a run. Help flows are armed by the help icon, which comes
// with its own issue; until then nothing arms help unless a test does.
#include "core/helpicon.h"

#include "core/walk.h"
#include "icons/incontent.h"
#include "icons/rwaction.h"

int help_type = 0;
HelpData help_data = {};
VarHandle help_var = VAR_NONE;

int BRVneeds_help() {
  if (!ICOisact(help_ptr) || !in_course || !RUNglobal_event_ptr) return 0;
  return CVneed_help(RUNglobal_event_ptr, 0);
}
