// Variable files: line pairs of a name ("@" and the name, "[subscript]" for
// an array element) and its value, each ended by a line feed; the load- and
// save-variables icons; and UbFile, the small buffered file layer that reads
// and writes them.
//
// A line that holds a byte below 32 (a line feed in a value, say), or a
// value that starts with a backslash and "n", is written escaped: a DLE byte
// (16) first, then the text with "\\" for a backslash, "\n", "\r", "\t" and
// "\xHH" for the other bytes below 32. Files of the older form never hold a
// line starting with DLE (every byte below 32 is dropped when reading), so
// they read as they always did; an older reader drops the DLE too and still
// sees one line, so a value can no longer split into a name and a value.
#pragma once
#include <cstddef>
#include "core/handle.h"
#include "core/packet.h"
#include "lib/longread.h"

// A writing file hands its bytes on every 1,024 (a pipe's reader sees them
// as they always came); a reading file takes them 64 KB at a time, serving
// the user's escape between blocks (lib/longread.h).
constexpr int UB_BUFSIZE = 1024;
constexpr int UB_READSIZE = 1 << 16;
constexpr int UB_WRITING = 0x1;   // UbFile.flags

struct UbFile {
  int flags;       // UB_WRITING when opened for writing
  int fd;
  int pos;         // reading: next byte of the buffer; writing: bytes held
  int count;       // reading: bytes in the buffer
  int failed;      // a write of the buffer failed
  int error;       // the system's reason for that failure (errno), taken when it failed
  int quiet;       // its writes report nothing: the caller tells a failure once
  int waits;       // a pipe or device opened without waiting: a full one is
                   // waited for (serving the run's events), up to the save's limit
  long long left;  // reading: bytes of the file not yet in the buffer
  int escaped;     // reading: the user's escape ended the reading
  CvEscapePace pace;
  unsigned char buf[UB_READSIZE];
};

// `flags` are open(2) flags. A writing open with `append` and O_CREAT keeps
// an existing file and writes at its end; a writing open without `append`
// removes an existing file and creates it again. Null on failure (reported
// through _MOPEN / _MREAD).
UbFile *ub_fopen(const char *path, int flags, int append);
// Writes out what a writing file holds, closes and frees. -1 when a write or
// the close failed, else 0.
int ub_fclose(UbFile *file);
int ub_fgetc(UbFile *file);                           // 0-255, -1 at the end
int ub_fputc(UbFile *file, int c);                    // the byte, -1 on failure
int ub_fputs(UbFile *file, const char *text);         // 0, -1 on failure
std::size_t ub_fread(UbFile *file, void *buffer, std::size_t n);  // bytes NOT read
std::size_t ub_fwrite(UbFile *file, const void *bytes, std::size_t n);  // n

// Line limits of the reader: longer lines are cut and the rest of the line
// is skipped. A reading file ends where it ended when it was opened, or
// where the user escaped.
constexpr int VARFILE_NAME_MAX = 127;
constexpr int VARFILE_VALUE_MAX = 5999;
constexpr char VARFILE_ESCAPE = 0x10;   // DLE: the line is escaped

// Read one name line into `text` (VARFILE_NAME_MAX + 1 bytes) or one value
// line (VARFILE_VALUE_MAX + 1 bytes); bytes below 32 are dropped, an escaped
// line is decoded, and an unescaped value starting with a backslash and "n"
// starts with a line feed and a blank instead. True when the end of the
// file was reached.
bool RUNload_var_name(UbFile *file, char *text);
bool RUNload_var_value(UbFile *file, char *text);
// Write the text (escaped when it must be) and a line feed; a null value
// writes only the line feed. 0, or -1 when a write failed.
int RUNsave_var_name(UbFile *file, const char *text);
int RUNsave_var_value(UbFile *file, const char *text);

// Reads the variable file `name` (completed with path kind `kind`) into the
// tree: every pair, or with `one_only` only the pair named `var` (any letter
// case). 1 on success; -1 when the file cannot be opened (error 22033), the
// one-only name is unusable, or a name in the file is not a valid variable
// name (what was read before stays set). -1 too, unreported, when the user
// escaped the load: the pairs set before the escape stay set (the run ends
// and no icon sees them), those read but not yet set are dropped.
int RUNload_vars(VarHandle *tree, const char *name, const char *var, int one_only, int kind);

// Mode bits of RUNsave_vars.
constexpr int VARSAVE_UPDATE = 0x1;   // update one variable (or all) inside the file
constexpr int VARSAVE_ONE = 0x2;      // write one variable or array
constexpr int VARSAVE_APPEND = 0x4;   // with VARSAVE_ONE: append it

// Writes a variable file (a bare name is completed with path kind `kind`).
// Without VARSAVE_ONE every user variable is written; with it the one named
// (an array name without subscript writes all its elements). An update
// keeps every other variable of the file; without a name starting with "@"
// it brings every user variable into the file. A file is replaced only once
// its new contents are completely written, an append too (the file is
// copied with the new pairs after its own, a cut last line ended first); a
// failure is reported once (error 22062, with the system's reason). Saves
// of one file by several runs take turns (a lock held from the read of the
// file to the new file's rename); a wait on another program (that lock, a
// pipe named as the file) serves the run's events and ends on the escape
// key, unreported, or after CVsave_wait_ms() with a report. 1 on success;
// 0 on failure, also when a one-variable mode has no "@" name (error 22318).
int RUNsave_vars(VarHandle *tree, const char *path, const char *name, int mode, int kind);
// Writes the 37 system variables to the file.
void RUNsave_sys_vars(int kind, const char *name);

// Checks a name for the variable icons: the part before "[" holds at most 20
// characters (else a report and null). A subscript that is a variable
// reference (@NAME[@I]) is replaced by that variable's value in a new heap
// name, which is returned and also stored in *resolved for the caller to
// free; otherwise the name itself is returned and *resolved is null.
const char *RUNis_var_array(VarHandle *tree, const char *name, char **resolved);

// The load-variables (type 54) and save-variables (type 53) icons.
IcoHandle RUNloadvar_proc(CvHandle first, IcoPacket *icon);
IcoHandle RUNsavevar_proc(CvHandle first, IcoPacket *icon);
