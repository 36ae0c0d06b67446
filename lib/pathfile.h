// Path kinds and the path file: the search directory of every kind of file.
#pragma once
#include <cstddef>
#include <cstdint>

// Path kinds (each is the row of the same-named system variable).
enum PathKind : int {
  PK_PATHFILE = -1,
  PK_ANIMATE = 0, PK_COLOR = 1, PK_SYSTEM = 2, PK_QUENDAL = 3, PK_INPUT = 4,
  PK_GRAPHIC = 5, PK_LIB = 6, PK_TEXT = 7, PK_UID = 8, PK_VARIABLE = 9,
  PK_AUDIO = 19, PK_MOVIE = 20, PK_USER = 21, PK_DATA = 23, PK_FORMAT = 24,
  PK_PORTS = 26, PK_HELP = 27, PK_INI = 35,
};

// Every result buffer of the path code holds this many bytes; texts copied
// into one are cut to one less.
constexpr int PATH_BUF_SIZE = 1024;

// One row of the path table: 18 path kinds, then kind -1 (the path file
// itself; its directory is the full name of the file that was loaded),
// -2 and -3 (the default names searched for it), ended by a row of kind -4.
struct PathEntry {
  std::int32_t kind;
  const char *key;
  char *directory;   // heap text, null until set
};
extern PathEntry cv_path_table[];

const char *cv_var_get(int kind, int ignored = 0);
int cvLoadPathFile(const char *name);
void cvModifyPath(int kind, const char *text);
const char *CVfix_env(const char *text);
// In place, in a buffer of `size` bytes: a longer result is reported and
// the path left as it was.
void CVexpand_path(char *path, std::size_t size);
const char *edit_add_path(int kind, const char *name);
void fix_slashes(char *text);
// True when the name is at most `max` characters long; otherwise false,
// after the report of a spec that is too long for where it goes. For names
// handed to a library that keeps them in a buffer of its own.
bool CVpath_fits(const char *name, std::size_t max);
char *CVFileDup(char **slot, const char *text);
char *CVFileCat(char **slot, const char *text);

// Forgets the loaded path file and every directory (tests only).
void cvResetPathTable();
