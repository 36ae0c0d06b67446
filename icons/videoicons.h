// The video icons: text commands for the media server's "Overlay" and
// "Player" devices, sent through the media client, which waits for each
// reply. The overlay is bound to the run window its first command runs in
// (`current_vid_win`, cleared at the start of every run).
#pragma once
#include "core/handle.h"
#include "core/packet.h"

IcoHandle RUNvoverlay_proc(CvHandle, IcoPacket *icon);   // types 12 and 83
IcoHandle RUNvplayer_proc(CvHandle, IcoPacket *icon);    // type 70
IcoHandle RUNvsegment_proc(CvHandle, IcoPacket *icon);   // type 72
IcoHandle RUNvaudio_proc(CvHandle, IcoPacket *icon);     // type 82
IcoHandle RUNvplayto_proc(CvHandle, IcoPacket *icon);    // type 84
IcoHandle RUNvstill_proc(CvHandle, IcoPacket *icon);     // type 87
IcoHandle RUNframeno_proc(CvHandle, IcoPacket *icon);    // type 109

// Kept for the player's controls, which no caller uses: they do nothing.
void invoke_seg_stop();
void invoke_seg_ctrl();
void Vstop();
void Vbuttons();
void Vscale();
void RUNvideo_started();
