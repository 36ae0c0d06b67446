// Variable references in texts: "@NAME", "@NAME[subscript]", ended early by
// a backslash, replaced by the variables' values; blocks of several texts,
// and the test for a text that is a reference.
#pragma once

// Bit of VARGetLength's result: a backslash follows the reference.
constexpr int VAR_REF_BACKSLASH = 0x10000;

// Length of the reference that starts the text, at most `limit`: 1 when the
// text starts with no reference.
int VARGetLength(const char *text, int limit);
// A heap copy (the caller frees it) with every reference replaced by its
// variable's value; a length of 0 means the text's own length, and a length
// may cover several NUL-separated texts. Null when the text holds no "@"
// that can start a reference, or when memory runs out.
char *VARTranslateBuf(const char *text, unsigned short length);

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
