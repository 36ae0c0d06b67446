// Writing a stored file whole or not at all (variables, databases, pictures,
// pages, preferences, the clip file). The bytes go to a temporary file in
// the target's directory, which is synced and then renamed over the
// target; after any failure the temporary is removed and the old file is
// byte for byte what it was. A replaced file keeps its mode (and, where
// the system lets us, its owner); a new one gets 0666 less the umask, as an
// ordinary open would give it. A symbolic link at the target is replaced by
// the new file, as removing the file and making it again would; a
// directory, a device or a pipe there is refused (EISDIR, EINVAL).
//
// A save killed at any moment leaves nothing that outlives the next save of
// the same file. The temporary has no name where the file system allows
// that (the kernel frees it with the process); it is given one only for
// the rename. Where it must have a name all along, and in the moment
// between naming and rename, the name is of one pattern that carries the
// owner's process id: ".NAME.cvsave.PID.N" beside the target, or with a
// prefix "PREFIX.NAME.PID.N". Every save of a target first removes the
// temporaries of that pattern whose process is gone.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <csignal>
#include <functional>
#include <string>
#include <utility>

class CvSaveFile {
 public:
  // Makes the temporary; failed() tells whether that worked. With a prefix
  // the temporary's name begins with it ("CVU.NAME.PID.N") instead of a dot.
  explicit CvSaveFile(const std::string &target, const char *temp_prefix = nullptr);
  // A temporary that was not committed is removed.
  ~CvSaveFile();
  CvSaveFile(const CvSaveFile &) = delete;
  CvSaveFile &operator=(const CvSaveFile &) = delete;

  bool failed() const { return error_ != 0; }
  // The errno of the first failure (0 while all went well).
  int error() const { return error_; }
  // The descriptor of the temporary, or -1.
  int fd() const { return fd_; }
  // A stdio stream on the temporary, made on first use and owned here;
  // null when the temporary could not be made.
  std::FILE *stream();
  // Appends bytes; false (error() set) when they were not all written.
  bool write(const void *data, std::size_t size);
  // Syncs the temporary and renames it over the target. False, with the
  // temporary removed and error() set, when anything failed before or now.
  // With `only_new` the file is put in place only while there is none at
  // the target: EEXIST when another process made one meanwhile.
  bool commit(bool only_new = false);
  const std::string &target() const { return target_; }
  // A name that opens the temporary, for a writer that opens it by name
  // itself (the container library): the bytes it writes there are what
  // commit() puts in place. For a temporary without a name of its own it
  // is the descriptor's entry under /proc/self/fd, good in this process
  // only and while this object lives.
  const std::string &temp() const { return temp_; }

  // Checks that a file can be made and removed beside `target` under the
  // named pattern above (prefix as for a save): 0, or 1 when none could be
  // made, 2 when it could not be removed, with `name` set to its name.
  static int probe(const std::string &target, const char *prefix, std::string &name);

 private:
  void fail(int err);
  bool open_named();
  bool name_unnamed();
  template <class Take> bool first_free_name(Take take);
  std::string target_;
  std::string stem_;     // the named pattern's path up to the process id
  std::string temp_;
  std::string named_;    // the temporary's name in the directory, once it has one
  std::pair<dev_t, ino_t> id_{};   // the named temporary's file
  int fd_ = -1;
  std::FILE *stream_ = nullptr;
  int error_ = 0;
};

// Whether saves try a temporary without a name first. Only tests turn it
// off, to run the named form that some file systems get on a machine whose
// file systems all take the unnamed one.
extern bool CVsave_unnamed_temporaries;

// A file without a name in `dir`, for a temporary that this process alone
// reads back or gives a name: the kernel frees it with its last descriptor,
// also when the process is killed. `name` is set to a name that opens it
// ("/proc/self/fd/N"). -1 where the file system or the system gives none;
// the caller then makes a named one.
int CVunnamed_temp(const std::string &dir, std::string &name);

// A named temporary in `dir` for this process's own use (a decompressed
// copy, a program's output), "DIR/PREFIXPID.N", mode 0600: made after
// removing those of the prefix whose process is gone, so that one left by
// a killed process goes with the next. Its descriptor, or -1 (errno set).
int CVtemp_file(const std::string &dir, const char *prefix, std::string &name);

// A directory of this process's own in `dir` for several temporaries,
// "DIR/PREFIXPID.N", mode 0700, made after removing those of the prefix
// whose process is gone (with the files in them). 0, or -1 (errno set).
int CVtemp_dir(const std::string &dir, const char *prefix, std::string &name);

// Replaces `path` with `size` bytes. 0 on success, else the errno.
int CVsave_file(const std::string &path, const void *data, std::size_t size);

// Every program calls this first: a write past the file size limit then
// fails with EFBIG, which the writers report after cleaning up, instead of
// the signal ending the program with a temporary file left behind.
void CVignore_file_size_signal();

// A forked child calls this before it runs another program: an ignored
// signal stays ignored across exec, and the program it runs (a driver, a
// decompressor, an author's program) expects the usual file size limit.
inline void CVdefault_file_size_signal() { std::signal(SIGXFSZ, SIG_DFL); }

// A wait on another program (a lock it holds, a pipe nobody reads) ends
// after this many milliseconds with a report: RUNSHOW_SAVE_WAIT in seconds
// (fractions allowed), 15 s when unset.
int CVsave_wait_ms();

// Called again and again while a save waits on another program, so that the
// caller's events go on being served; false ends the wait (the user
// escaped).
using CvWaitServe = std::function<bool()>;

// Serialises the writers of one stored file between processes: a save that
// reads the file, changes it and puts a new one in its place holds it
// across all three, so that what another process saved in between is not
// lost. The lock is on the file the name leads to, taken on an open file of
// its own (closing any other descriptor of the file keeps it), and counts
// only while the name still leads to that file: a save that replaced the
// file lets its waiters go, and they lock the new one. A process that is
// killed lets go at once.
class CvSaveLock {
 public:
  CvSaveLock() = default;
  ~CvSaveLock() { unlock(); }
  CvSaveLock(const CvSaveLock &) = delete;
  CvSaveLock &operator=(const CvSaveLock &) = delete;

  // Locks the file at `path`, waiting while another process holds it,
  // with `serve` called between looks. 0 when it is held, and also when
  // there is no file there (absent() is then true: a new file goes in
  // place with commit(true)) or nothing there can be locked (no regular
  // file, a name that leads nowhere, a file this user may neither read nor
  // write, a file system without locks): the save then meets, and tells,
  // what stands in its way itself. ETIMEDOUT when the wait passed
  // CVsave_wait_ms(), ECANCELED when `serve` ended it.
  int lock(const std::string &path, const CvWaitServe &serve);
  bool absent() const { return absent_; }
  bool held() const { return fd_ >= 0; }
  void unlock();

 private:
  int fd_ = -1;
  bool absent_ = false;
};
