// Variable data texts: run-time variables written as text, one entry a
// name line ("@name", or "@name[subscript]" for an array element) and an
// encoded value line, each ended by CR LF (a bare LF is accepted on input).
// Variable objects load variables from such a text, remove entries from it
// and save variables into it; the variables are reached through the
// library's variable-access interface only.
#pragma once
#include <cstddef>
#include <string>

// The one field the routines read: "@" and the variable's name.
struct SmoVarRequest {
  const char *name;
};

// Limits of the text form. A save that would pass one keeps the text as it
// was and reports it; a load passes over an entry beyond them.
constexpr std::size_t SMO_VARTEXT_MAX = 65535;
constexpr std::size_t SMO_VARNAME_MAX = 500;
constexpr std::size_t SMO_VARVALUE_MAX = 1999;

// Message shown when a save would pass a limit (the variable's name).
constexpr int SMO_MSG_VARDATA_LIMIT = 71;

// Action ids (property-value words).
enum SmoVarAction {
  VA_LOAD_ONE = 6083, VA_LOAD_ARRAY = 6084, VA_LOAD_ALL = 6085,
  VA_REMOVE_ONE = 6086, VA_REMOVE_ARRAY = 6087, VA_REMOVE_ALL = 6088,
  VA_SAVE_ONE = 6089, VA_SAVE_ARRAY = 6090, VA_SAVE_ALL = 6091,
};

// Texts passed in and returned are malloc'd (or null for none).
// Sets the variables the action takes from the text; the text is unchanged.
void SmoVr_LoadVariableData(const SmoVarRequest *request, int id, const char *text);
// The text left after removing entries, or null for none. The text passed
// in is freed whenever something else is returned.
char *SmoVr_ClearVariableData(const SmoVarRequest *request, int id, char *text);
// The text with the variables saved into it; the text passed in is freed
// whenever something else is returned.
char *SmoVr_SaveVariableData(const SmoVarRequest *request, int id, char *text);
// Enumeration callback of the save-all action, storing into _lpszVarText.
int SmoVr_SaveAll(const char *name, const char *subscript, const char *value);
// The text with the entry stored: every entry of the name (case ignored)
// gets the value, else the entry is appended. The text passed in is freed
// whenever something else is returned; past a limit the text is returned
// unchanged after a report.
char *SmoVr_StoreEntry(const char *name, const char *value, char *text);
std::string SmoVr_EncodeValue(const char *value);
std::string SmoVr_DecodeValue(const char *value, std::size_t length);

extern char *_lpszVarText;
