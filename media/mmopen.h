// Opening a file that a command names (a sound, a phrase list, a track, a
// movie) for a driver to read. The open never waits: a FIFO that no program
// writes would hold the driver in open() for good, deaf to its server and to
// the end of its pipe. Only a regular file is taken; a device (/dev/zero,
// which never ends), a directory or a FIFO is refused with its reason.
#pragma once
#include <string>

// The descriptor (close-on-exec, in blocking mode), or -1 with the reason
// for the reply in `why`.
int mm_open_regular(const std::string &path, std::string *why);
