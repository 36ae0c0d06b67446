// Word tables: verbs, colours, object properties, property values and
// object events, between their words and their ids.
//
// A table is the image of a ".tri" file of the language directory (a
// character trie, format in tools/wordtab.h), loaded at start-up by
// GetI18NFiles (lib/i18n.h). An empty table knows no word.
#pragma once
#include <cstddef>
#include <cstdint>

struct WordTable {
  unsigned char *data = nullptr;   // the file image, null when not loaded
  std::size_t size = 0;
};

extern WordTable _cvColors;    // ids 2 to 24
extern WordTable _cvVerbs;     // ids 100 to 373
extern WordTable _cvProps;     // ids 4000 to 4397
extern WordTable _cvPropVals;  // ids 6000 to 6281
extern WordTable _cvEvents;    // ids 8000 to 8065

// Colour values of ids 2 to 24: red in the low byte, then green, then blue.
constexpr int CV_COLOR_FIRST = 2;
constexpr int CV_COLOR_LAST = 24;
extern const std::uint32_t _cvuCLR[CV_COLOR_LAST - CV_COLOR_FIRST + 1];

// The id of the word in the table, or 0 when the table does not hold it (a
// null or empty table, a null word, a word that does not start with a
// letter). Letters are compared without regard to case.
int WordLookUp(const WordTable *table, const char *word);

int LIB_GetVerbID(const char *word);
int LIB_ColorStringToID(const char *word);   // 0 unless the id lies in 2 to 24
int LIB_IsValidColor(const char *word);
int LIB_ObjPropertyStringToID(const char *word);
int LIB_ObjEventStringToID(const char *word);
int LIB_ObjPropValStringToID(const char *word);

// Display texts of ids (the message hierarchy's word-to-text file).
int LIB_IDToString(int id, char *buffer);    // buffer of at least 64 bytes
void LIB_VerbToString(int id, char *buffer); // empty for ids from 374 on
// The low 8 bits of the text's length when the id lies in the table's
// range, else 0 with an empty buffer (64 bytes).
int LIB_ObjPropertyIDToString(int id, char *buffer);
int LIB_ObjEventIDToString(int id, char *buffer);
int LIB_ObjPropValIDToString(int id, char *buffer);

std::uint32_t LIB_ColorIDToValue(int id);
// A colour word's value; any other text is read as "red,green,blue".
std::uint32_t LIB_ColorStringToValue(const char *word);
