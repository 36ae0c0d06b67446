// Internationalised resources: the language directory below the UID
// directory ("US", or "JP" when LANG is exactly "EN_JP") with its label
// file, its message hierarchy (the dialog messages and the display texts of
// the word ids) and its word tables; texts fetched from UID hierarchies; the
// dialog message table; a one-file binary reader.
#pragma once
#include <Mrm/MrmPublic.h>

#include <cstdint>
#include <string>

constexpr int I18N_PATH_MAX = 255;   // characters of a language-directory path

// Stores the path of the label file "labelDefs.uid" at list[index] (a heap
// text that replaces what was there, when a list is given). The first call
// also opens the message hierarchy (when a list is given) and loads the word
// tables.
void GetI18NFiles(char **list, int index, const char *root);
// The label file's path below `root`, in the language directory that LANG
// selects: what GetI18NFiles hands out.
std::string LNG_LabelPath(const char *root);
// The longest file name handed to the UID library. It reports a file it
// cannot open in a buffer of 300 bytes, with its routine's name, its text
// and a status word of up to 21 characters around the name: about 240
// characters are left for the name, and a longer one overruns the buffer.
constexpr int UID_NAME_MAX = 230;
// MrmOpenHierarchyPerDisplay, but a name longer than UID_NAME_MAX, or one
// that leads to a FIFO, a device or a socket, never reaches the library:
// it is reported (as a spec too long, or as not a regular file) and the
// open fails (MrmNOT_FOUND) at once.
Cardinal CVopen_hierarchy(Display *display, int count, char **files, MrmHierarchy *hierarchy);

// The message hierarchy, null while it is not open.
MrmHierarchy LNG_BrvresGethInst();

// Text of a word or message id into the buffer (at most length - 1
// characters, always terminated); returns its length. A null hierarchy
// means the message hierarchy, whose word texts are cached.
int LoadString(MrmHierarchy h, int id, char *buffer, int length);
// The text of a named literal into the buffer of `size` bytes (cut to fit):
// 1; 0 with "Undefined" when it cannot be fetched.
int LabelSymtoText(MrmHierarchy h, const char *name, char *buffer, int size);

// The dialog messages that DisplayMessage (lib/msgbox.h) shows.
enum I18nMessageType : std::int32_t {
  I18N_INFORMATION = 0,
  I18N_ERROR = 1,
  I18N_WARNING = 2,
  I18N_QUESTION = 4,
};

struct I18nMessageRow {
  std::int32_t id;
  const char *name;   // the literal in the message hierarchy
  std::int32_t type;
  char *text;         // heap copy once fetched, null before
};

constexpr int I18N_MESSAGE_COUNT = 71;
extern I18nMessageRow I18Nmessage[I18N_MESSAGE_COUNT];

// Rows named by callers.
enum I18nMessageId {
  I18N_MALLOC_FAILED = 4,
  I18N_OBJ_NOT_FOUND = 5,
  I18N_ERROR_TITLE = 35,
  I18N_WARNING_TITLE = 36,
  I18N_INFO_TITLE = 37,
  I18N_FATAL_TITLE = 38,
  I18N_QUESTION_TITLE = 39,
};

// Fills the row's text from the message hierarchy on its first use; a
// literal that cannot be fetched gives a text saying so. Returns the text.
const char *LNG_MessageText(I18nMessageRow *row);

// A keyword table row: a numbered message and a copy of its text; a row with
// number 0 ends a table.
struct MsgKeywordRow {
  std::int32_t number;
  char *text;
};

// Binary input: one file at a time.
int open_input_binary(const char *path);
void close_input_binary();
int read_blk_binary(void *buffer, long count);
int read_char_binary(unsigned char *byte);
// Reads `count` bytes (1 to the size of a long) as a number in the host's
// byte order.
int read_long_binary(long *value, int count);
// A 2-byte length, then that many characters; a text longer than size - 1
// is cut, the rest of it skipped so that later reads stay in step.
int read_string_binary(char *buffer, int size);
bool iseof_binary();
int get_ifd();
int set_ifd(int fd);
