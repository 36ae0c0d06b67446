// The program icon (type 90) and the programs it starts: directly, with an
// argument vector, waiting for them or not, or through the command
// interpreter. Programs left running are killed when the run ends.
#pragma once
#include "core/handle.h"
#include "core/packet.h"

constexpr int CV_MAX_PROGRAMS = 64;
constexpr int CV_MAX_WORDS = 19;

extern int CVpids[CV_MAX_PROGRAMS];
// Programs recorded in CVpids (the run sets it to 0 at its start).
extern int RUNprograms_started;

IcoHandle RUNprogram_proc(CvHandle first, IcoPacket *icon);
// Splits a command: the program path into `path` (1,024 bytes) and a new
// vector of the words (word 0 the program's name without directory). The
// word count, 0 when nothing was found.
int BRVparse_command_line(const char *text, char *path, char ***words);
void BRVfree_parse(char **words, int count);
// Replaces @name references of a path by variable values.
const char *CVfix_vars(const char *text);
// Starts the program with words as its arguments; with `wait`, serves the
// program's events until it has ended. The process id, 0 on failure.
int CVinvoke_app(const char *path, char **words, int count, int wait);
void CVTrapOnSignal(int signal, int pid, int value);
// Kills a started program and waits for it; -1 when it cannot be signalled.
int CV_KillProcess(int pid);
// Kills every program the run's program icons left running.
void CV_KillProcess();
int file_not_found(const char *path);

// The label text of a word id, in a buffer that the next call overwrites.
const char *IDToString(int id);
// The last icon of a chain of next links; the icon itself when it has no
// next. A chain that comes back on itself ends at the icon before the repeat.
IcoHandle CVMget_last(IcoHandle icon);
// Shows the course's name in the authoring window's title; the presentation
// program has no such window.
void set_current_course();
// 1 when the running menu has labels and the current run window's last key
// is one of them.
int INPhot_key();
