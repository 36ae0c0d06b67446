// Subroutines and sub-applications: other QD files a flow calls by name.
// Loaded flows are kept in tables of 64 for the rest of the run. A
// subroutine runs with a fresh set of user variables: arguments are copied
// in by a subroutine-assignment icon, results out by the exit that leaves it.
#pragma once
#include "core/handle.h"
#include "core/packet.h"

constexpr int QD_TABLE_SIZE = 64;
constexpr int VAR_STACK_SIZE = 10;

// Actions of both icons.
constexpr int QD_ACTION_RUN = 137;      // load when needed and run
constexpr int QD_ACTION_LOAD = 176;     // load only
constexpr int QD_ACTION_UNLOAD = 218;

IcoHandle RUNquendal_proc(CvHandle first, IcoPacket *icon);          // type 88
IcoHandle RUNsubroutine_proc(CvHandle first, IcoPacket *icon);       // type 7
IcoHandle RUNsubroutine_asgn_proc(CvHandle first, IcoPacket *icon);  // type 32
// Loads, runs or unloads the named flow in one of the tables; the flow's
// head for a run, else ICO_NONE.
IcoHandle RUNqd_action(const char *name, int action, int *count, int capacity, IcoHandle *flows, char **names,
                       const char *label);

void RUNsubroutine_init();
// Ends the innermost subroutine's variable scope (exit icon, or null when
// the subroutine ran off its end).
void RUNsubroutine_exit(IcoPacket *exit_icon);
void RUNclear_subapp_names();
void RUNfree_subapp_names();
// Frees every sub-application and subroutine flow the run loaded.
void RUNfree_loaded_flows();
void RUNcleanup_qds();
void RUNsubroutine_end();
// Subroutine scopes entered and not yet left.
int RUNsubroutine_depth();
