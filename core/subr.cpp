// Subroutine and sub-application bookkeeping of a run. The icons that load
// and call them come with their own icons; the tables start and end here.
#include "core/subr.h"

#include <cstdlib>

constexpr int SUBAPP_NAMES = 64;

static int subr_depth = 0;
static int subr_var_depth = 0;
static char *subapp_names[SUBAPP_NAMES];

void RUNsubroutine_init() {
  subr_depth = 0;
  subr_var_depth = 0;
}

void RUNsubroutine_exit(IcoPacket *) {
  if (subr_depth > 0) --subr_depth;
  if (subr_var_depth > 0) --subr_var_depth;
}

void RUNclear_subapp_names() {
  for (auto &n : subapp_names) {
    std::free(n);
    n = nullptr;
  }
}

void RUNfree_subapp_names() { RUNclear_subapp_names(); }

void RUNfree_loaded_flows() {}
