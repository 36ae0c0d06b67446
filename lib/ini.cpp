// INI profile files.
#include "lib/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "lib/regfile.h"
#include "lib/savefile.h"

namespace {

// Long enough for every error text with a file name of PATH_MAX.
char last_error[PATH_MAX + 256];

int fail_write_at = 0;   // test hook: the n-th write of a rewrite fails
int writes_done = 0;

void set_error(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(last_error, sizeof last_error, format, ap);
  va_end(ap);
}

enum class ReadResult { ok, open_failed, read_failed, no_memory };

// An INI file is a few sections of short lines: a larger file is no
// profile, and reading it would hold the program up.
constexpr std::size_t INI_FILE_MAX = 16 << 20;

// Reads the whole file. The text is kept in a std::string so the parse
// below never runs past its end. Only a regular file is opened (a FIFO
// would hold the open, /dev/zero would never end) and no more than
// INI_FILE_MAX bytes are read.
ReadResult read_whole(const char *file, std::string &out) {
  int fd = file ? CVopen_regular(file, O_CLOEXEC) : -1;
  if (fd < 0) return ReadResult::open_failed;
  ReadResult result = ReadResult::ok;
  try {
    out.clear();
    char chunk[8192];
    for (;;) {
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = ReadResult::read_failed;
        break;
      }
      if (n == 0) break;
      if (out.size() + static_cast<std::size_t>(n) > INI_FILE_MAX) {
        errno = EFBIG;
        result = ReadResult::read_failed;
        break;
      }
      out.append(chunk, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc &) {
    result = ReadResult::no_memory;
  }
  int e = errno;
  close(fd);
  errno = e;
  return result;
}

// One line as the reader sees it.
struct Line {
  enum Kind { comment, header, key, end } kind = end;
  std::string_view name;    // header: the section name; key: the key
  std::string_view value;   // key: the value
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Line next_line(std::string_view text, std::size_t &pos) {
  Line line;
  while (pos < text.size() && is_space(text[pos])) ++pos;
  if (pos >= text.size()) return line;
  std::size_t start = pos;
  if (text[start] == ';') {
    std::size_t nl = text.find('\n', start);
    pos = nl == std::string_view::npos ? text.size() : nl;
    line.kind = Line::comment;
    return line;
  }
  if (text[start] == '[') {
    std::size_t close = text.find(']', start + 1);
    if (close == std::string_view::npos) close = text.size();
    line.kind = Line::header;
    line.name = text.substr(start + 1, close - start - 1);
    // What follows the "]" on its line is no key line.
    std::size_t nl = text.find('\n', close);
    pos = nl == std::string_view::npos ? text.size() : nl;
    return line;
  }
  // A line without "=" runs on to the next "=", over line ends; none left
  // ends the parse.
  std::size_t eq = text.find('=', start);
  if (eq == std::string_view::npos) {
    pos = text.size();
    return line;
  }
  std::size_t stop = text.find_first_of("\r\n", eq + 1);
  if (stop == std::string_view::npos) stop = text.size();
  line.kind = Line::key;
  line.name = text.substr(start, eq - start);
  line.value = text.substr(eq + 1, stop - eq - 1);
  pos = stop;
  return line;
}

int copy_out(std::string_view text, char *buffer, int size) {
  if (size <= 0) return 0;
  std::size_t n = text.size();
  if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool report_read_failure(ReadResult r, const char *file) {
  switch (r) {
    case ReadResult::ok: return false;
    case ReadResult::open_failed:
      set_error("File Open Failure\n  File: %s\n   %s", file ? file : "", std::strerror(errno));
      return true;
    case ReadResult::read_failed:
      set_error("File Read Error\n  File: %s\n   %s", file, std::strerror(errno));
      return true;
    case ReadResult::no_memory:
      set_error("Insufficient Memory For File\n  File: %s", file);
      return true;
  }
  return true;
}

// The rewrite goes to a temporary file beside the old one, renamed over it
// only when everything was written: a failure leaves the old file whole.
// The write that the test hook names fails on purpose.
class Rewrite {
 public:
  explicit Rewrite(const std::string &target) : out_(target) { writes_done = 0; }
  bool created() {
    errno = out_.error();
    return !out_.failed();
  }
  bool put(std::string_view data) {
    ++writes_done;
    if (fail_write_at && writes_done == fail_write_at) {
      errno = ENOSPC;
      return false;
    }
    if (out_.write(data.data(), data.size())) return true;
    errno = out_.error();
    return false;
  }
  bool commit() {
    if (out_.commit()) return true;
    errno = out_.error();
    return false;
  }

 private:
  CvSaveFile out_;
};

// Where "[" section (followed by a blank or "]") starts, or npos.
std::size_t find_section(const std::string &text, const char *section) {
  std::size_t n = std::strlen(section);
  for (std::size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
    if (text.compare(at + 1, n, section) != 0) continue;
    std::size_t after = at + 1 + n;
    if (after < text.size() && (text[after] == ' ' || text[after] == ']')) return at;
  }
  return std::string::npos;
}

// The raw line from pos (its end of line included).
std::string_view raw_line(std::string_view text, std::size_t pos) {
  std::size_t nl = text.find('\n', pos);
  return text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos + 1);
}

std::string_view trim_lead(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

bool blank_line(std::string_view line) {
  for (char c : line)
    if (!is_space(c)) return false;
  return true;
}

}  // namespace

const char *PrivProfErr() { return last_error; }

void ini_fail_write(int n) { fail_write_at = n; }

int GetPrivateProfileString(const char *section, const char *key, const char *dflt, char *buffer, int size,
                            const char *file) {
  last_error[0] = '\0';
  if (buffer && size > 0) buffer[0] = '\0';
  std::string text;
  if (report_read_failure(read_whole(file, text), file)) return -1;
  if (!buffer || size <= 0 || !section) return 0;

  std::string_view all(text);
  std::size_t pos = 0;
  for (;;) {
    Line l = next_line(all, pos);
    if (l.kind == Line::end) return 0;
    if (l.kind == Line::header && l.name == section) break;
  }

  if (key) {
    for (;;) {
      Line l = next_line(all, pos);
      switch (l.kind) {
        case Line::end: return 0;
        case Line::header: return copy_out(dflt ? dflt : "", buffer, size);
        case Line::key:
          if (l.name == key) return copy_out(l.value, buffer, size);
          break;
        case Line::comment: break;
      }
    }
  }

  // The key list: two bytes stay for the ending NULs.
  if (size < 2) return 0;
  int used = 0;
  bool full = false;
  for (;;) {
    Line l = next_line(all, pos);
    if (l.kind == Line::end || l.kind == Line::header) break;
    if (l.kind != Line::key) continue;
    int need = static_cast<int>(l.name.size()) + 1;
    if (used + need > size - 2) {
      full = true;
      break;
    }
    std::memcpy(buffer + used, l.name.data(), l.name.size());
    used += need;
    buffer[used - 1] = '\0';
  }
  buffer[used] = '\0';
  buffer[used + 1] = '\0';
  return full ? size - 2 : used;
}

int GetPrivateProfileInt(const char *section, const char *key, int dflt, const char *file) {
  char def[32];
  std::snprintf(def, sizeof def, "%d", dflt);
  char value[60];
  if (GetPrivateProfileString(section, key, def, value, sizeof value, file) < 0) return -1;
  // Read as atoi reads, but held at INT_MAX while the digits come: a long
  // run of digits must not overflow.
  const char *p = value;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '-') return 0;
  if (*p == '+') ++p;
  int n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = n > (INT_MAX - (*p - '0')) / 10 ? INT_MAX : n * 10 + (*p - '0');
  return n;
}

int WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file) {
  last_error[0] = '\0';
  if (!section || !key || !file) return 0;
  if (!value) value = "";
  // Rewrite the file a link points to, not the link.
  char real[PATH_MAX];
  std::string target = realpath(file, real) ? real : file;

  std::string old;
  switch (read_whole(target.c_str(), old)) {
    case ReadResult::ok: break;
    case ReadResult::open_failed:
      set_error("File Open Error\n  File: %s\n   %s", file, std::strerror(errno));
      return 0;
    case ReadResult::read_failed:
      set_error("Read Error\n  File: %s\n   %s", file, std::strerror(errno));
      return 0;
    case ReadResult::no_memory:
      set_error("Insufficient Memory For File\n  File: %s", file);
      return 0;
  }
  // The new file keeps the old one's permissions, as rewriting it in place
  // would.
  Rewrite out(target);
  if (!out.created()) {
    set_error("File Create Error\n  File: %s\n   %s", file, std::strerror(errno));
    return 0;
  }

  std::string header, key_line;
  try {
    header = std::string("[") + section + "]\n";
    key_line = std::string(key) + "=" + value + "\n";
  } catch (const std::bad_alloc &) {
    set_error("Insufficient Memory For Entry: %s", file);
    return 0;
  }
  auto fail = [&](const char *format) {
    set_error(format, std::strerror(errno));
    return 0;
  };

  std::size_t at = old.empty() ? std::string::npos : find_section(old, section);
  if (old.empty()) {
    if (!out.put(header + key_line)) return fail("WriteNewEntry Write Error: %s");
  } else if (at == std::string::npos) {
    if (!out.put(old)) return fail("WriteNewData Write Error: %s");
    if (!out.put("\n" + header + key_line)) return fail("WriteNewEntry Write Error: %s");
  } else {
    std::string_view text(old);
    std::string_view head_line = raw_line(text, at);
    std::size_t pos = at + head_line.size();
    if (!out.put(text.substr(0, pos))) return fail("UpdateSection Write Error: %s");

    // The section's lines up to the next header or the end.
    std::vector<std::string_view> lines;
    std::size_t section_end = pos;
    while (section_end < text.size()) {
      std::string_view line = raw_line(text, section_end);
      if (trim_lead(line).substr(0, 1) == "[") break;
      lines.push_back(line);
      section_end += line.size();
    }
    bool header_follows = section_end < text.size();
    // Blank lines before the next header give way to the one separator
    // written there, so rewrites do not pile them up.
    if (header_follows)
      while (!lines.empty() && blank_line(lines.back())) lines.pop_back();

    bool written = false;
    bool at_line_start = head_line.back() == '\n';
    std::size_t klen = std::strlen(key);
    for (std::string_view line : lines) {
      std::string_view t = trim_lead(line);
      bool match = t.size() > klen && t.compare(0, klen, key) == 0 && (t[klen] == '=' || t[klen] == ' ');
      if (match) {
        if (!out.put(key_line)) return fail("WriteNewKeyLine Error: %s");
        written = true;
        at_line_start = true;
      } else {
        if (!out.put(line)) return fail("WriteLine Error: %s");
        at_line_start = line.back() == '\n';
      }
    }
    if (!written) {
      std::string entry = at_line_start ? key_line : "\n" + key_line;
      if (!out.put(entry)) return fail("WriteNewKeyLine Error: %s");
    }
    if (header_follows) {
      if (!out.put("\r\n")) return fail("WriteSection Error: %s");
      if (!out.put(text.substr(section_end))) return fail("WriteSection Error: %s");
    }
  }
  if (!out.commit()) {
    set_error("File Create Error\n  File: %s\n   %s", file, std::strerror(errno));
    return 0;
  }
  return 1;
}
