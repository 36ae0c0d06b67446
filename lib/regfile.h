// Opening an author's or a user's file for reading (flows, variable files,
// pictures, path files): the open never waits, and only a regular file is
// read. A FIFO would block the open until some writer came; a device such
// as /dev/zero never ends; a directory opens but cannot be read.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Opens `path` read-only (with `flags` added, e.g. O_CLOEXEC) and keeps the
// descriptor only when it names a regular file. Returns it, in blocking mode,
// or -1 with errno set: the open's own error, EISDIR for a directory or
// EINVAL for anything else that is not a regular file.
int CVopen_regular(const char *path, int flags = 0);

// The same as a stdio stream (mode "r" or "rb"), or null with errno set.
std::FILE *CVfopen_regular(const char *path);

// Reads the whole regular file into `out`. A file of more than `max` bytes
// is refused with EFBIG once max + 1 bytes have come, so the read ends
// whatever lies behind the name (a file that grows while it is read, a
// size the system makes up). The read serves the user's escape between its
// blocks (lib/longread.h): escaped, it fails with ECANCELED. False with
// errno set when it fails.
bool CVread_regular(const char *path, std::string &out, std::size_t max);

// The whole regular file (as CVread_regular reads it) as a stream over a
// copy in memory: the stream's reads end at the bytes read, and a reader
// that reads line by line cannot be held up by the file. Null with errno
// set when the file cannot be read.
std::FILE *CVfopen_regular_whole(const char *path, std::size_t max);
