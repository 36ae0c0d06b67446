// Variable files, their icons and their buffered file layer.
#include "icons/varfile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/escape.h"
#include "core/flowicons.h"
#include "core/param.h"
#include "core/report.h"
#include "core/search.h"
#include "core/var.h"
#include "core/walk.h"
#include "lib/pathfile.h"
#include "lib/regfile.h"
#include "lib/savefile.h"
#include "smo/smofile.h"

namespace {

constexpr int ERR_FILE_MISSING = 22009;
constexpr int ERR_VARFILE_OPEN = 22033;
constexpr int ERR_NO_APPEND_FILE = 22040;
constexpr int ERR_NOT_WRITTEN = 22062;
constexpr int ERR_NO_SAVE_NAME = 22318;
// Names the variable icons accept: 20 characters before the subscript, and
// a resolved subscript holds a 19-character value.
constexpr std::size_t ICON_NAME_MAX = 20;

// Mode verbs of the icons.
constexpr int VERB_APPEND = 104;
constexpr int VERB_SINGLE = 230;
constexpr int VERB_UPDATE = 252;

const char *const OPEN_FAILURE = "\n[UB_Fopen] File Access Problem\n";

// A save that the user's escape ended while it waited on another program:
// nothing is told, and the run ends.
constexpr int ESCAPED = ECANCELED;
// How often a wait on another program looks again.
constexpr int LOOK_MS = 20;

bool writing(const UbFile *f) { return f && (f->flags & UB_WRITING); }

// The run's events while a save waits; false once the user has escaped.
bool serve_events() { return CVprocessEventsPending() != 0; }

ssize_t quiet_write(int fd, const void *data, std::size_t length) {
  for (;;) {
    const ssize_t n = ::write(fd, data, length);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// A write to a pipe whose reader has gone fails (EPIPE) instead of ending
// the program by its signal.
ssize_t pipe_write(int fd, const void *data, std::size_t length) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  const ssize_t n = quiet_write(fd, data, length);
  const int err = errno;
  if (n < 0 && err == EPIPE) {
    const timespec none{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n;
}

// Waits until a pipe or device takes bytes again, serving the run's
// events: 0, EAGAIN when it took nothing within the save's time limit,
// ESCAPED, or the error of the wait.
int wait_writable(int fd) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(CVsave_wait_ms());
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    const int n = poll(&p, 1, LOOK_MS);
    // Ready, or an error or hang-up that the next write tells.
    if (n > 0) return 0;
    if (n < 0 && errno != EINTR) return errno;
    if (Clock::now() >= deadline) return EAGAIN;
    if (!serve_events()) return ESCAPED;
  }
}

bool flush(UbFile *f) {
  // A short write is followed by another, so that the failure's own error
  // (EFBIG at the file size limit, ENOSPC) is what the file keeps.
  int done = 0;
  while (!f->failed && done < f->pos) {
    const void *from = f->buf + done;
    const auto length = static_cast<std::size_t>(f->pos - done);
    const ssize_t n = f->waits ? pipe_write(f->fd, from, length)
                      : f->quiet ? quiet_write(f->fd, from, length)
                                 : _MWRITE(f->fd, from, length);
    if (n < 0 && errno == EAGAIN && f->waits) {
      // Full: its reader has not taken what came before.
      if (const int err = wait_writable(f->fd)) {
        f->failed = 1;
        f->error = err;
      }
      continue;
    }
    if (n <= 0) {
      f->failed = 1;
      f->error = n < 0 && errno ? errno : EIO;
    } else {
      done += static_cast<int>(n);
    }
  }
  f->pos = 0;
  return !f->failed;
}

// The next bufferful of a reading file, no more than is left of it; false
// when the read failed.
ssize_t quiet_read(int fd, void *buffer, std::size_t size) {
  std::size_t got = 0;
  auto *out = static_cast<char *>(buffer);
  while (got < size) {
    const ssize_t n = ::read(fd, out + got, size - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool fill(UbFile *f) {
  // Asked between blocks: the escape ends the reading as the file's end
  // would, and is no failure of the file.
  if (f->pace.step(static_cast<std::size_t>(f->count))) {
    f->escaped = 1;
    f->left = 0;
  }
  const std::size_t want = f->left < UB_READSIZE ? static_cast<std::size_t>(f->left) : UB_READSIZE;
  const ssize_t n = want == 0 ? 0 : f->quiet ? quiet_read(f->fd, f->buf, want) : _MREAD(f->fd, f->buf, want);
  if (n < 0 && !f->error) f->error = errno ? errno : EIO;
  f->pos = 0;
  f->count = n > 0 ? static_cast<int>(n) : 0;
  f->left -= f->count;
  return n >= 0;
}

int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line into out: at most max characters kept (the rest of a longer
// line is read past, so the next line is found), bytes below 32 dropped, an
// escaped line decoded. True at the end of the file. The file layer reads
// no more than the file held when it was opened, which bounds the time
// whatever the lines look like; the line is taken from the buffer a stretch
// at a time, up to its line feed.
bool read_line(UbFile *f, char *out, int max, bool *escaped_out = nullptr) {
  int n = 0;
  auto keep = [&](int c) {
    if (c != 0 && n < max) out[n++] = static_cast<char>(c);
  };
  bool first = true, escaped = false, end = true;
  // Escape state: 0 plain, 1 after "\", 2 after "\x", 3 after one hex digit.
  int state = 0, code = 0;
  for (;;) {
    if (f->pos >= f->count) {
      fill(f);
      if (f->count == 0) break;
    }
    const unsigned char *from = f->buf + f->pos, *limit = f->buf + f->count;
    const auto *nl = static_cast<const unsigned char *>(std::memchr(from, '\n', static_cast<std::size_t>(limit - from)));
    const unsigned char *stop = nl ? nl : limit;
    for (const unsigned char *p = from; p < stop; ++p) {
      // A full line keeps nothing more: the rest is only read past.
      if (n >= max && !first) break;
      const int c = *p;
      if (first) {
        first = false;
        if (c == VARFILE_ESCAPE) {
          escaped = true;
          continue;
        }
      }
      if (c < 32) continue;
      if (!escaped) {
        keep(c);
        continue;
      }
      switch (state) {
        case 0:
          if (c == '\\') state = 1;
          else keep(c);
          break;
        case 1:
          state = 0;
          switch (c) {
            case 'n': keep('\n'); break;
            case 'r': keep('\r'); break;
            case 't': keep('\t'); break;
            case 'x': state = 2; break;
            default: keep(c); break;   // "\\", and any other character as itself
          }
          break;
        case 2:
          if (hex_digit(c) < 0) {
            state = 0;
            keep(c);
          } else {
            code = hex_digit(c);
            state = 3;
          }
          break;
        default:
          state = 0;
          if (hex_digit(c) >= 0) {
            keep(code * 16 + hex_digit(c));
          } else {
            keep(code);
            if (c == '\\') state = 1;
            else keep(c);
          }
          break;
      }
    }
    f->pos = static_cast<int>(stop - f->buf);
    if (nl) {
      ++f->pos;
      end = false;
      break;
    }
  }
  if (state == 1) keep('\\');
  if (state == 3) keep(code);
  out[n] = '\0';
  if (escaped_out) *escaped_out = escaped;
  return end;
}

// A line that an unescaped write would change or split.
bool needs_escape(const char *text, bool value) {
  if (value && text[0] == '\\' && text[1] == 'n') return true;
  for (const char *p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) < 32) return true;
  return false;
}

int write_line(UbFile *f, const char *text, bool value) {
  int result = 0;
  auto put = [&](int c) {
    if (ub_fputc(f, c) < 0) result = -1;
  };
  if (!text) text = "";
  if (!needs_escape(text, value)) {
    if (ub_fputs(f, text) < 0) result = -1;
  } else {
    put(VARFILE_ESCAPE);
    for (const char *p = text; *p; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '\\' || c == '\n' || c == '\r' || c == '\t') {
        put('\\');
        put(c == '\\' ? '\\' : c == '\n' ? 'n' : c == '\r' ? 'r' : 't');
      } else if (c < 32) {
        static const char digits[] = "0123456789ABCDEF";
        put('\\');
        put('x');
        put(digits[c >> 4]);
        put(digits[c & 15]);
      } else {
        put(c);
      }
    }
  }
  put('\n');
  return result;
}

unsigned char fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool equal_folded(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

bool is_system_name(const char *name) { return name[0] == '@' && name[1] == '_'; }

// Every pair of an open file, in file order, to take(name, value), whose
// name buffer has room for the "@" the store may put in front. take returns
// 1 to go on, 0 to stop with success, -1 to stop with failure.
template <class Take> int read_pairs(UbFile *f, Take take) {
  char name[VARFILE_NAME_MAX + 2];
  char value[VARFILE_VALUE_MAX + 1];
  for (;;) {
    bool end = RUNload_var_name(f, name);
    if (name[0] != '@') {
      if (end) return 1;
      continue;
    }
    value[0] = '\0';
    if (!end) end = RUNload_var_value(f, value);
    const int r = take(name, value);
    if (r <= 0) return r < 0 ? -1 : 1;
    if (end) return 1;
  }
}

// ---------------------------------------------------------------------------
// Loading a whole file: its plain variables are set in the store's name
// order, not the file's. Set in a shuffled file's order, each new variable
// lands anywhere in the store's lists, which in a large store is a fetch
// from memory for every one of them; set in order, each goes right after
// the one before. A plain variable is one named without subscript and
// outside the system names, set as written: setting it touches no other
// variable, so only two lines for the same name depend on their order, and
// a stable sort keeps the later one later. Every other line sets the
// pairs gathered so far first, so that its effects (a subscript read from
// a variable, a system value, a refused name that ends the read) come
// where the file has them.

// A name the store takes as written for a variable of its own: "@", then
// no blank (the store cuts a name there), no bracket, not a system name,
// and short enough that it is not refused.
bool is_plain_name(const char *name) {
  if (name[0] != '@' || is_system_name(name)) return false;
  const std::size_t n = std::strcspn(name, " []");
  return !name[n] && n <= static_cast<std::size_t>(VAR_NAME_MAX);
}

class LoadBatch {
 public:
  explicit LoadBatch(VarHandle *tree) : tree_(tree) {}
  LoadBatch(const LoadBatch &) = delete;
  LoadBatch &operator=(const LoadBatch &) = delete;

  // Gathers a plain pair (is_plain_name); false when the batch was full and
  // setting it failed.
  bool add(const char *name, const char *value) {
    const std::size_t len = std::strlen(value);
    if (pairs_.size() >= MAX_PAIRS || text_.size() + len + 1 > MAX_TEXT) {
      if (!flush()) return false;
    }
    Pair p{};
    const std::size_t name_len = std::strlen(name);
    std::memcpy(p.name, name, name_len);
    longest_ = std::max(longest_, name_len);
    p.value = static_cast<std::uint32_t>(text_.size());
    text_.append(value, len + 1);
    pairs_.push_back(p);
    return true;
  }

  // Sets the pairs gathered, in name order; false when the store could not
  // make a variable (out of memory, reported), which ends the load.
  bool flush() {
    sort();
    bool ok = true;
    const std::size_t n = pairs_.size();
    for (std::size_t i = 0; i < n; ++i) {
      // The values lie in file order: the one a few pairs ahead is asked
      // for now, so that its fetch overlaps the inserts before it.
      __builtin_prefetch(text_.data() + pairs_[std::min(i + AHEAD, n - 1)].value);
      const Pair &p = pairs_[i];
      char name[VAR_NAME_MAX + 2] = {};   // room for the "@" the store may add
      std::memcpy(name, p.name, sizeof p.name);
      const VarHandle h = VARins_var(tree_, name);
      if (h == VAR_NONE) {
        ok = false;
        break;
      }
      VARput_vvalue(h, text_.data() + p.value);
    }
    pairs_.clear();
    text_.clear();
    longest_ = 0;
    return ok;
  }

 private:
  // A flush every 131,072 pairs or 8 MB of values bounds what a huge file
  // holds in memory at once; a batch that size already orders most of the
  // work.
  static constexpr std::size_t MAX_PAIRS = std::size_t{1} << 17;
  static constexpr std::size_t MAX_TEXT = std::size_t{8} << 20;
  static constexpr std::size_t KEY = VAR_NAME_MAX;
  static constexpr std::size_t AHEAD = 8;
  struct Pair {
    char name[KEY];         // as written; zero bytes after the name
    std::uint32_t value;    // offset of the value's text in text_
  };

  // The store's order: bytes folded to upper case, compared unsigned, a
  // shorter name before a longer one it begins. A stable radix sort on the
  // bytes from the last to the first gives it, the zero bytes after a name
  // sorting first; positions where every name has the same byte are passed
  // over (the "@", and the ends of the names). Each pass moves the pairs
  // themselves, reading them in order, so that the inserts read them in
  // order too.
  static unsigned key(const Pair &p, std::size_t at) {
    const auto c = static_cast<unsigned char>(p.name[at]);
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
  }
  void sort() {
    const std::size_t n = pairs_.size();
    if (n < 2) return;
    std::vector<std::array<std::uint32_t, 256>> counts(longest_);
    for (auto &c : counts) c.fill(0);
    for (const Pair &p : pairs_)
      for (std::size_t at = 0; at < longest_; ++at) ++counts[at][key(p, at)];
    spare_.resize(n);
    for (std::size_t at = longest_; at-- > 0;) {
      auto &count = counts[at];
      if (std::find(count.begin(), count.end(), n) != count.end()) continue;
      std::uint32_t start = 0;
      for (std::uint32_t &c : count) {
        const std::uint32_t k = c;
        c = start;
        start += k;
      }
      for (const Pair &p : pairs_) spare_[count[key(p, at)]++] = p;
      pairs_.swap(spare_);
    }
  }

  VarHandle *tree_;
  std::vector<Pair> pairs_, spare_;
  std::string text_;   // the values, each ended by a zero byte
  std::size_t longest_ = 0;   // of the names gathered
};

// Every pair of an open file into the tree: plain variables through the
// batch, every other line by `other` (name, value: 1 to go on, -1 to stop
// with failure) after the batch is set. 1, or -1 when the load stopped.
template <class Other> int load_pairs(UbFile *f, VarHandle *tree, Other other) {
  LoadBatch batch(tree);
  const int r = read_pairs(f, [&](char *name, const char *value) {
    if (is_plain_name(name)) return batch.add(name, value) ? 1 : -1;
    if (!batch.flush()) return -1;
    return other(name, value);
  });
  // The user's escape ends the run: the pairs not yet set are dropped, so
  // that stopping does not wait for them.
  if (f->escaped) return -1;
  // A load that stopped has set what came before the line that stopped it.
  return batch.flush() ? r : -1;
}

VarHandle insert(VarHandle *tree, const std::string &name) {
  std::string buf = name;
  buf.append(2, '\0');
  return VARins_var(tree, buf.data());
}

// The variable or element a name denotes, without creating it.
VarHandle lookup(VarHandle tree, const char *name) {
  if (VarHandle s = VARis_sys_var(name)) return s;
  return VARlocate_variable(tree, name);
}

// A user variable that is an array, named without subscript.
VarNode *array_named(VarHandle tree, const char *name) {
  if (std::strchr(name, '[')) return nullptr;
  VarNode *v = VARget_vlink(VARlocate_variable(tree, name));
  return (v && VARget_vlink(v->elements)) ? v : nullptr;
}

int write_pair(UbFile *f, const char *name, const char *value) {
  const int a = RUNsave_var_name(f, name);
  const int b = RUNsave_var_value(f, value);
  return a < 0 || b < 0 ? -1 : 0;
}

void write_elements(UbFile *f, const VarNode *array) {
  for (VarHandle e = array->elements; VarNode *el = VARget_vlink(e); e = el->elements) {
    const std::string name = std::string(array->name) + "[" + el->name + "]";
    write_pair(f, name.c_str(), el->value);
  }
}

// The tree by the format: arrays as their elements, system names left out.
void write_tree(UbFile *f, VarHandle tree) {
  for (VarHandle h = tree; VarNode *v = VARget_vlink(h); h = v->next) {
    if (is_system_name(v->name)) continue;
    if (VARget_vlink(v->elements)) write_elements(f, v);
    else write_pair(f, v->name, v->value);
  }
}

bool file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// ---------------------------------------------------------------------------
// Writing a file whole or not at all: a new file, an update and an append
// alike go through a temporary that takes the file's place only once it is
// completely written and on the disk (an append copies the file into it
// first). A failure, or a kill at any moment, leaves the file as it was or
// as the save made it, never a part of a save. Only what is no stored file,
// a device or a pipe named as the file, is written to directly. Every
// failure is told once, with the system's reason taken where it failed.
//
// Runs saving one file take turns: each holds the file's lock from before
// it reads the file (an update, an append) until its new file is in place,
// so what another run saved in between stays. A wait on another program,
// for that lock or for a pipe to be read, serves the run's events, so that
// the escape key ends it, and gives up with a report after the save's time
// limit.

struct Output {
  UbFile *file = nullptr;
  std::string path;                   // as named: what the reports show
  std::string target;                 // the file written: an append's is the one a link leads to
  std::unique_ptr<CvSaveFile> save;   // the temporary; none when written directly
  CvSaveLock lock;
  bool fresh = false;    // nothing was there: the file goes in place only while nothing is
  bool waited = false;   // the failure came after waiting on another program
  int error = 0;         // why the open failed
  Output() = default;
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;
  ~Output() {
    if (!file) return;
    // A direct write's descriptor is ours; a temporary's is the save's.
    if (!save) close(file->fd);
    std::free(file);
  }
};

// Tries at a new file when another run keeps putting one in its place
// first: after one, the file is there to be locked, so a second try is
// the most a save needs.
constexpr int RACE_TRIES = 8;

// The system's reason, or what the program waited for in vain.
std::string reason(int err, bool waited) {
  if (waited) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g s", CVsave_wait_ms() / 1000.0);
    if (err == ETIMEDOUT) return std::string("Another program has kept the file locked for ") + seconds;
    if (err == ENXIO) return std::string("No program has opened it for reading in ") + seconds;
    if (err == EAGAIN) return std::string("The program reading it has taken nothing for ") + seconds;
  }
  return std::strerror(err ? err : EIO);
}

// A failure is told once; an escape, which ends the run, is not.
void report(const Output &out, int err, bool opening) {
  if (err == ESCAPED) return;
  // The file layer's line on standard output, as every open of it prints.
  if (opening) {
    std::printf("%s\nError opening specified file: %s\n", OPEN_FAILURE, out.path.c_str());
    std::fflush(stdout);
  }
  const std::string text = "\nFile : " + out.path + "\n" + reason(err, out.waited);
  CVbeep(ERR_NOT_WRITTEN, text.c_str());
}

// A writing file on a descriptor whose failures the caller tells.
UbFile *quiet_writer(int fd) {
  auto *f = static_cast<UbFile *>(std::calloc(1, sizeof(UbFile)));
  if (!f) return nullptr;
  f->flags = UB_WRITING;
  f->fd = fd;
  f->quiet = 1;
  return f;
}

// What the end of a variable file needs before pairs are appended to it, so
// that the first appended line is read as a name and the file's own lines
// as they were read before: its last line ended, and a name line without
// its value line given an empty one (the value a load gives it). Read by
// the loader's own rules. False when the file cannot be read (err set).
bool ending_for_append(int fd, std::string &ending, int &err) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    err = errno;
    return false;
  }
  ending.clear();
  if (st.st_size == 0) return true;
  UbFile *f = static_cast<UbFile *>(std::calloc(1, sizeof(UbFile)));
  if (!f) {
    err = ENOMEM;
    return false;
  }
  f->fd = fd;
  f->quiet = 1;
  f->left = st.st_size;
  bool ok = fill(f);
  bool value_missing = false;
  char name[VARFILE_NAME_MAX + 2];
  char value[VARFILE_VALUE_MAX + 1];
  while (ok) {
    bool end = RUNload_var_name(f, name);
    if (name[0] != '@') {
      if (end) break;
      continue;
    }
    // A name line last in the file, ended or not: its value line is missing.
    if (end || (f->left == 0 && f->pos >= f->count)) {
      value_missing = true;
      break;
    }
    if (RUNload_var_value(f, value)) break;
  }
  if (f->error) {
    ok = false;
    err = f->error;
  } else if (f->escaped) {
    ok = false;
    err = ESCAPED;
  }
  std::free(f);
  if (!ok) return false;
  unsigned char last = 0;
  if (pread(fd, &last, 1, st.st_size - 1) != 1) {
    err = errno ? errno : EIO;
    return false;
  }
  if (last != '\n') ending += '\n';
  if (value_missing) ending += '\n';
  return true;
}

// Copies the file to append to into the temporary, and what its end needs.
bool copy_for_append(const std::string &path, CvSaveFile &save, int &err) {
  const int from = CVopen_regular(path.c_str(), O_CLOEXEC);
  if (from < 0) {
    err = errno;
    return false;
  }
  std::string ending;
  bool ok = ending_for_append(from, ending, err);
  std::vector<char> block(std::size_t{1} << 16);
  CvEscapePace pace;
  for (off_t at = 0; ok;) {
    const ssize_t n = pread(from, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (pace.step(block.size())) {
      err = ESCAPED;
      ok = false;
    } else if (n < 0) {
      err = errno;
      ok = false;
    } else if (n == 0) {
      break;
    } else if (!save.write(block.data(), static_cast<std::size_t>(n))) {
      err = save.error();
      ok = false;
    } else {
      at += n;
    }
  }
  close(from);
  if (ok && !ending.empty() && !save.write(ending.data(), ending.size())) {
    err = save.error();
    ok = false;
  }
  return ok;
}

// An open that failed: told unless `tell` is false; out.error says why.
bool failed(Output &out, int err, bool opening, bool tell) {
  out.error = err ? err : EIO;
  out.save.reset();
  if (tell) report(out, out.error, opening);
  return false;
}

// Opens a device or a pipe named as the file, to be written to directly. A
// pipe that no program reads yet is waited for.
bool open_direct(Output &out, const struct stat &st, bool tell) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(CVsave_wait_ms());
  int fd;
  while ((fd = open(out.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err != ENXIO || !S_ISFIFO(st.st_mode)) return failed(out, err, true, tell);
    if (Clock::now() >= deadline) {
      out.waited = true;
      return failed(out, ENXIO, true, tell);
    }
    if (!serve_events()) return failed(out, ESCAPED, true, tell);
    poll(nullptr, 0, LOOK_MS);
  }
  out.file = quiet_writer(fd);
  if (!out.file) {
    close(fd);
    return failed(out, ENOMEM, false, tell);
  }
  out.file->waits = 1;
  return true;
}

// Finds what the save writes and waits for its turn: a stored file is
// locked; a device or a pipe is opened (with `direct`; an update, which
// must read the file first, leaves it to the reader to refuse). False after
// telling why not, unless `tell` is false.
bool begin_output(Output &out, const std::string &path, bool append, bool direct = true, bool tell = true) {
  out.path = path;
  out.target = path;
  // An append adds to the file a link names; a new file replaces the link.
  struct stat link {};
  if (append && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char *real = realpath(path.c_str(), nullptr)) {
      out.target = real;
      std::free(real);
    }
  }
  struct stat st {};
  const bool exists = (append ? stat(out.target.c_str(), &st) : lstat(path.c_str(), &st)) == 0;
  if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode))
    return direct ? open_direct(out, st, tell) : true;
  const int err = out.lock.lock(out.target, serve_events);
  if (err) {
    out.waited = err == ETIMEDOUT;
    return failed(out, err, false, tell);
  }
  // A new file where nothing at all is, not even a link that leads nowhere
  // (that one the new file replaces).
  struct stat any {};
  out.fresh = out.lock.absent() && lstat(out.target.c_str(), &any) != 0 && errno == ENOENT;
  return true;
}

// The temporary (with an append's copy of the file), once it is the save's
// turn; a device or a pipe is open already.
bool open_output(Output &out, bool append, bool tell = true) {
  if (out.file) return true;
  out.save = std::make_unique<CvSaveFile>(out.target);
  if (out.save->failed()) return failed(out, out.save->error(), true, tell);
  int err = 0;
  if (append && !out.fresh && file_exists(out.target) && !copy_for_append(out.target, *out.save, err))
    return failed(out, err, false, tell);
  out.file = quiet_writer(out.save->fd());
  if (!out.file) return failed(out, ENOMEM, false, tell);
  return true;
}

enum class Closed { WRITTEN, FAILED, RACED };

// Writes out what is held and puts the file in place (with `keep`); a
// failure is told. RACED, told to nobody, when the new file was to go where
// nothing was and another run put one there first: the save must begin
// again with that file.
Closed close_output(Output &out, bool keep) {
  UbFile *f = out.file;
  out.file = nullptr;
  if (!f) return Closed::FAILED;
  const bool written = keep && flush(f);
  const int err = f->error;
  out.waited = f->waits && err == EAGAIN;
  if (!out.save) {
    const bool closed = close(f->fd) == 0;
    const int close_err = errno;
    std::free(f);
    if (keep && !written) report(out, err, false);
    else if (keep && !closed) report(out, close_err, false);
    return written && closed ? Closed::WRITTEN : Closed::FAILED;
  }
  // The descriptor belongs to the save: the buffer goes, the save commits
  // (or, not kept, removes the temporary).
  std::free(f);
  std::unique_ptr<CvSaveFile> save = std::move(out.save);
  if (!keep) return Closed::FAILED;
  if (!written) {
    report(out, err, false);
    return Closed::FAILED;
  }
  if (!save->commit(out.fresh)) {
    if (out.fresh && save->error() == EEXIST) return Closed::RACED;
    report(out, save->error(), false);
    return Closed::FAILED;
  }
  return Closed::WRITTEN;
}

// Runs `attempt` (an Output of its own each time) until its file is written
// or it fails; a save that kept losing the race for a new file says so.
template <class Attempt> int save_in_turn(Attempt attempt) {
  for (int tries = 1;; ++tries) {
    Output out;
    const Closed c = attempt(out);
    if (c != Closed::RACED) return c == Closed::WRITTEN ? 1 : 0;
    if (tries == RACE_TRIES) {
      report(out, EEXIST, false);
      return 0;
    }
  }
}

// A bare file name is completed with the path kind; a path is taken as the
// caller gave it (the icons have completed it already).
std::string resolve(int kind, const char *name) {
  if (std::strchr(name, '/')) return name;
  const char *r = CVMadd_path(kind, name);
  return r ? r : name;
}

// ---------------------------------------------------------------------------
// Update: the file's variables are read into a tree of their own, the named
// variable (or every variable) of the program is brought in, and the whole
// tree is written back.

struct UpdateTree {
  VarHandle tree = VAR_NONE;
  // System variables of the file ("@_" names), kept as lines: in a tree
  // they would set the program's own system variables.
  std::vector<std::pair<std::string, std::string>> system;
  ~UpdateTree() { VARdlc_vall(tree); }

  void set_system(const std::string &name, const char *value) {
    for (auto &line : system)
      if (equal_folded(line.first.c_str(), name.c_str())) {
        line.second = value;
        return;
      }
    system.emplace_back(name, value);
  }
  bool set(const std::string &name, const char *value) {
    if (is_system_name(name.c_str())) {
      set_system(name, value);
      return true;
    }
    VarHandle h = insert(&tree, name);
    if (h == VAR_NONE) return false;
    VARput_vvalue(h, value);
    return true;
  }
};

bool read_for_update(UpdateTree &u, const std::string &path) {
  if (!file_exists(path)) return true;
  UbFile *f = ub_fopen(path.c_str(), O_RDONLY, 0);
  if (!f) {
    CVbeep(ERR_VARFILE_OPEN, ("\nFile : " + path).c_str());
    return false;
  }
  const int r = load_pairs(f, &u.tree, [&](char *name, const char *value) { return u.set(name, value) ? 1 : -1; });
  ub_fclose(f);
  return r > 0;
}

bool bring_array(UpdateTree &u, const VarNode *array) {
  // The array as the program holds it now replaces the file's elements.
  if (VarNode *old = VARget_vlink(VARlocate_variable(u.tree, array->name))) {
    VarHandle e = old->elements;
    old->elements = VAR_NONE;
    while (VarNode *el = VARget_vlink(e)) {
      e = el->elements;
      VARdlc_vnode(reinterpret_cast<VarHandle>(el));
    }
  }
  for (VarHandle e = array->elements; VarNode *el = VARget_vlink(e); e = el->elements)
    if (!u.set(std::string(array->name) + "[" + el->name + "]", el->value ? el->value : "")) return false;
  return true;
}

int update_file(VarHandle *tree, const std::string &path, const char *name) {
  // The file is read in the save's turn, so that what another run saved
  // before stays in it.
  return save_in_turn([&](Output &out) {
    if (!begin_output(out, path, false, false)) return Closed::FAILED;
    UpdateTree u;
    if (!read_for_update(u, path)) return Closed::FAILED;
    if (name[0] == '@') {
      char *heap = nullptr;
      const char *resolved = RUNis_var_array(tree, name, &heap);
      if (!resolved) return Closed::FAILED;
      bool ok = true;
      if (const VarNode *array = array_named(*tree, resolved)) ok = bring_array(u, array);
      else if (*resolved) ok = u.set(resolved, VARget_vvalue(lookup(*tree, resolved)));
      const bool empty = !*resolved;
      std::free(heap);
      if (!ok) return Closed::FAILED;
      if (empty) return Closed::WRITTEN;   // nothing to write is no failure
    } else {
      // No variable named: every variable of the program, and the file's
      // other variables stay.
      for (VarHandle h = *tree; VarNode *v = VARget_vlink(h); h = v->next) {
        if (is_system_name(v->name)) continue;
        const bool ok = VARget_vlink(v->elements) ? bring_array(u, v) : u.set(v->name, v->value ? v->value : "");
        if (!ok) return Closed::FAILED;
      }
    }
    if (!open_output(out, false)) return Closed::FAILED;
    write_tree(out.file, u.tree);
    for (const auto &line : u.system) write_pair(out.file, line.first.c_str(), line.second.c_str());
    return close_output(out, true);
  });
}

// The icons report a failure by stopping the run.
IcoHandle stop_run() {
  meta_v |= META_STOP;
  return ICO_NONE;
}

}  // namespace

// ---------------------------------------------------------------------------
// Buffered files.

UbFile *ub_fopen(const char *path, int flags, int append) {
  if (!path) return nullptr;
  bool write_mode = (flags & O_ACCMODE) != O_RDONLY;
  if (write_mode) {
    struct stat st;
    bool exists = lstat(path, &st) == 0;
    if (append && (flags & O_CREAT)) {
      if (exists) flags &= ~(O_TRUNC | O_EXCL);
    } else if (!append) {
      // Only files and links are removed to be made afresh; a device or a
      // pipe given as the name is written to, never deleted.
      if (exists && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) unlink(path);
      flags |= O_CREAT | O_TRUNC;
    }
  }
  int fd = _MOPEN(path, flags, 0666, "\n[UB_Fopen] File Access Problem\n");
  if (fd < 0) return nullptr;

  auto *f = static_cast<UbFile *>(std::calloc(1, sizeof(UbFile)));
  if (!f) {
    close(fd);
    return nullptr;
  }
  f->fd = fd;
  if (write_mode) {
    f->flags = UB_WRITING;
    if (append) lseek(fd, 0, SEEK_END);
  } else {
    // Reading stops where the file ended when it was opened: a file that
    // another program goes on filling is not followed without end. What is
    // no regular file (or cannot be read) is no file to read.
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    f->left = regular ? st.st_size : 0;
    if (!regular || !fill(f)) {
      close(fd);
      std::free(f);
      return nullptr;
    }
  }
  return f;
}

int ub_fclose(UbFile *f) {
  if (!f) return -1;
  bool ok = writing(f) ? flush(f) : true;
  if (close(f->fd) != 0) ok = false;
  std::free(f);
  return ok ? 0 : -1;
}

int ub_fgetc(UbFile *f) {
  if (!f || writing(f)) return -1;
  if (f->pos >= f->count) {
    fill(f);
    if (f->count == 0) return -1;
  }
  return f->buf[f->pos++];
}

int ub_fputc(UbFile *f, int c) {
  if (!writing(f)) return -1;
  bool ok = f->pos < UB_BUFSIZE || flush(f);
  f->buf[f->pos++] = static_cast<unsigned char>(c);
  return ok ? (c & 0xff) : -1;
}

int ub_fputs(UbFile *f, const char *text) {
  if (!writing(f)) return -1;
  int result = 0;
  for (const char *p = text ? text : ""; *p; ++p)
    if (ub_fputc(f, static_cast<unsigned char>(*p)) < 0) result = -1;
  return result;
}

std::size_t ub_fread(UbFile *f, void *buffer, std::size_t n) {
  auto *out = static_cast<unsigned char *>(buffer);
  std::size_t got = 0;
  int c;
  while (got < n && (c = ub_fgetc(f)) != -1) out[got++] = static_cast<unsigned char>(c);
  return n - got;
}

std::size_t ub_fwrite(UbFile *f, const void *bytes, std::size_t n) {
  const auto *in = static_cast<const unsigned char *>(bytes);
  for (std::size_t i = 0; i < n; ++i) ub_fputc(f, in[i]);
  return n;
}

// ---------------------------------------------------------------------------
// Names of the variable icons.

const char *RUNis_var_array(VarHandle *tree, const char *name, char **resolved) {
  if (resolved) *resolved = nullptr;
  if (!name) return nullptr;
  std::size_t base = std::strcspn(name, "[");
  if (base > ICON_NAME_MAX) {
    std::snprintf(CVerr, CVERR_SIZE, "\nVariable Name TOO LONG (20 char limit) : \n\nVAR : %s",
                  name);
    CVbeep(0, CVerr);
    return nullptr;
  }
  const char *close = std::strrchr(name, ']');
  if (!name[base] || name[base + 1] != '@' || !close || close < name + base) return name;

  std::string sub(name + base + 1, close);
  sub.push_back('\0');   // room for normalisation
  VarHandle h = VARins_var(tree, sub.data());
  if (h == VAR_NONE) return name;
  std::string value = VARget_vvalue(h);
  if (value.size() > VAR_NAME_MAX) value.resize(VAR_NAME_MAX);

  std::string full = std::string(name, base) + "[" + value + "]";
  char *copy = static_cast<char *>(std::malloc(full.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, full.c_str(), full.size() + 1);
  if (resolved) *resolved = copy;
  return copy;
}

// ---------------------------------------------------------------------------
// Reading variable files.

bool RUNload_var_name(UbFile *f, char *text) { return read_line(f, text, VARFILE_NAME_MAX); }

bool RUNload_var_value(UbFile *f, char *text) {
  bool escaped = false;
  bool end = read_line(f, text, VARFILE_VALUE_MAX, &escaped);
  // Older files cannot hold a line feed in a value; a leading "\n" stands
  // for one (and a blank).
  if (!escaped && text[0] == '\\' && text[1] == 'n') {
    text[0] = '\n';
    text[1] = ' ';
  }
  return end;
}

int RUNload_vars(VarHandle *tree, const char *name, const char *var, int one_only, int kind) {
  const char *resolved_path = CVMadd_path(kind, name ? name : "");
  std::string path = resolved_path ? resolved_path : (name ? name : "");
  UbFile *f = ub_fopen(path.c_str(), O_RDONLY, 0);
  if (!f) {
    std::string text = "\nFile : " + path;
    CVbeep(ERR_VARFILE_OPEN, text.c_str());
    return -1;
  }
  if (one_only) {
    // Only a name usable as written: a variable subscript would be resolved
    // against the store, not matched against the file.
    char *heap = nullptr;
    const char *usable = RUNis_var_array(tree, var, &heap);
    std::free(heap);
    if (!var || usable != var) {
      ub_fclose(f);
      return -1;
    }
  }
  auto set = [&](char *vname, const char *value) {
    const VarHandle h = VARins_var(tree, vname);
    if (h == VAR_NONE) return -1;
    VARput_vvalue(h, value);
    return 1;
  };
  int result;
  if (one_only) {
    // The first line for the name, alone.
    result = read_pairs(f, [&](char *vname, const char *value) {
      if (!equal_folded(vname, var)) return 1;
      return set(vname, value) < 0 ? -1 : 0;
    });
  } else {
    result = load_pairs(f, tree, set);
  }
  // Escaped: nothing to tell, and the run ends (the icon stops it too).
  if (f->escaped) result = -1;
  ub_fclose(f);
  return result;
}

// ---------------------------------------------------------------------------
// Writing variable files.

int RUNsave_var_name(UbFile *f, const char *text) { return write_line(f, text, false); }

int RUNsave_var_value(UbFile *f, const char *text) { return write_line(f, text, true); }

int RUNsave_vars(VarHandle *tree, const char *path, const char *name, int mode, int kind) {
  if (!path || !*path || !tree) return 0;
  const std::string full = resolve(kind, path);
  if (!name) name = "";
  if (mode & VARSAVE_UPDATE) return update_file(tree, full, name);
  if ((mode & VARSAVE_ONE) && name[0] != '@') {
    // Nothing to write is a failed save, not a successful one.
    CVbeep(ERR_NO_SAVE_NAME, "");
    return 0;
  }
  const bool append = (mode & VARSAVE_ONE) && (mode & VARSAVE_APPEND);
  return save_in_turn([&](Output &out) {
    if (!begin_output(out, full, append) || !open_output(out, append)) return Closed::FAILED;
    if (mode & VARSAVE_ONE) {
      if (const VarNode *array = array_named(*tree, name)) {
        write_elements(out.file, array);
      } else {
        char *heap = nullptr;
        const char *resolved = RUNis_var_array(tree, name, &heap);
        if (!resolved) {
          close_output(out, false);
          return Closed::FAILED;
        }
        write_pair(out.file, resolved, VARget_vvalue(lookup(*tree, resolved)));
        std::free(heap);
      }
    } else {
      write_tree(out.file, *tree);
    }
    return close_output(out, true);
  });
}

void RUNsave_sys_vars(int kind, const char *name) {
  save_in_turn([&](Output &out) {
    if (!name || !*name || !begin_output(out, resolve(kind, name), false, true, false) ||
        !open_output(out, false, false)) {
      if (out.error == ESCAPED) return Closed::FAILED;
      std::string text = "Can't open system variable save file";
      // Appended in place: g++ 12 takes "\n" + reason(...) inlined here for
      // an overlapping copy (-Wrestrict) and warns in a Release build.
      if (out.error) text.append(1, '\n').append(reason(out.error, out.waited));
      CVbeep(0, text.c_str());
      return Closed::FAILED;
    }
    for (const SysVarRow &r : sv) write_pair(out.file, r.name, r.current ? r.current : r.buffer);
    return close_output(out, true);
  });
}

// ---------------------------------------------------------------------------
// The icons.

IcoHandle RUNloadvar_proc(CvHandle, IcoPacket *p) {
  const char *file = RUNslot_text(p, 0);
  if (!*file) return p->next;
  const std::string path = CVMadd_path(PK_VARIABLE, file);
  if (!file_exists(path)) {
    CVbeep(ERR_FILE_MISSING, ("\nFile : " + path).c_str());
    // The run stops here: going on would run the icons after a load that
    // never happened.
    return stop_run();
  }
  const bool one = RUNslot_verb(p, 1) == VERB_SINGLE;
  const std::string name = RUNslot_stored(p, 2);
  if (RUNload_vars(&VAR_TABLE, path.c_str(), one ? name.c_str() : nullptr, one, PK_VARIABLE) < 0) return stop_run();
  return p->next;
}

IcoHandle RUNsavevar_proc(CvHandle, IcoPacket *p) {
  const char *file = RUNslot_text(p, 0);
  if (!*file) return p->next;
  const std::string path = CVMadd_path(PK_VARIABLE, file);
  // The name as stored: "@SCORE" names the variable, it is not its value.
  const std::string name = RUNslot_stored(p, 2);
  int mode = 0;
  switch (RUNslot_verb(p, 1)) {
    case VERB_SINGLE:
      mode = VARSAVE_ONE;
      if (name.empty()) {
        CVbeep(ERR_NO_SAVE_NAME, "");
        return stop_run();
      }
      break;
    case VERB_APPEND:
      mode = VARSAVE_ONE | VARSAVE_APPEND;
      if (!file_exists(path)) {
        CVbeep(ERR_NO_APPEND_FILE, path.c_str());
        return stop_run();
      }
      break;
    case VERB_UPDATE:
      mode = VARSAVE_UPDATE;
      break;
    default:
      break;
  }
  if (std::strcspn(name.c_str(), "[") > ICON_NAME_MAX) {
    std::snprintf(CVerr, CVERR_SIZE, "\nVariable Name TOO LONG (20 char limit) : \n\nVAR : %s", name.c_str());
    CVbeep(0, CVerr);
    return stop_run();
  }
  if (!RUNsave_vars(&VAR_TABLE, path.c_str(), name.c_str(), mode, PK_VARIABLE)) return stop_run();
  return p->next;
}
