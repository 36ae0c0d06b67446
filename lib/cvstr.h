// String, number and byte utilities shared by the whole system. Routines
// that return a static text overwrite it on their next call.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

// Case-insensitive compare. The same pointer (also both null) is 0, a null
// first text -1, a null second text 1.
int strcmpi(const char *a, const char *b);
// The same over at most n characters; the first characters are always
// compared, whatever n is.
int strncmpi(const char *a, const char *b, int n);
int cv_toupper(int c);   // ASCII-only upper case (the C library's _toupper is a macro)
// In place; a null text gives a static empty text.
char *strupr(char *text);
char *strlwr(char *text);
// 1-based position of chars[0] in text; 0 when absent, null or empty.
int strfnd(const char *text, const char *chars);
// Cuts the text in place at each occurrence of separator[0] (two separators
// in a row give an empty token) into the n slots, which are cleared first.
// Returns the token count (0 for an empty text), or -1 when n < 2, the text
// or slots are null, or more than n - 1 tokens stand in the text: then the
// first n - 2 are cut and slot n - 2 keeps the rest of the text uncut.
int str2tokens(char *text, const char *separator, char **slots, int n);
// Template fill: dest receives templ_len characters (no terminator); data
// character k lands where codes[k] first occurs in the template. 0 for an
// empty template or code list, or a code character given twice.
int RUNformat(char *dest, const char *data, int data_len, const char *templ, int templ_len,
              const char *codes, int codes_len);
// qsort comparators: elements are text pointers; or pointers to records
// whose first field is a text pointer holding a number (compared by atoi).
int srt_string_compare(const void *a, const void *b);
int srt_size_compare(const void *a, const void *b);

// File names. strip_fname: a static copy of the last component, after a
// "name:" prefix when it has one (cut to 1023 characters).
const char *strip_fname(const char *path);
const char *strip_vrsn(const char *name);
char *find_ext(char *path);
const char *find_ext(const char *path);
int valid_path(const char *path);
char *strippath(char *path);
const char *get_symbol(const char *name, int ignored = 0);

// Decimal text of the low n (1 to 10) digits of the value.
char *itoa(int value, char *buffer, int n);
char *ltoa(long value, char *buffer, int n);
// Decimal text to double. `error` (when given) receives the character at
// which reading stopped ('1' for an empty text or "."). An integer part that
// does not fit 32 bits is a conversion error: `error` receives the first
// digit that overflowed and the value read so far is returned.
double SHR_FNumCVT(const char *text, char *error);
// Double to decimal text without exponent, at most 15 significant digits;
// "0" for zero and for values beyond n digits. The buffer holds n + 4.
char *SHR_FNum2Buf(double value, char *buffer, int n);

std::uint32_t UtByteSwap4(std::uint32_t v);
std::uint16_t UtByteSwap2(std::uint16_t v);
// Swaps an XColor in place: the pixel as 32 bits, red, green and blue as 16
// bits each. A template so that this header needs no Xlib.
template <class XColorT> void UtByteSwapXColor(XColorT *color) {
  color->pixel = UtByteSwap4(static_cast<std::uint32_t>(color->pixel));
  color->red = UtByteSwap2(color->red);
  color->green = UtByteSwap2(color->green);
  color->blue = UtByteSwap2(color->blue);
}
// 16-bit little-endian words: read_word gives 0..65535 or -1.
int read_word(int fd);
int write_word(int fd, unsigned value);
// 1 when exactly n bytes moved in one call, else 0.
int read_blk(int fd, void *buffer, int n);
int write_blk(int fd, const void *data, int n);

// printf into a string of whatever length the text takes.
std::string cv_format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string cv_vformat(const char *fmt, va_list ap);
