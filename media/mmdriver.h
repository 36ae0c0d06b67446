// The driver library: what a media driver program needs to read the server's
// commands from descriptor 4, run them through a verb table and answer on
// descriptor 5 ("%d %s %s - %s": caller, head, code, text). The server links
// it too, for its own verbs (caller number -2: no numbers on its replies).
#pragma once
#include <X11/Intrinsic.h>

#include <string>

#include "media/mmloop.h"

// -2: no caller numbers (the server); -1: no caller; 0 or more: the caller
// of the command being executed.
extern int caller_id;

using MMHandler = int (*)(char **words);
struct MMCommandRow {
  char name[64];
  MMHandler handler;   // null: the verb is accepted and nothing is done
};

// Executes one command line through the table (whose last row is spare: the
// verb is written into it as the stop mark of the search).
int ExecCmd(const char *program, const char *text, MMCommandRow *table, int rows);
// Writes one reply. A null head is the device word of the command being
// executed; a null code is "?"; a null format gives a reply without text.
int WriteParent(const char *program, const char *head, const char *code, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// Reads once from the descriptor and calls the callback with every complete
// non-empty message (a message cut by a read waits for its rest). Gives the
// read's result when it is 0 or less, else the number of bytes read.
int ReadParent(void *unused, int fd, void (*callback)(char *message));
int SetParent_fd(int fd);
// How WriteParent puts a line (without its NUL) on the reply descriptor;
// true when it was taken. At start, and with a null writer, the line is
// written whole, waiting as long as the descriptor makes it wait: what a
// driver wants of its pipe to the server. The server, which must never wait
// for one client while others wait for it, gives its own.
using MMReplyWriter = bool (*)(int fd, const std::string &line);
void SetParent_writer(MMReplyWriter writer);
// Forgets the partial message kept for a descriptor (when it is closed).
void mm_forget_fd(int fd);

// Watches a process every 30 s; when it has gone, the end callback runs (or
// the program ends with status 0 when there is none).
void mm_init(XtAppContext app, const char *program, void (*end)());
void mm_reset(XtAppContext app, const char *program, void (*end)(), int pid);
void mm_quit();
// Looks at the watched process now rather than at the next turn.
void mm_watch_now();

// The library's state back to its start (for tests).
void mm_driver_reset_state();
