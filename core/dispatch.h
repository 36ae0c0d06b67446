// The icon dispatch table: one row per icon type, with its handler and the
// flags the dispatcher applies before calling it.
#pragma once
#include <cstdint>
#include "core/packet.h"

constexpr std::uint32_t RUN_F_WINDOW = 0x01;   // open the default run window first
constexpr std::uint32_t RUN_F_HANDLE = 0x02;   // the handler's first argument is the icon's handle
constexpr std::uint32_t RUN_F_OBJECT = 0x04;   // object icon rows (never tested)
constexpr std::uint32_t RUN_F_NOOP = 0x08;     // no operation
constexpr std::uint32_t RUN_F_FLUSH = 0x10;    // flush pending object refreshes first

// A handler gets (first, packet): first is the icon's handle for rows with
// RUN_F_HANDLE, else the packet's address; both name the same icon.
using RunHandler = IcoHandle (*)(CvHandle first, IcoPacket *packet);

struct RunProcEntry {
  RunHandler handler;
  std::uint32_t flags;
};

constexpr int RUN_PROC_ROWS = 128;
extern RunProcEntry run_proc_table[RUN_PROC_ROWS];

IcoHandle RUNexec_fn(IcoHandle h, IcoPacket *p);
void RUNflush_smo();
