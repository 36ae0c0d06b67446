// Search paths: turning a path kind and a file name into the path to open,
// and the small in-place file-name routines around it.
#include "core/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/globals.h"
#include "core/handle.h"
#include "core/report.h"
#include "core/var.h"
#include "lib/cvstr.h"
#include "lib/pathfile.h"
#include "smo/smofile.h"

char search_path[SEARCH_PATH_SIZE];

namespace {

constexpr std::size_t TEXT_MAX = SEARCH_PATH_SIZE - 1;
// BRVshowIOerr builds its report in a block of this size.
constexpr std::size_t IOERR_BUF_SIZE = 2048;

char help_dir[SEARCH_PATH_SIZE];

// Null gives an empty text, and a longer text is cut at 1,023 characters, so dest needs 1,024
// bytes. memmove allows text to lie inside dest, as when a caller passes search_path itself as the
// name.
void copy_cut(char *dest, const char *text) {
  std::size_t n = text ? std::strlen(text) : 0;
  if (n > TEXT_MAX) n = TEXT_MAX;
  if (n) std::memmove(dest, text, n);
  dest[n] = '\0';
}

bool exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

const char *path_label(int kind) {
  switch (kind) {
    case 0: return "@_ANIMATE_PATH";
    case 1: return "@_COLOR_PATH";
    case 3: return "@_QUENDAL_PATH";
    case 4: return "@_INPUT_PATH";
    case 5: return "@_GRAPHIC_PATH";
    case 6: return "@_LIBRARY_PATH";
    case 7: return "@_TEXT_PATH";
    case 9: return "@_VARIABLE_PATH";
    case 23: return "@_DATA_PATH";
    case 24: return "@_FORMAT_PATH";
    default: return "@_UNKNOWN_PATH";
  }
}

}  // namespace

// The result lies in the shared search_path and lasts until the next call, so a caller that needs
// two paths must copy the first. With directory "/a", the name "x.qd" gives "/a/x.qd". For the
// path-file kind the name is ignored.
const char *CVMadd_path(int kind, const char *name) {
  if (kind == PK_PATHFILE) {
    copy_cut(search_path, cv_var_get(PK_PATHFILE));
    return search_path;
  }
  copy_cut(search_path, name);
  copy_cut(search_path, CVfix_env(search_path));

  // The directory and the name are each at most 1,023 characters; the
  // combination is cut to fit search_path.
  const char *d = cv_var_get(kind);
  std::string dir = d ? d : "";
  if (dir.size() > TEXT_MAX) dir.resize(TEXT_MAX);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::string full;
  // A name with a slash is used as it stands if it exists. Otherwise its strip_fname form is tried
  // in the kind's directory, and if that is not there either, the given name is returned, so that
  // a later open fails on the name the user knows.
  if (std::strchr(search_path, '/')) {
    if (exists(search_path)) return search_path;
    full = dir + strip_fname(search_path);
    if (!exists(full.c_str())) return search_path;
  } else {
    full = dir + search_path;
  }
  copy_cut(search_path, full.c_str());
  return search_path;
}

// A text that is empty, already ends in a slash or has 1,023 characters stays as it is. One of
// 1,022 still fits: slash and NUL take the last two bytes of the buffer.
void CVMfix_path(char *text) {
  if (!text || !*text) return;
  std::size_t n = std::strlen(text);
  if (text[n - 1] == '/' || n >= TEXT_MAX) return;
  text[n] = '/';
  text[n + 1] = '\0';
}

void CVMcorrect_path() {}

void strip_version(char *) {}

// "/a/b/x.qd 3" becomes "x.qd", while the name of an existing directory becomes empty, since it
// holds no file name.
void strip_path(char *text) {
  if (!text || !*text) return;
  if (directory_spec(text)) {
    *text = '\0';
    return;
  }
  if (const char *slash = std::strrchr(text, '/'))
    std::memmove(text, slash + 1, std::strlen(slash + 1) + 1);
  CVstrip_args(text);
}

void CVstrip_args(char *text) {
  if (!text) return;
  if (char *blank = std::strchr(text, ' ')) *blank = '\0';
}

// Looks only for the first character of pattern and returns its last place counted from 1, so that
// 0 can mean "not found": "/" in "a/b/c" gives 4.
int strfnd_last(const char *text, const char *pattern) {
  if (!text || !pattern || !*text || !*pattern) return 0;
  const char *at = std::strrchr(text, *pattern);
  return at ? static_cast<int>(at - text) + 1 : 0;
}

// Keeps the directory with its closing slash: "/a/x.qd" becomes "/a/", and "x.qd" becomes empty.
// An existing directory loses nothing and only gains a missing slash.
void strip_file_from_path(char *text) {
  if (!text) return;
  std::size_t n = std::strlen(text);
  // directory_spec is 0 for an empty text, so testing it first keeps text[n - 1] from reading
  // before the buffer.
  if (directory_spec(text) && text[n - 1] != '/') {
    CVMfix_path(text);
    return;
  }
  if (char *slash = std::strrchr(text, '/'))
    slash[1] = '\0';
  else
    *text = '\0';
}

void strip_ext(char *text) {
  if (!text) return;
  if (char *dot = std::strrchr(text, '.')) *dot = '\0';
}

// A text with "*" counts as a file pattern and is turned down without asking the file system. stat
// follows links, so a link to a directory counts as one.
int directory_spec(const char *path) {
  if (!path || !*path || std::strchr(path, '*')) return 0;
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int BRVhas_path(const char *path) {
  if (!path || !*path) return 0;
  return std::strchr(path, '/') || directory_spec(path);
}

int path_is_a_default(const char *text) {
  if (!text) return 0;
  std::size_t n = std::strlen(text);
  bool slash = n && text[n - 1] == '/';
  for (int kind = 0; kind <= 36; ++kind) {
    const char *d = cv_var_get(kind);
    std::string dir = d ? d : "";
    bool has = !dir.empty() && dir.back() == '/';
    // The copy takes on the ending of the text, so "/a" and "/a/" compare equal while the stored
    // variable stays untouched.
    if (slash && !has) dir += '/';
    if (!slash && has) dir.pop_back();
    if (dir == text) return 1;
  }
  return 0;
}

void madd_path(char *dest, int row) {
  copy_cut(dest, VARget_vvalue(VAR_SYS_BASE + row));
  // Letter case is changed only during a run; if both options were given, lower case wins.
  if (!doing_run) return;
  if (cv__lowercase)
    strlwr(dest);
  else if (cv__uppercase)
    capitalize(dest);
}

int capitalize(char *text, int, int) {
  if (!text) return 0;
  for (; *text; ++text)
    if (std::islower(static_cast<unsigned char>(*text)))
      *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
  return 0;
}

const char *CVMget_help_dir(const char *name) {
  std::snprintf(help_dir, sizeof help_dir, "HELP\\%s", name ? name : "");
  return help_dir;
}

// Reports nothing when errno is 0, so it must be called before another library call can change
// errno. It clears errno at the end, so that the same fault is not reported twice.
void BRVshowIOerr(const char *text) {
  int err = errno;
  if (err == 0) return;
  std::unique_ptr<char, decltype(&std::free)> msg(
      static_cast<char *>(std::malloc(IOERR_BUF_SIZE)), &std::free);
  if (!msg) return;
  std::snprintf(msg.get(), IOERR_BUF_SIZE, "%s\n \nSystem Error Message : %s", text ? text : "",
                std::strerror(err));
  CVbeep(0, msg.get());
  errno = 0;
}

// Any flag but 0 only clears errno; start-up passes 1, so no probe files are written then.
void test_system_io(int flag) {
  errno = 0;
  if (flag != 0) return;
  for (int kind : {0, 1, 23, 5, 3, 4, 6, 7, 9}) BRVtest_path(kind);
}

// Probes a directory by creating, renaming and deleting a file, stopping at the first step that
// fails. Leftovers of an earlier probe are removed first, so they cannot affect the result.
void BRVtest_path(int kind) {
  std::string first = CVMadd_path(kind, "BrevantIOTest.fil");
  std::string second = CVMadd_path(kind, "BrevantIOTest1.fil");
  unlink(first.c_str());
  unlink(second.c_str());

  const char *label = path_label(kind);
  const char *d = cv_var_get(kind);
  std::string dir = d ? d : "";
  std::string open_msg = std::string("[ Test_System_IO Warning ] : Cannot OPEN ") + label +
                         " file for Create/Write access.\n";
  std::string tail = std::string(" files.\nYou may have insufficient priviliages to author files -\n"
                                 "in this directory : ") + dir + " ";
  std::string rename_msg = std::string("[ Test_System_IO Warning ] : Cannot RENAME ") + label + tail;
  std::string delete_msg = std::string("[ Test_System_IO Warning ] : Cannot DELETE ") + label + tail;

  int fd = _MOPEN(first.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0777, open_msg.c_str());
  if (fd < 0) return;
  close(fd);
  errno = 0;
  if (rename(first.c_str(), second.c_str()) != 0)
    BRVshowIOerr(rename_msg.c_str());
  else if (unlink(second.c_str()) != 0)
    BRVshowIOerr(delete_msg.c_str());
}
