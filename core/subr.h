// Subroutines and sub-applications: the tables a run keeps of what it
// loaded.
#pragma once
#include "core/packet.h"

void RUNsubroutine_init();
// Ends the innermost subroutine's variable scope (exit icon, or null when
// the subroutine ran off its end).
void RUNsubroutine_exit(IcoPacket *exit_icon);
void RUNclear_subapp_names();
void RUNfree_subapp_names();
// Frees every sub-application and subroutine flow the run loaded.
void RUNfree_loaded_flows();
