// The audio icon (type 5), which hands one command to the media server,
// and the beep icon (type 3), which rings the display's bell.
#pragma once
#include "core/handle.h"
#include "core/packet.h"

IcoHandle RUNaudio_proc(CvHandle h, IcoPacket *icon);
IcoHandle RUNbeep_proc(CvHandle h, IcoPacket *icon);
// The bell volume a beep icon's slot 0 gives (-100 to 100).
int RUNbeep_volume(IcoPacket *icon);
