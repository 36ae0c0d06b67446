// File access of the object part, shared by the path and file code: opens,
// reads and writes that report their failures themselves.
#pragma once
#include <cstddef>
#include <sys/types.h>

int _MOPEN(const char *path, int flags, int mode, const char *failure_text);
ssize_t _MREAD(int fd, void *buffer, std::size_t size);
ssize_t _MWRITE(int fd, const void *data, std::size_t length);
int _MACCESS(const char *path, int unused = 0);
