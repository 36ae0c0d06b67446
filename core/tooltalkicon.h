// The ToolTalk icon (type 95): requests, notices and patterns sent through
// the messaging layer, their arguments mapped onto variables.
#pragma once
#include "core/handle.h"
#include "core/packet.h"

IcoHandle RUNtooltalk_proc(CvHandle h, IcoPacket *icon);

// The variable routines handed to the messaging layer: the value of the
// variable a name starting with "@" names (created when missing; null while
// it has no value), and the store of a text into such a variable.
const char *RUNtt_get_var(const char *name);
const char *RUNtt_set_var(const char *name, const char *value, int length);
