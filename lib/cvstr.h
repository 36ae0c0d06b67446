// String, number and byte utilities shared by the whole system.
#pragma once
#include <cstdint>

int strcmpi(const char *a, const char *b);
int strncmpi(const char *a, const char *b, int n);
int cv_toupper(int c);   // ASCII-only upper case (the C library's _toupper is a macro)
char *strupr(char *text);
char *strlwr(char *text);
int strfnd(const char *text, const char *chars);
int str2tokens(char *text, const char *separator, char **slots, int n);
int RUNformat(char *dest, const char *data, int data_len, const char *templ, int templ_len,
              const char *codes, int codes_len);
int srt_string_compare(const void *a, const void *b);
int srt_size_compare(const void *a, const void *b);

const char *strip_fname(const char *path);
const char *strip_vrsn(const char *name);
char *find_ext(char *path);
const char *find_ext(const char *path);
int valid_path(const char *path);
char *strippath(char *path);
const char *get_symbol(const char *name, int ignored = 0);

char *itoa(int value, char *buffer, int n);
char *ltoa(long value, char *buffer, int n);
// Decimal text to double. `error` (when given) receives the character at
// which reading stopped ('1' for an empty text or "."). An integer part that
// does not fit 32 bits is a conversion error: `error` receives the first
// digit that overflowed and the value read so far is returned.
double SHR_FNumCVT(const char *text, char *error);
char *SHR_FNum2Buf(double value, char *buffer, int n);

std::uint32_t UtByteSwap4(std::uint32_t v);
std::uint16_t UtByteSwap2(std::uint16_t v);
int read_word(int fd);
int write_word(int fd, unsigned value);
int read_blk(int fd, void *buffer, int n);
int write_blk(int fd, const void *data, int n);
