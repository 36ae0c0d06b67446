// A small reader of text input files, one open at a time: lines, characters,
// hexadecimal and decimal numbers, counted strings and byte blocks. Problems
// are reported on standard output as "WARNING.. <message> ".
#pragma once
#include <cstdio>

int open_input(const char *path);
void close_input();
int rewind_input();
// One line of at most size - 1 characters without its line ends; 0 at the
// end of the file.
int read_line(char *buffer, int size);
int read_char(char *out);
int read_long(long *out);
int read_long_decimal(long *out);
// A hexadecimal length, then that many characters ("\hh" gives one byte);
// the result is the caller's to free (null for length 0).
int read_string(char **out);
// A hexadecimal count, then that many hexadecimal bytes; the caller frees.
int read_hex(unsigned char **out, long *length);
long hextolong(const char *text);
int iseof();
FILE *get_ifp();
void set_ifp(FILE *file);
