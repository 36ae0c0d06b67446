// INI profile files: sections of key=value lines, read and written with the
// calling conventions of the classic profile-string functions.
//
// Keys and values are taken exactly as written: nothing around "=" is
// trimmed, section names and keys are compared with their case, a line
// starting with ";" is a comment, and a line without "=" runs on into the
// following lines up to the next "=".
#pragma once
#include <cstddef>

// Copies the value of `key` in `section` into the buffer (at most size - 1
// characters and a NUL) and returns the number of characters placed. A key
// missing before the next section header gives the default; one missing
// before the end of the file gives 0 and an empty buffer, as does a missing
// section. A null key lists the section's keys, each ended by a NUL, with
// one more NUL after the last; when they do not all fit the result is
// size - 2. -1 when the file cannot be read (see PrivProfErr).
int GetPrivateProfileString(const char *section, const char *key, const char *dflt, char *buffer, int size,
                            const char *file);
// The value as a decimal number; negative numbers give 0; -1 when the file
// cannot be read.
int GetPrivateProfileInt(const char *section, const char *key, int dflt, const char *file);
// Sets key=value in the section, adding the section or the key when
// missing. 1 on success, 0 on failure; the old file stays whole on failure.
int WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file);
// The error text of the last call ("" when it succeeded).
const char *PrivProfErr();

// Test hook: the n-th write of the next rewrite (counting from 1) fails;
// 0 turns it off.
void ini_fail_write(int n);
