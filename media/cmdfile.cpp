#include "media/cmdfile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "lib/regfile.h"

namespace {

FILE *in = nullptr;
bool at_end = true;

// Numbers are read from at most this many digits.
constexpr int DIGITS_MAX = 22;
// A counted string or block is refused beyond this: the counts come from the
// file and nothing else bounds them.
constexpr long COUNT_MAX = 1L << 24;

void warn(const char *message) {
  std::printf("WARNING.. %s \n", message);
  std::fflush(stdout);
}

int fail(const char *message) {
  warn(message);
  close_input();
  return 0;
}

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = std::tolower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Skips to the first digit of the base, reads the digits and wants white
// space after them.
int read_number(long *out, bool hex) {
  if (!in) return fail("Unexpected EOF");
  int c;
  auto is_digit = [hex](int ch) { return hex ? std::isxdigit(ch) : std::isdigit(ch); };
  while ((c = std::fgetc(in)) != EOF && !is_digit(c)) {
  }
  if (c == EOF) return fail("Unexpected EOF");
  char digits[DIGITS_MAX + 1];
  int n = 0;
  while (c != EOF && is_digit(c) && n < DIGITS_MAX) {
    digits[n++] = static_cast<char>(c);
    c = std::fgetc(in);
  }
  digits[n] = '\0';
  if (c == EOF || !std::isspace(c)) return fail("Missing Space Character");
  *out = hex ? hextolong(digits) : std::strtol(digits, nullptr, 10);
  return 1;
}

}  // namespace

int open_input(const char *path) {
  if (in) {
    warn("Input Already Open");
    return 0;
  }
  // A regular file only: a FIFO would hold the tester up until some writer
  // came, and a device would be read for ever.
  in = CVfopen_regular(path);
  if (!in) {
    char message[1100];
    std::snprintf(message, sizeof message, "Input File Open Error - '%s'", path ? path : "");
    warn(message);
    return 0;
  }
  at_end = false;
  return 1;
}

void close_input() {
  if (in) std::fclose(in);
  in = nullptr;
  at_end = true;
}

int rewind_input() {
  if (!in) {
    warn("Error Rewinding Input");
    return 0;
  }
  std::rewind(in);
  at_end = false;
  return 1;
}

int read_line(char *buffer, int size) {
  // A buffer without room for one character would read nothing, forever.
  if (!in || size < 2) return 0;
  if (!std::fgets(buffer, size, in)) {
    if (std::ferror(in)) fail("Read Error In read_line");
    at_end = true;
    return 0;
  }
  std::size_t n = std::strlen(buffer);
  while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = '\0';
  return 1;
}

int read_char(char *out) {
  int c = in ? std::fgetc(in) : EOF;
  if (c == EOF) return fail("Unexpected EOF");
  *out = static_cast<char>(c);
  return 1;
}

int read_long(long *out) { return read_number(out, true); }
int read_long_decimal(long *out) { return read_number(out, false); }

int read_string(char **out) {
  *out = nullptr;
  long length;
  if (!read_long(&length)) return 0;
  if (length == 0) return 1;
  if (length < 0 || length > COUNT_MAX) return fail("Insufficient Memory For String Input");
  char *s = static_cast<char *>(std::malloc(static_cast<std::size_t>(length) + 1));
  if (!s) return fail("Insufficient Memory For String Input");
  long n = 0;
  while (n < length) {
    int c = std::fgetc(in);
    if (c == EOF) {
      std::free(s);
      return fail("Unexpected EOF");
    }
    if (c < 32 || c >= 128) continue;   // control characters and high bytes are not part of it
    if (c == '\\') {
      int h = std::fgetc(in), l = std::fgetc(in);
      if (h == EOF || l == EOF) {
        std::free(s);
        return fail("Unexpected EOF");
      }
      c = hex_value(h) * 16 + hex_value(l);
    }
    s[n++] = static_cast<char>(c);
  }
  s[n] = '\0';
  int after = std::fgetc(in);
  if (after == EOF || !std::isspace(after)) {
    std::free(s);
    return fail("Missing Space Character");
  }
  *out = s;
  return 1;
}

int read_hex(unsigned char **out, long *length) {
  *out = nullptr;
  long count;
  if (!read_long(&count)) return 0;
  if (count < 0 || count > COUNT_MAX) return fail("Insufficient Memory For Hex Input");
  auto *block = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(count ? count : 1)));
  if (!block) return fail("Insufficient Memory For Hex Input");
  for (long i = 0; i < count; ++i) {
    long v;
    if (!read_long(&v)) {
      std::free(block);
      return 0;
    }
    block[i] = static_cast<unsigned char>(v);
  }
  *out = block;
  if (length) *length = count;
  return 1;
}

long hextolong(const char *text) {
  if (!text) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  // More digits than a long holds wrap as unsigned arithmetic does, rather
  // than overflow.
  unsigned long v = 0;
  for (int n = 0; std::isxdigit(static_cast<unsigned char>(*text)) && n < DIGITS_MAX; ++text, ++n)
    v = v * 16 + static_cast<unsigned long>(hex_value(*text));
  return static_cast<long>(v);
}

int iseof() { return !in || at_end || std::feof(in); }
FILE *get_ifp() { return in; }
void set_ifp(FILE *file) {
  in = file;
  at_end = file == nullptr;
}
