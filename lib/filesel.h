// File selection dialog: one Motif file-selection dialog serves every place
// where a user picks a file of a given type.
#pragma once
#include <X11/Intrinsic.h>

constexpr int FILE_TYPES = 54;

struct FileTypeRow {
  const char *pattern;
  const char *label;
  int path_kind;
};
extern const FileTypeRow file_type_table[FILE_TYPES];

// The caller's callbacks: OK gets the chosen full path and the file type and
// answers the result; cancel takes nothing.
using FileSelectOkProc = int (*)(const char *path, int type);
using FileSelectCancelProc = void (*)();

// `types` is the type menu: a list ended by -1, or null for none.
int SelectFile(Widget parent, const char *title, const char *ok_label, int type, FileSelectOkProc ok,
               FileSelectCancelProc cancel, int wait, int copy, const int *types = nullptr);
int fileNameToFileType(const char *name, int ignored = 0);
void SelectReloadPath(int kind, const char *directory, int ignored = 0);
// The directory last used for a type (tests).
const char *SelectLastDir(int type);
