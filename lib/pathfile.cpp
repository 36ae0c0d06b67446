// Path kinds and the path file.
//
// The path file is plain text: wherever a kind's key first occurs, the next
// line is that kind's directory. It is read once, on the first use of any
// directory, and found through BRV_PATHFILE, "corvano.pth" in the current
// directory or "$BRV_VAR/corvano.var", in that order.
#include "lib/pathfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "lib/cvstr.h"
#include "lib/filesel.h"
#include "lib/regfile.h"
#include "lib/setuphint.h"

PathEntry cv_path_table[] = {
    {5, "@_GRAPHIC_PATH", nullptr},
    {7, "@_TEXT_PATH", nullptr},
    {9, "@_VARIABLE_PATH", nullptr},
    {3, "@_QUENDAL_PATH", nullptr},
    {0, "@_ANIMATE_PATH", nullptr},
    {23, "@_DATA_PATH", nullptr},
    {24, "@_FORMAT_PATH", nullptr},
    {19, "@_AUDIO_PATH", nullptr},
    {20, "@_MOVIE_PATH", nullptr},
    {2, "@_CV_SYSTEM_PATH", nullptr},
    {8, "@_UID_PATH", nullptr},
    {6, "@_LIB_PATH", nullptr},
    {27, "@_HELP_PATH", nullptr},
    {4, "@_INPUT_PATH", nullptr},
    {1, "@_COLOR_PATH", nullptr},
    {35, "@_CV_INI_FILE", nullptr},
    {21, "@_USER_PATH", nullptr},
    {26, "@_CV_PORTS", nullptr},
    {-1, "$BRV_PATHFILE", nullptr},
    {-2, "corvano.pth", nullptr},
    {-3, "$BRV_VAR/corvano.var", nullptr},
    {-4, nullptr, nullptr},
};

namespace {

constexpr int LAST_ROW_KIND = -3;
constexpr std::size_t TEXT_MAX = PATH_BUF_SIZE - 1;
// An environment name longer than this is cut; no real variable is that long.
constexpr std::size_t ENV_NAME_MAX = 127;
// A value that refers to itself (X=$X) would expand for ever; no honest path
// nests this deep.
constexpr int ENV_EXPANSIONS_MAX = 64;
// A path file is a short list of directories; anything bigger is not one.
constexpr off_t PATH_FILE_MAX = 16 * 1024 * 1024;

enum class LoadState { none, loading, loaded };
LoadState load_state = LoadState::none;

char env_result[PATH_BUF_SIZE];
char var_get_copy[PATH_BUF_SIZE];
char edit_result[PATH_BUF_SIZE];

void copy_cut(char *dest, const char *text) {
  std::size_t n = text ? std::strlen(text) : 0;
  if (n > TEXT_MAX) n = TEXT_MAX;
  if (n) std::memmove(dest, text, n);
  dest[n] = '\0';
}

PathEntry *find_row(int kind) {
  for (PathEntry *row = cv_path_table; row->kind >= LAST_ROW_KIND; ++row)
    if (row->kind == kind) return row;
  return nullptr;
}

PathEntry *row_with_key(const char *key) {
  for (PathEntry *row = cv_path_table; row->kind >= LAST_ROW_KIND; ++row)
    if (std::strcmp(row->key, key) == 0) return row;
  return nullptr;
}

// Replaces a row's directory; keeps the old one when no copy can be had.
bool set_directory(PathEntry *row, const char *dir) {
  char *copy = strdup(dir);
  if (!copy) return false;
  std::free(row->directory);
  row->directory = copy;
  return true;
}

void report_too_long(const char *text, std::size_t limit = PATH_BUF_SIZE) {
  std::fprintf(stderr, "\nFile or Directory Spec Too long: < %s > exceeds [%zu] chars\n", text, limit);
}

bool ends_env_name(char c) { return c == '/' || c == '$' || c == '.' || c == ' '; }

// A directory as the path file or the application gives it becomes the
// kind's directory in its usable form.
// The buffer holds PATH_BUF_SIZE bytes.
void normalise_directory(char *dir) {
  fix_slashes(dir);
  copy_cut(dir, CVfix_env(dir));
  CVexpand_path(dir, PATH_BUF_SIZE);
}

// The directory line that follows the first occurrence of `key`, white space
// removed; an empty line (or a key on the last line) means ".". Returns false
// when the key is absent.
bool directory_after_key(std::string_view text, const char *key, char *dir) {
  std::size_t at = text.find(key);
  if (at == std::string_view::npos) return false;
  std::size_t end = text.find_first_of("\r\n", at);
  std::size_t n = 0;
  if (end != std::string_view::npos) {
    std::size_t line = end + 1;
    if (text[end] == '\r' && line < text.size() && text[line] == '\n') ++line;
    for (; line < text.size() && text[line] != '\n' && text[line] != '\r'; ++line) {
      char c = text[line];
      if (c == '\0' || std::isspace(static_cast<unsigned char>(c))) continue;
      if (n < TEXT_MAX) dir[n++] = c;
    }
  }
  dir[n] = '\0';
  if (n == 0) std::strcpy(dir, ".");
  return true;
}

bool read_whole_file(const char *path, std::string &out) {
  int fd = CVopen_regular(path);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && st.st_size <= PATH_FILE_MAX;
  if (ok) {
    out.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
      ssize_t r = read(fd, out.data() + got, out.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        ok = false;
        break;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    out.resize(got);
  }
  close(fd);
  return ok;
}

// The name of the loaded path file, as kind -1's directory.
void record_path_file(const char *name) {
  char expanded[PATH_BUF_SIZE];
  copy_cut(expanded, CVfix_env(name));
  set_directory(find_row(PK_PATHFILE), expanded);
}

// Why a path file did not load, as a user can act on it.
std::string why_not_loaded(const char *name) {
  char path[PATH_BUF_SIZE];
  copy_cut(path, CVfix_env(name));
  const int fd = CVopen_regular(path);
  if (fd >= 0) {
    close(fd);
    return "it could not be read whole";
  }
  if (errno == EINVAL) return "it is not a regular file";
  return std::strerror(errno);
}

void suggest_build_path_file() { std::fputs(CVbuild_path_file_hint(nullptr).c_str(), stdout); }

// First use: find and load the path file, or end the program. The first
// lines of each report are the system's own; the lines after them say
// what was looked for and what to set.
void load_default_path_file() {
  load_state = LoadState::loading;   // SelectReloadPath asks for directories meanwhile
  const char *named = std::getenv("BRV_PATHFILE");
  const char *loaded = nullptr;
  if (named && *named) {
    const char *key = row_with_key("$BRV_PATHFILE")->key;
    if (!cvLoadPathFile(key)) {
      const std::string why = why_not_loaded(key);
      std::printf("\nFATAL ERROR: Could not load %s \n\n", named);
      std::printf("The environment variable BRV_PATHFILE specifies the path file (.pth)\n");
      std::printf("to be load by default.\n");
      std::printf("It could not be loaded: %s. Set BRV_PATHFILE to a path file that can be read,\n", why.c_str());
      std::printf("or unset it to use corvano.pth in the current directory.\n");
      suggest_build_path_file();
      std::fflush(stdout);
      std::exit(-1);
    }
    loaded = key;
  } else {
    for (const char *key : {"corvano.pth", "$BRV_VAR/corvano.var"}) {
      if (cvLoadPathFile(key)) {
        loaded = key;
        break;
      }
    }
    if (!loaded) {
      std::printf("\nFATAL ERROR: Could not locate a default path file.\n\n");
      std::printf("A default path file (.pth) must be either:\n");
      std::printf("  1. Identifed by the environment variable BRV_PATHFILE\n");
      std::printf("     (for example: export BRV_PATHFILE=$HOME/corvano.pth)\n");
      std::printf("  2. In the current directory with the name corvano.pth\n");
      const char *var = std::getenv("BRV_VAR");
      if (var && *var)
        std::printf("  3. Named corvano.var in the directory of BRV_VAR (%s/corvano.var: %s)\n", var,
                    why_not_loaded("$BRV_VAR/corvano.var").c_str());
      else
        std::printf("  3. Named corvano.var in the directory of BRV_VAR (BRV_VAR is not set)\n");
      std::printf("BRV_PATHFILE is not set, and ./corvano.pth could not be loaded (%s).\n",
                  why_not_loaded("corvano.pth").c_str());
      suggest_build_path_file();
      std::fflush(stdout);
      std::exit(-1);
    }
  }
  record_path_file(loaded);
  load_state = LoadState::loaded;
}

void ensure_loaded() {
  if (load_state == LoadState::none) load_default_path_file();
}

}  // namespace

const char *cv_var_get(int kind, int) {
  ensure_loaded();
  PathEntry *row = find_row(kind);
  if (!row || !row->directory) return nullptr;
  copy_cut(var_get_copy, row->directory);
  return var_get_copy;
}

int cvLoadPathFile(const char *name) {
  if (!name || !*name) return 0;
  char path[PATH_BUF_SIZE];
  copy_cut(path, CVfix_env(name));
  std::string text;
  if (!read_whole_file(path, text)) return 0;

  for (PathEntry *row = cv_path_table; row->kind >= 0; ++row) {
    char dir[PATH_BUF_SIZE];
    if (!directory_after_key(text, row->key, dir)) continue;
    normalise_directory(dir);
    if (set_directory(row, dir)) SelectReloadPath(row->kind, row->directory);
  }
  // A file loaded before any first use also names the path file.
  if (!find_row(PK_PATHFILE)->directory) record_path_file(name);
  load_state = LoadState::loaded;
  return 1;
}

void cvModifyPath(int kind, const char *text) {
  ensure_loaded();
  PathEntry *row = find_row(kind);
  if (!row || !text || !*text) return;
  char dir[PATH_BUF_SIZE];
  copy_cut(dir, text);
  normalise_directory(dir);
  if (set_directory(row, dir)) SelectReloadPath(kind, row->directory);
}

const char *CVfix_env(const char *text) {
  if (!text || !std::strchr(text, '$')) return text;
  if (std::strlen(text) > TEXT_MAX) {
    report_too_long(text);
    return text;
  }
  std::string work(text);
  std::size_t scan = 0;
  int expansions = 0;
  for (;;) {
    std::size_t dollar = work.find('$', scan);
    if (dollar == std::string::npos) break;
    std::size_t end = dollar + 1;
    while (end < work.size() && end - dollar - 1 < ENV_NAME_MAX && !ends_env_name(work[end])) ++end;
    std::string name = work.substr(dollar + 1, end - dollar - 1);
    if (name.empty()) {   // "$" before an ending character names nothing
      scan = dollar + 1;
      continue;
    }
    const char *value = std::getenv(name.c_str());
    if (!value) {
      // An unknown variable stands for the current directory.
      work = work.substr(0, dollar) + "." + work.substr(end);
      scan = dollar + 1;
      continue;
    }
    if (++expansions > ENV_EXPANSIONS_MAX) {
      report_too_long(text);
      return text;
    }
    bool ended = end < work.size() && ends_env_name(work[end]);
    std::string before = work.substr(0, dollar);
    std::string rest = work.substr(ended ? end + 1 : end);
    std::string val = value;
    // Exactly one "/" between the pieces.
    if (!before.empty()) {
      bool b = before.back() == '/', v = !val.empty() && val.front() == '/';
      if (!b && !v) before += '/';
      else if (b && v) before.pop_back();
    }
    if (!rest.empty()) {
      bool v = !val.empty() && val.back() == '/', r = rest.front() == '/';
      if (!v && !r) val += '/';
      else if (v && r) val.pop_back();
    }
    if (before.size() + val.size() + rest.size() > TEXT_MAX) {
      report_too_long(text);
      return text;
    }
    work = before + val + rest;
    scan = before.size();   // the value may hold references of its own
  }
  // A root value before "/.." leaves "/../x"; the relative form is meant.
  std::size_t skip = work.compare(0, 3, "/..") == 0 ? 1 : 0;
  copy_cut(env_result, work.c_str() + skip);
  return env_result;
}

void CVexpand_path(char *path, std::size_t size) {
  if (!path || !*path) return;
  bool is_dir = !std::strchr(path, '*') && valid_path(path);
  char dir[PATH_BUF_SIZE];
  copy_cut(dir, path);
  if (!is_dir) strippath(dir);
  if (!*dir || !std::strchr(dir, '.')) return;

  int here = open(".", O_RDONLY | O_DIRECTORY);
  if (here < 0) return;
  if (chdir(dir) != 0) {
    std::perror(dir);
    close(here);
    return;
  }
  char abs[PATH_BUF_SIZE];
  bool got = getcwd(abs, sizeof abs) != nullptr;
  if (fchdir(here) != 0) std::perror(".");
  close(here);
  if (!got) return;

  std::string result = abs;
  if (!is_dir) {
    const char *slash = std::strrchr(path, '/');
    result += '/';
    result += slash ? slash + 1 : path;
  }
  if (result.size() > TEXT_MAX || result.size() >= size) {
    report_too_long(result.c_str());
    return;
  }
  std::memcpy(path, result.c_str(), result.size() + 1);
}

const char *edit_add_path(int kind, const char *name) {
  if (!name) name = "";
  if (std::strchr(name, '/')) {
    copy_cut(edit_result, CVfix_env(name));
    return edit_result;
  }
  const char *dir = cv_var_get(kind);
  std::string full = dir ? dir : "";
  // Without a directory the name stays bare; a "/" before it would make it
  // a name in the root directory.
  if (!full.empty() && full.back() != '/') full += '/';
  full += name;
  copy_cut(edit_result, full.c_str());
  fix_slashes(edit_result);
  copy_cut(edit_result, CVfix_env(edit_result));
  if (dir && *dir) CVexpand_path(edit_result, sizeof edit_result);
  return edit_result;
}

void fix_slashes(char *text) {
  if (!text) return;
  for (; *text; ++text)
    if (*text == '\\') *text = '/';
}

bool CVpath_fits(const char *name, std::size_t max) {
  if (!name || std::strlen(name) <= max) return true;
  report_too_long(name, max);
  return false;
}

char *CVFileDup(char **slot, const char *text) {
  std::free(*slot);
  *slot = strdup(text ? text : "");
  return *slot;
}

char *CVFileCat(char **slot, const char *text) {
  if (!text || !*text) return *slot;
  if (!*slot) {
    *slot = strdup(text);
    return *slot;
  }
  std::size_t old = std::strlen(*slot), add = std::strlen(text);
  char *grown = static_cast<char *>(std::realloc(*slot, old + add + 1));
  if (!grown) return nullptr;   // the old text stays stored
  std::memcpy(grown + old, text, add + 1);
  *slot = grown;
  return grown;
}

void cvResetPathTable() {
  for (PathEntry *row = cv_path_table; row->kind >= LAST_ROW_KIND; ++row) {
    std::free(row->directory);
    row->directory = nullptr;
  }
  load_state = LoadState::none;
}
