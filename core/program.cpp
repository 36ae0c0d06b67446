#include "core/program.h"

int RUNprograms_started = 0;

void CV_KillProcess() { RUNprograms_started = 0; }
