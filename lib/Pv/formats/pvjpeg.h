// The JPEG library hooks the picture component installs, for the reader and
// the viewer's writer alike.
#pragma once
#include <csetjmp>
#include <cstdio>

// jpeglib.h wants stdio's FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

// The library's error manager with the recovery point right behind it: the
// error exit finds the buffer from the manager the library hands it.
struct JPEGErrorState {
  jpeg_error_mgr pub;
  jmp_buf setjmp_buffer;
};

// The base name of the file being read or written, for the messages.
extern const char *jpegBase;
void JPEGOutputMessage(j_common_ptr cinfo);
[[noreturn]] void JPEGErrorExit(j_common_ptr cinfo);
void JPEGProgressMonitor(j_common_ptr cinfo);
