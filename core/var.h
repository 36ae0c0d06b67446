// Variable store: user variables with array elements, and the 37 system
// variables. Every value is text.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/handle.h"

constexpr int VAR_NAME_MAX = 19;   // characters of a name, "@" included
constexpr int SYSVAR_COUNT = 37;
// Longest user value: its text, NUL and the string block's 2 bytes fill a
// 16-bit block.
constexpr std::size_t VAR_VALUE_MAX = 65532;

struct VarNode {
  std::uint32_t word;   // always 0
  char name[VAR_NAME_MAX + 1];
  char *value;          // string-pool text, null when the variable has no value
  VarHandle next;       // next variable of the top-level list
  VarHandle elements;   // a variable: its first element; an element: the next one
};

// A node's block: the node and, after it, what the store keeps of it for
// itself (the name index that holds it, or null), so that freeing or moving
// a node finds its index without a lookup elsewhere. A handle points at the
// node, the start of the block.
struct VarCell {
  VarNode node;
  void *index;
};

struct SysVarRow {
  std::int32_t kind;
  char name[20];
  char *buffer;         // heap block
  char *current;        // the buffer once read or set; null after release
  std::uint32_t capacity;
};

// Rows of the system-variable table.
enum SysVar : int {
  SV_ANIMATE_PATH = 0, SV_COLOR_PATH, SV_CV_SYSTEM_PATH, SV_QUENDAL_PATH,
  SV_INPUT_PATH, SV_GRAPHIC_PATH, SV_LIB_PATH, SV_TEXT_PATH, SV_UID_PATH,
  SV_VARIABLE_PATH, SV_TIMEOUT, SV_USERTIME, SV_SELECTION, SV_TEXT_AREAS,
  SV_NUM_AREAS, SV_INPUT_WINDOW, SV_INPUT_WIN_XY, SV_INPUT_WIN_WH, SV_EXPOSE,
  SV_AUDIO_PATH, SV_MOVIE_PATH, SV_USER_PATH, SV_FOUND, SV_DATA_PATH,
  SV_FORMAT_PATH, SV_ADMIN_STATUS, SV_CV_PORTS, SV_HELP_PATH,
  SV_DISPLAY_DEPTH, SV_DISPLAY_WIDTH, SV_DISPLAY_HEIGHT, SV_DISPLAY_OPEN,
  SV_OBJECT_WINDOW, SV_OBJECT_EVENT, SV_OBJECT_NAME, SV_CV_INI_FILE,
  SV_OBJECT_DATA,
};

extern SysVarRow sv[SYSVAR_COUNT];
extern VarHandle VAR_TABLE;   // root of the user tree

// Names and creation.
// Normalises a name in place: leading blanks skipped, cut at the first blank,
// "@" put in front. Names of 20 characters or more need a "[" within their
// first 20; the subscript word right after it (a literal, or the name of an
// index variable) may hold 19 characters. The buffer must have room for one
// more character. 1 when the name is usable, else 0 (long names reported).
int VARfix_var_name(char *text);
VarHandle VARis_sys_var(const char *name);
VarHandle VARins_var(VarHandle *root, char *name);
VarHandle VARfind_var(VarHandle *root, char *name);
VarHandle VARnew_vnode();
VarHandle VARins_var_down(VarHandle node, const char *name);
VarHandle VARins_var_right(VarHandle node, const char *name);
int VARget_var_base(char *out, const char *name);
VarHandle VARmake_var_subs(VarHandle *root, VarHandle var, const char *name);

// Values. A user value longer than VAR_VALUE_MAX is refused (reported, the
// old value kept); so is a system value whose buffer cannot grow (result 0).
void VARput_vvalue(VarHandle h, const char *text);
const char *VARget_vvalue(VarHandle h);
int VARset_sys_var(int row, const char *text);
int VARTranslateVariable(char *dest, const char *name, int size);
char *VARMallocTranslateVariable(const char *name);

// Lookup without creation.
VarHandle VARlocate_variable(VarHandle root, const char *name);
VarHandle VARlocate_subs(VarHandle var, const char *subscript);
VarHandle VARlocate_array_variable(const char *name, int i);
VarHandle VARget_nth_node(VarHandle var, int n);

// Arrays and names.
char *VARfix_array_name(const char *name);
VarHandle VARmake_array_variable(const char *name, int i);
VarHandle VARdlc_array(const char *name);

// Deletion.
void VARdlc_vnode(VarHandle node);
void VARdlc_vall(VarHandle first);

// Enumeration. The callback gets (variable name, element name, value text):
// first each element of a variable in order, then, when the variable has a
// value, the variable itself with element name null. A value text is null
// for no value. Returning 0 stops the walk after the current variable.
using VarEnumProc = int (*)(const char *var, const char *element, const char *value);
void VARUserEnum(VarHandle root, VarEnumProc callback);
using VarSysEnumProc = int (*)(const char *name, const char *element, const char *value);
void VARSysEnum(void *ignored, VarSysEnumProc callback);

// Start-up and release.
void VARbuild_sysvar();
void VARunlock_global_vars();
VarNode *VARget_vlink(VarHandle h);   // null for every handle below 0x10000
void VARrelease_vlink();
void VARput_vname(VarHandle h, const char *name);

// True while the start-up variable file is read.
extern int VAR_loading;
