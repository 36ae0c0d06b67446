// Variable references in texts: "@NAME", "@NAME[subscript]", ended early by
// a backslash, replaced by the variables' values.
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
