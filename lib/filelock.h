// Locks between programs on byte ranges of a file, for stored files that
// two runs may change at once. They are open-file locks: they belong to
// the open file, not to the process, so closing another descriptor of the
// same file (an existence test opens and closes it) does not drop them,
// and two opens of one file in one process exclude each other as two
// processes do. The kernel drops them with the open's last descriptor,
// also when the process is killed. Classic record locks of other programs
// on the same bytes (a whole-file lock) exclude them too.
//
// A range may lie past the end of the file: a lock there stands for the
// file as a whole without covering bytes that other programs lock.
#pragma once
#include <sys/types.h>

enum class CvLock {
  Taken,      // held now
  Busy,       // another open holds a lock in the way (a try that does not wait)
  TimedOut,   // another open still held it when the time limit came
  GivenUp,    // the caller's test said to stop waiting (the user's escape)
  Unlocked,   // the file system keeps no such locks: go on as a single user
  Failed,     // another error; errno tells it
};

// Takes a shared or exclusive lock on `length` bytes from `start`, or
// changes the kind of the one this open holds there, without waiting.
CvLock CVlock_try(int fd, bool exclusive, off_t start, off_t length);

// The same, waiting up to `limit_ms` for another open to let go. Between
// tries (some 20 ms apart) `keep_waiting(data)` is asked, when given: it
// serves what must go on meanwhile and says whether to wait on. A wait
// never ends without one of these answers, so a stopped program holding
// the lock costs at most the limit.
CvLock CVlock_wait(int fd, bool exclusive, off_t start, off_t length, int limit_ms,
                   bool (*keep_waiting)(void *data) = nullptr, void *data = nullptr);

// What another open holds in the way of an exclusive lock on the range:
// a shared lock (those that hold it alike may be many), an exclusive one,
// nothing (any that was there has gone), or Unknown when the system does
// not say.
enum class CvHolder { Nobody, Shared, Exclusive, Unknown };
CvHolder CVlock_holder(int fd, off_t start, off_t length);

// Lets go of what this open holds on the range.
void CVunlock(int fd, off_t start, off_t length);

// Whether `fd` is still the file that `path` names: a program that
// replaced the file (a new file renamed over the name) leaves the old one
// to those that opened it before.
bool CVsame_file(int fd, const char *path);
