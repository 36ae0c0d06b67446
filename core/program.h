// Programs started by program icons.
#pragma once

extern int RUNprograms_started;
// Kills every program a program icon started during the run.
void CV_KillProcess();
