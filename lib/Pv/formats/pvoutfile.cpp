// Output files of the viewer's saves and the change poll.
//
// A save never writes over the file it replaces: the picture goes to a
// temporary file in the target's directory (a stored file's save, see
// lib/savefile.h), which is synced and renamed over the target only when
// every byte was written, keeping the old file's permissions. A failed or
// killed save leaves the old file as it was and no temporary behind. A
// piped save ("!cmd" or "|cmd") writes a temporary file in the temporary
// directory, without a name where the file system allows, and runs the
// command on it as its standard input; only the user's own command text is
// given to the shell.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "lib/cvstr.h"
#include "lib/savefile.h"
#include "lib/Pv/formats/pvsave.h"

std::string outFileName;
int outFilePiped;
std::string dirPath;
int lastSaveValid, lastSaveFormat, lastSaveColors;
std::string lastSaveName;
int (*outFileAsk)(const char *text, const char **labels, int n) = PopUp;

namespace {

// The target a successful save renames the temporary file to, and the
// save that does it.
std::string outTarget;
std::unique_ptr<CvSaveFile> outSave;
// A piped save's temporary when it has no name: open until the command has
// read it.
int outPipedFd = -1;

void notice(const std::string &text, const char *button) { ErrPopUp(text.c_str(), button); }

// A name as a notice shows it: a name of hundreds of characters would fill
// the notice and push out the reason, so its middle gives way to "...".
std::string shown(const char *name) {
  constexpr size_t HEAD = 40, TAIL = 60;
  const std::string n = name ? name : "";
  if (n.size() <= HEAD + TAIL + 3) return n;
  return n.substr(0, HEAD) + "..." + n.substr(n.size() - TAIL);
}

// Runs `command` with /bin/sh, the file `input` as its standard input;
// its exit status, or -1 when it could not be run.
int runCommand(const std::string &command, const std::string &input) {
  const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  // The child is reaped here, not by a handler of the child-exit signal.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &old);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (dup2(in, 0) < 0) _exit(127);
    CVdefault_file_size_signal();
    char sh[] = "/bin/sh", dashc[] = "-c";
    char *argv[] = {sh, dashc, const_cast<char *>(command.c_str()), nullptr};
    execv(sh, argv);
    _exit(127);
  }
  close(in);
  int status = -1;
  if (pid > 0) {
    int st;
    pid_t r;
    while ((r = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
    }
    if (r == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return status;
}

// Drops the temporary of the save under way.
void dropTemp() {
  if (outSave) {
    outSave.reset();
  } else if (outPipedFd >= 0) {
    close(outPipedFd);
    outPipedFd = -1;
  } else if (!outFileName.empty()) {
    unlink(outFileName.c_str());
  }
}

FILE *openFailed(const char *name, const char *why) {
  notice(cv_format("Can't write file '%s'\n\n  %s.", shown(name).c_str(), why), "\nBummer");
  outFileName.clear();
  outTarget.clear();
  return nullptr;
}

// The descriptor under the output stream and the first error a write met
// on it: a writer learns only that its stream failed, the notice says why
// ("No space left on device", "File too large").
struct OutStream {
  int fd = -1;
  int err = 0;
};
OutStream outStream;

ssize_t outWrite(void *c, const char *buf, size_t n) {
  auto *s = static_cast<OutStream *>(c);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = write(s->fd, buf + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (!s->err) s->err = r < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

int outSeek(void *c, off64_t *off, int whence) {
  auto *s = static_cast<OutStream *>(c);
  const off64_t r = lseek64(s->fd, *off, whence);
  if (r < 0) return -1;
  *off = r;
  return 0;
}

int outClose(void *c) {
  auto *s = static_cast<OutStream *>(c);
  const int r = close(s->fd);
  s->fd = -1;
  return r;
}

// The stream of a save on a copy of the temporary's descriptor, which the
// stream closes; null (errno set) when it cannot be had.
FILE *outStreamOn(int fd) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  outStream = OutStream{own, 0};
  cookie_io_functions_t io{nullptr, outWrite, outSeek, outClose};
  FILE *fp = fopencookie(&outStream, "w", io);
  if (!fp) {
    const int err = errno;
    close(own);
    errno = err;
  }
  return fp;
}

}  // namespace

FILE *OpenOutFile(const char *name) {
  if (!name || !*name) return nullptr;
  // A save that was never closed is given up.
  outSave.reset();
  if (outPipedFd >= 0) close(outPipedFd);
  outPipedFd = -1;
  outFileName = name;
  outTarget.clear();
  outFilePiped = 0;
  if (!dirPath.empty() && chdir(dirPath.c_str()) != 0) {
    // Names from the dialog are full names; a relative one then stays
    // relative to where the process is.
  }

  if (name[0] == '!' || name[0] == '|') {
    const char *dir = tmpdir[0] ? tmpdir : "/tmp";
    std::string temp;
    int fd = CVunnamed_temp(dir, temp);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
      fd = CVtemp_file(dir, "pv", temp);
      if (fd < 0) return openFailed(cv_format("%s/pv", dir).c_str(), strerror(errno));
    }
    FILE *fp = outStreamOn(fd);
    if (!fp) {
      const int err = errno;
      close(fd);
      if (!unnamed) unlink(temp.c_str());
      return openFailed(temp.c_str(), strerror(err));
    }
    if (unnamed) outPipedFd = fd;
    else close(fd);
    outFileName = temp;
    outFilePiped = 1;
    return fp;
  }

  // Replacing a link replaces what it points to; the link stays.
  std::string target = name;
  struct stat old;
  const bool exists = stat(name, &old) == 0;
  // A name too long for the system, or a directory on the way that is none
  // or may not be searched, is told before anything is written.
  if (!exists && errno != ENOENT) return openFailed(name, strerror(errno));
  if (exists) {
    // Only a plain file is replaced: a device or a pipe would be swapped
    // for a file of that name, or written in place without a way back.
    if (S_ISDIR(old.st_mode)) return openFailed(name, strerror(EISDIR));
    if (!S_ISREG(old.st_mode)) return openFailed(name, "not a regular file");
    // A file the user may not write is not replaced behind its back.
    if (access(name, W_OK) != 0) return openFailed(name, strerror(errno));
    const char *labels[2] = {"\nOk", "\033Cancel"};
    if (outFileAsk(cv_format("Overwrite existing file '%s'?", shown(name).c_str()).c_str(), labels, 2) != 0) {
      outFileName.clear();
      return nullptr;
    }
    if (char *real = realpath(name, nullptr)) {
      target = real;
      free(real);
    }
  }
  outSave = std::make_unique<CvSaveFile>(target);
  FILE *fp = outSave->failed() ? nullptr : outStreamOn(outSave->fd());
  if (!fp) {
    const int err = outSave->failed() ? outSave->error() : errno;
    outSave.reset();
    return openFailed(name, strerror(err));
  }
  // A writer that opens the output by name (TIFF) opens the temporary.
  outFileName = outSave->temp();
  outTarget = target;
  return fp;
}

int CloseOutFile(FILE *fp, const char *name, int errorFlag) {
  if (!name) name = "";
  if (!fp) return 1;
  const std::string temp = outFileName;
  // What the file system refused, in words, after the notice's own text.
  auto why = [](int err) { return err ? cv_format("\n\n  %s.", strerror(err)) : std::string(); };
  if (errorFlag) {
    fflush(fp);  // what the writer left in the buffer may tell why
    const int err = outStream.err;
    fclose(fp);
    notice(cv_format("Couldn't write file '%s'.", shown(name).c_str()) + why(err), "\nBummer!");
    dropTemp();
    return 1;
  }
  // A file is saved only once its bytes are on the disk.
  errno = 0;
  const bool flushed = fflush(fp) == 0 && !ferror(fp);
  int err = outStream.err;
  if (!flushed || err) {
    // The writer did not notice that its bytes were refused.
    if (!err) err = errno ? errno : EIO;
    fclose(fp);
    notice(cv_format("Couldn't write file '%s'.", shown(name).c_str()) + why(err), "\nBummer!");
    dropTemp();
    return 1;
  }
  if (fsync(outStream.fd) != 0 && errno != EINVAL) err = errno;
  if (fclose(fp) != 0 && !err) err = errno;
  if (err) {
    notice(cv_format("Can't close file '%s'\n\n  %s.", shown(name).c_str(), strerror(err)), "\nWeird!");
    dropTemp();
    return 1;
  }
  struct stat st;
  if (DEBUG && stat(temp.c_str(), &st) == 0)
    SetISTR(0, "Successfully wrote '%s'%s", outTarget.empty() ? temp.c_str() : outTarget.c_str(),
            cv_format("  (%ld bytes)", static_cast<long>(st.st_size)).c_str());

  if (outFilePiped) {
    const std::string command = name + 1;
    OpenAlert(cv_format("Doing command: '%s'", command.c_str()).c_str());
    const int status = runCommand(command, temp);
    dropTemp();
    if (status != 0) {
      notice(cv_format("Unable to complete command:\n  %s", command.c_str()), "\nThat Sucks!");
      return 1;
    }
    if (DEBUG) SetISTR(0, "Successfully completed command.");
  } else {
    const bool saved = outSave && outSave->commit();
    const int e = outSave ? outSave->error() : EBADF;
    outSave.reset();
    if (!saved) {
      openFailed(name, strerror(e));
      return 1;
    }
  }
  lastSaveValid = 1;
  lastSaveFormat = saveChoice.format;
  lastSaveColors = saveChoice.colors;
  lastSaveName = name;
  return 0;
}

// ---- change poll

time_t (*pollClock)() = [] { return time(nullptr); };

namespace {

struct PollState {
  off_t size;
  time_t mtime;
};
bool pollHaveBase, pollHaveSeen;
PollState pollBase, pollSeen;
time_t pollSeenTime;

// The current file of the viewer's list, resolved against the directory
// the list was made in (the dialog may have changed the process's).
bool currentFile(std::string *path) {
  if (!namelist || curname < 0 || curname >= numnames || !namelist[curname]) return false;
  const char *n = namelist[curname];
  if (strcmp(n, "<stdin>") == 0) return false;
  *path = (n[0] == '/' || !initdir[0]) ? std::string(n) : std::string(initdir) + "/" + n;
  return true;
}

bool examine(PollState *ps) {
  std::string path;
  struct stat st;
  if (!currentFile(&path) || stat(path.c_str(), &st) != 0) return false;
  ps->size = st.st_size;
  ps->mtime = st.st_mtime;
  return true;
}

}  // namespace

void InitPoll() {
  pollHaveSeen = false;
  pollHaveBase = examine(&pollBase);
  if (pollHaveBase && DEBUG)
    fprintf(stderr, " origStat.size=%ld,  origStat.mtime=%d\n", static_cast<long>(pollBase.size),
            static_cast<int>(pollBase.mtime));
}

int CheckPoll(int delay) {
  PollState now;
  if (!pollHaveBase || !examine(&now)) return 0;
  if (DEBUG) fprintf(stderr, " st.size=%ld,  st.mtime=%d\n", static_cast<long>(now.size), static_cast<int>(now.mtime));
  if (now.size == pollBase.size && now.mtime == pollBase.mtime) return 0;
  if (!pollHaveSeen || now.size != pollSeen.size || now.mtime != pollSeen.mtime) {
    pollSeen = now;
    pollHaveSeen = true;
    pollSeenTime = pollClock();
    return 0;
  }
  // The file has kept its new state for longer than the delay: the writer
  // is done with it. An empty file is still being written.
  if (now.size > 0 && pollClock() - pollSeenTime > delay) {
    pollBase = now;
    pollHaveSeen = false;
    return 1;
  }
  return 0;
}
