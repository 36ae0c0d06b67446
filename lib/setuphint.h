// What the programs tell a user whose set-up is wrong: the usage asked for,
// and for a display or a file of the run time that cannot be had, what was
// tried and what to set. Each text is one or more whole lines.
#pragma once
#include <string>

// True when a word of the command line asks for the usage ("-h" or
// "--help"); the programs answer it before they open a display.
bool CVhelp_asked(int argc, char *const *argv);

// The default display did not open: the display that was tried (given with
// -display, else named by DISPLAY) and what to set. One line, no newline.
std::string CLIdisplayHint(int argc, char *const *argv);

// A file of the run time's own (`file`, of path kind `kind`) is missing:
// which path file and key gave the directory it was looked for in, and
// what to change.
std::string CVpath_file_hint(int kind, const char *file);

// The path file this build writes for its own tree and how to use it; empty
// when that file is not there or is `current`, the one in use.
std::string CVbuild_path_file_hint(const char *current);

// The interface hierarchy (`own`, the program's UID file, and the language
// directory's label file) did not open: which of the two is missing, and
// why (the path file's directory, or the language directory LANG selects),
// and what to change.
std::string CVinterface_files_hint(const char *own);
