// Handles of the run-time core.
//
// Icon and variable handles are the 32-bit values that flows, the dispatch
// table and the variable store pass around: a real reference, or one of a few
// small special values. A 64-bit address does not fit 32 bits, so a handle is
// pointer-sized here; the special values stay exactly what they are, and no
// real address is ever below 0x10000 (Linux never maps page zero's 64 KiB).
#pragma once
#include <cstdint>

using CvHandle = std::uintptr_t;

// Icon handles.
using IcoHandle = CvHandle;
constexpr IcoHandle ICO_NONE = 0xffff;      // no icon
constexpr IcoHandle ICO_NONE2 = 0xfffe;     // no icon (second form, kept as stored)
constexpr IcoHandle ICO_ALTERNATIVE = 0xfffd; // a handler asks for the alternative branch

// Variable handles.
using VarHandle = CvHandle;
constexpr VarHandle VAR_NONE = 0xffff;
constexpr VarHandle VAR_SYS_BASE = 0xff00;  // 0xff00 + row is system variable row

// The allocation layer answers 0xffff for a failed request.
constexpr CvHandle MEM_FAIL = 0xffff;
