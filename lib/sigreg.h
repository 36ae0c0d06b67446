// Child-process registry: the program's one handler of the child-exit
// signal and a table of children whose end someone waits for. A caller
// registers a child's process id with a callback and a value; when that child
// exits, the callback runs with the signal, the pid and the value. Children
// nobody registered are reaped without a callback.
//
// The signal handler itself only wakes the program through a pipe: the
// children are reaped, and the callbacks run, from the program's own loop
// (`sigreg_attach` puts the pipe into an X Toolkit loop; `sigreg_pump` does
// the same work for a caller that waits elsewhere), so a callback may do
// anything the program's code may do.
#pragma once
#include <X11/Intrinsic.h>
#include <sys/types.h>

#include <utility>
#include <vector>

using SigCallback = void (*)(int signal, int pid, int value);

constexpr int SIGREG_ROWS = 64;

// 1 when registered; 0 for a pid of 0 or below, a null callback, a signal
// above 64, a full table, or a handler that cannot be installed. The first
// call sets the registry up whatever it returns.
int register_signal(int signal, int pid, SigCallback callback, int value);
// -1 when the pair is not registered; anything else when it was removed.
int unregister_signal(int signal, int pid);
// Installs (on) or removes (off) the handler; 1 on success.
int enable_signal(int signal, int on);

// Reaps every child that has exited and runs the callbacks of registered
// ones. Returns the number of children reaped.
int sigreg_pump();
// The read end of the wake-up pipe (-1 before the first registration).
int sigreg_fd();
// Sets the registry up (the handler of the child-exit signal installed) if
// no registration has yet, and gives the read end of the wake-up pipe, for a
// program that waits in a loop of its own: when it is readable, call
// `sigreg_pump`. -1 when the pipe cannot be made.
int sigreg_start();
// Runs `sigreg_pump` from the given application's loop whenever a child
// exits. Once per application context.
void sigreg_attach(XtAppContext app);

// Makes the program the reaper of its children's children: a process that
// a child leaves behind when it ends becomes the program's child, so that
// `sigreg_end_children` can end it. 1 on success.
int sigreg_adopt_orphans();
// Ends every child of the program that no registration owns (a registered
// child belongs to its registrant, who ends it): each is asked to end
// (SIGTERM), the ones still there after `grace_ms` are killed, and every one
// is reaped before this returns, with the children they leave behind. The
// number of children ended.
int sigreg_end_children(unsigned grace_ms);

// Every process and its parent, as the process table has them now (empty
// where there is no table to read).
std::vector<std::pair<pid_t, pid_t>> sigreg_process_parents();
// The parent of one process; -1 when it has gone or cannot be told.
pid_t sigreg_parent_of(pid_t pid);
