// Variable access for library code: the rich-text, smart-text, animation
// and SmartObject code reads and sets run-time variables through a table
// of operations that the run-time core installs at start-up. Before it is
// installed every call reports the fact and gives an empty result, so
// library code also runs in a program without a variable store.
#pragma once

// Enumeration callback: (variable name, element name or null for the
// variable's own value, value text or null for none); non-zero goes on.
using CvuEnumProc = int (*)(const char *name, const char *element, const char *value);

// ORDER: the 13 slots of the table.
struct CvuCallbacks {
  int (*translate)(const char *text, int length, char *dest, int size);   // 0
  char *(*translate_buf)(const char *text, int length);                   // 1
  int (*set)(const char *name, const char *value);                        // 2
  const char *(*get_addr)(const char *name);                              // 3
  void (*set_system)(int number, const char *value);                      // 4
  const char *(*get_array_addr)(const char *name, int index);             // 5
  int (*get_array_count)(const char *name);                               // 6
  char *(*get_array_names)(const char *name);                             // 7
  void (*get_all_names)(CvuEnumProc callback);                            // 8
  void (*delete_array)(const char *name);                                 // 9
  void *spare[3];                                                         // 10-12
};

extern CvuCallbacks cvuData;
extern unsigned char bcvuInitialized;
extern const char szAppName[];   // the title of the interface's reports

// Installation (the run-time core's table: transbuf_setup).
void cvuInit(const CvuCallbacks *table);
void cvuShutdown();

// Messages of the interface's reports (message hierarchy texts).
constexpr int CVU_MSG_BAD_ARGUMENT = 11000;     // argument code, function
constexpr int CVU_MSG_NO_TRANSLATE = 24000;     // function
constexpr int CVU_MSG_NO_READ = 24001;          // function, name
constexpr int CVU_MSG_NO_WRITE = 24002;         // function, name

// The library side. Lengths, sizes and indexes count as 16 bits.
// The length of the reference that starts the text, its variable's value
// in the buffer; 1 (buffer emptied) when the text starts with none or on
// an error.
int cvuVarGet(const char *text, int length, char *buffer, int size);
const char *cvuVarGetAddr(const char *name);
char *cvuVarTranslateBuf(const char *text, int length);   // null: nothing to expand
int cvuVarSet(const char *name, const char *value);
const char *cvuVarGetArrayAddr(const char *name, int index);
int cvuVarGetArrayCount(const char *name);
// "name[subscript]" of each element, each ended by a NUL, and one NUL more;
// the caller frees the block.
char *cvuVarGetArrayNames(const char *name);
void cvuVarGetAllNames(CvuEnumProc callback);
void cvuVarDeleteArray(const char *name);
// The expanded text into `dest` of `size` bytes (cut to fit, always
// terminated; nothing is written when size is 0): its full length plus 1,
// or 0 with `dest` emptied when there was nothing to expand.
int cvuVarTranslateBufToBuf(const char *text, int length, char *dest, int size);
int cvHandleErr(void *ignored, const char *text);
