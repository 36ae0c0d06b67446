// The help viewer.
#pragma once
#include <X11/Intrinsic.h>

void help_init(Widget parent, const char *topic, const char *second);
