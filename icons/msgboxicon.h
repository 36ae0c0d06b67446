// The message box icon: a modal box over the current run window whose
// pressed button's label goes into a variable.
#pragma once
#include "core/packet.h"

// Handler of dispatch row 55; returns the packet's next link.
IcoHandle messagebox_proc(CvHandle first, IcoPacket *packet);
