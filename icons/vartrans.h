// Variable references in texts, the parts beside the expansion itself
// (VARTranslateBuf and VARGetLength live in icons/varref.h): subscripts,
// blocks of several texts, and the test for a text that is a reference.
#pragma once
#include "icons/varref.h"

// Length up to and including the "]" that closes a subscript, given the
// text after its "[", how many characters remain and how many subscript
// characters were used already; 0 when it does not close within the
// remaining text or the subscript would pass 127 characters.
int VARGetMatchingBrace(const char *text, int remaining, int used);

// Expands `count` consecutive NUL-terminated texts as one block; the new
// block (the caller frees it) holds as many texts. Null as VARTranslateBuf.
char *VARTranslateStrings(const char *block, int count);

// True when the text, after leading white space, starts with "@" and a
// letter, digit or "_".
bool CVisvariable(const char *text);
