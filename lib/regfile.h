// Opening an author's or a user's file for reading (flows, variable files,
// pictures, path files): the open never waits, and only a regular file is
// read. A FIFO would block the open until some writer came; a device such
// as /dev/zero never ends; a directory opens but cannot be read.
#pragma once
#include <cstdio>

// Opens `path` read-only (with `flags` added, e.g. O_CLOEXEC) and keeps the
// descriptor only when it names a regular file. Returns it, in blocking mode,
// or -1 with errno set: the open's own error, EISDIR for a directory or
// EINVAL for anything else that is not a regular file.
int CVopen_regular(const char *path, int flags = 0);

// The same as a stdio stream (mode "r" or "rb"), or null with errno set.
std::FILE *CVfopen_regular(const char *path);
