// String, number and byte utilities.
#include "lib/cvstr.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Small helpers for C texts, file names, number conversion and byte order, plus word and block
// transfer on file descriptors. Most work directly on the caller's buffers and report failure
// through their return value. The in-place text routines share one static empty text for null
// input, and the path routines build on valid_path. Descriptor calls go through read_once and
// write_once, which repeat a call interrupted by a signal, so the routines above them see only
// data, end of file or a real error.
static int upper_byte(const char *p) { return std::toupper(static_cast<unsigned char>(*p)); }

int strcmpi(const char *a, const char *b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  for (;; ++a, ++b) {
    int d = upper_byte(a) - upper_byte(b);
    // With no difference, a zero byte in a means that b ended too, so neither text is read past
    // its end. "ab" against "aC" gives 'B' - 'C' = -1.
    if (d || !*a) return d;
  }
}

int strncmpi(const char *a, const char *b, int n) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  // The first characters are compared even for a count below 1.
  do {
    int d = upper_byte(a) - upper_byte(b);
    if (d || !*a) return d;
    ++a, ++b;
  } while (--n > 0);
  return 0;
}

int cv_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Shared by strupr, strlwr and strippath. They hand it out as writable, so each clears it again
// before returning it.
static char empty_text[1];

char *strupr(char *text) {
  if (!text) {
    empty_text[0] = 0;
    return empty_text;
  }
  for (char *p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  return text;
}

char *strlwr(char *text) {
  if (!text) {
    empty_text[0] = 0;
    return empty_text;
  }
  for (char *p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  return text;
}

int strfnd(const char *text, const char *chars) {
  // An empty chars has to be refused here, since strchr would find the terminator and report a
  // position past the text.
  if (!text || !chars || !*text || !*chars) return 0;
  const char *p = std::strchr(text, *chars);
  return p ? static_cast<int>(p - text) + 1 : 0;
}

int str2tokens(char *text, const char *separator, char **slots, int n) {
  if (n < 2 || !text || !slots) return -1;
  // The last slot is never filled later, so the slot list always ends with a null pointer once the
  // arguments pass the check.
  for (int i = 0; i < n; ++i) slots[i] = nullptr;
  if (!*text) return 0;
  // A null or empty separator makes the whole text one token.
  char sep = separator ? *separator : 0;
  char *p = text;
  for (int i = 0; i < n - 1; ++i) {
    slots[i] = p;
    // With n = 4, "a,b,c" fills three slots and returns 3. With n = 3 it leaves "a" and "b,c" and
    // returns -1.
    char *cut = sep ? std::strchr(p, sep) : nullptr;
    if (!cut) return i + 1;
    // The last usable slot keeps the rest uncut: the text had too many tokens.
    if (i == n - 2) return -1;
    *cut = 0;
    p = cut + 1;
  }
  return -1;
}

int RUNformat(char *dest, const char *data, int data_len, const char *templ, int templ_len,
              const char *codes, int codes_len) {
  if (templ_len <= 0 || codes_len <= 0) return 0;
  // The template is copied before the codes are checked, so dest is already changed when a
  // repeated code makes the result 0.
  std::memcpy(dest, templ, static_cast<std::size_t>(templ_len));
  int count = data_len < codes_len ? data_len : codes_len;
  for (int k = 0; k < count; ++k) {
    char c = codes[k];
    // A code given twice would make the fill depend on its order.
    if (std::memchr(codes + k + 1, c, static_cast<std::size_t>(codes_len - k - 1))) return 0;
    // The search runs over the template, not dest, so data already filled in is never mistaken for
    // a code. Template "AB/CD" with codes "CDAB" and data "1234" gives "34/12". A code that the
    // template lacks is passed over.
    const void *at = std::memchr(templ, c, static_cast<std::size_t>(templ_len));
    if (at) dest[static_cast<const char *>(at) - templ] = data[k];
  }
  return 1;
}

int srt_string_compare(const void *a, const void *b) {
  return std::strcmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

int srt_size_compare(const void *a, const void *b) {
  // Each element points to a record whose first field is the text.
  const char *ta = **static_cast<const char *const *const *>(a);
  const char *tb = **static_cast<const char *const *const *>(b);
  int va = std::atoi(ta), vb = std::atoi(tb);
  // Compared rather than subtracted, because the difference of two large numbers of opposite sign
  // could overflow an int.
  return va < vb ? -1 : (va > vb ? 1 : 0);
}

const char *strip_fname(const char *path) {
  static char name[1024];
  name[0] = 0;
  if (!path) return name;
  const char *p = std::strrchr(path, '/');
  p = p ? p + 1 : path;
  // The colon is sought only after the last slash, so "/a:b/vol:c.txt" gives "c.txt".
  if (const char *colon = std::strchr(p, ':')) p = colon + 1;
  std::snprintf(name, sizeof name, "%s", p);
  return name;
}

const char *strip_vrsn(const char *name) { return name; }

const char *find_ext(const char *path) {
  if (!path) return nullptr;
  const char *slash = std::strrchr(path, '/');
  // Searching after the last slash keeps a dot in a directory name from counting: "/a.b/c" gives
  // null. The result points at the dot itself.
  return std::strrchr(slash ? slash + 1 : path, '.');
}

char *find_ext(char *path) { return const_cast<char *>(find_ext(static_cast<const char *>(path))); }

int valid_path(const char *path) {
  if (!path || !*path) return 0;
  std::string dir(path);
  // One trailing slash is dropped, but "/" alone stays, as it would otherwise become an empty
  // name.
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The test is whether the directory can be opened, so an existing directory without read
  // permission also gives 0.
  DIR *d = opendir(dir.c_str());
  if (!d) return 0;
  closedir(d);
  return 1;
}

char *strippath(char *path) {
  if (!path) {
    empty_text[0] = 0;
    return empty_text;
  }
  if (std::strchr(path, '*') || !valid_path(path)) {
    if (char *slash = std::strrchr(path, '/')) *slash = 0;
  }
  return path;
}

const char *get_symbol(const char *name, int) {
  const char *v = name ? std::getenv(name) : nullptr;
  return v ? v : "";
}

// Writes the low n decimal digits of value, each taken as the signed
// remainder so that the most negative value needs no negation.
static char *digits_to_text(long long value, char *buffer, int n) {
  // The clamp keeps every index within d. The buffer needs room for up to 12 bytes: sign, ten
  // digits and the terminator.
  if (n < 1) n = 1;
  if (n > 10) n = 10;
  int d[10];
  long long v = value;
  for (int i = 0; i < 10; ++i) {
    d[i] = static_cast<int>(v % 10);
    v /= 10;
  }
  // Leading zeros among the low n digits are skipped, while digit 0 is always written, so zero
  // gives "0".
  int top = 0;
  for (int i = n - 1; i > 0; --i)
    if (d[i]) {
      top = i;
      break;
    }
  char *out = buffer;
  // Nonzero remainders all carry the value's sign, so the top digit tells it. For -123 and n = 2
  // the text is "-23"; for -100 and n = 2 it is "0", without a sign.
  bool negative = d[top] < 0;
  if (negative) *out++ = '-';
  for (int i = top; i >= 0; --i) *out++ = static_cast<char>('0' + (negative ? -d[i] : d[i]));
  *out = 0;
  return buffer;
}

char *itoa(int value, char *buffer, int n) { return digits_to_text(value, buffer, n); }

char *ltoa(long value, char *buffer, int n) { return digits_to_text(value, buffer, n); }

double SHR_FNumCVT(const char *text, char *error) {
  if (!text) text = "";
  if (error && (!*text || std::strcmp(text, ".") == 0)) {
    *error = '1';
    return 0;
  }
  const char *p = text;
  double sign = 1;
  if (*p == '-' || *p == '+') {
    if (*p == '-') sign = -1;
    ++p;
  }
  std::uint32_t whole = 0;
  while (*p >= '0' && *p <= '9') {
    // Widened to 64 bits so that the overflow shows before it is stored. "4294967296" stops at its
    // final 6 and returns 429496729.
    std::uint64_t next = std::uint64_t{whole} * 10 + static_cast<unsigned>(*p - '0');
    if (next > 0xffffffffu) {
      // The integer part is kept in 32 bits: a larger number is not read
      // wrapped but refused at its overflowing digit.
      if (error) *error = *p;
      return sign * whole;
    }
    whole = static_cast<std::uint32_t>(next);
    ++p;
  }
  double fraction = 0;
  if (*p == '.') {
    ++p;
    double divisor = 10;
    while (*p >= '0' && *p <= '9') {
      fraction += (*p - '0') / divisor;
      divisor *= 10;
      ++p;
    }
  }
  // A text read to its end stores the terminating zero, which means success. "12.5x" returns 12.5
  // and stores 'x'; an exponent is not read, so "1e5" returns 1 and stores 'e'.
  if (error) *error = *p;
  return sign * (whole + fraction);
}

char *SHR_FNum2Buf(double value, char *buffer, int n) {
  // 15 significant digits and the place of the point, as ecvt gives them.
  constexpr int kDigits = 15;
  char *out = buffer;
  if (value == 0 || !std::isfinite(value)) {
    std::strcpy(buffer, "0");
    return buffer;
  }
  char e[40];
  // The result has the form d.dddde+XX, so the first digit is e[0] and the other 14 start at e +
  // 2, behind the point.
  std::snprintf(e, sizeof e, "%.*e", kDigits - 1, std::fabs(value));
  char digits[kDigits + 1];
  digits[0] = e[0];
  std::memcpy(digits + 1, e + 2, kDigits - 1);
  digits[kDigits] = 0;
  int point = std::atoi(std::strchr(e, 'e') + 1) + 1;   // digits before the point
  // Here 1234.5 has point 4 and 0.05 has point -1. The second test drops values whose first
  // nonzero digit lies beyond n decimals, so 0.05 gives "0" for n = 1 and "0.05" for n = 2.
  if (point > n || -point >= n) {
    std::strcpy(buffer, "0");
    return buffer;
  }
  if (value < 0) *out++ = '-';
  char *after_point = nullptr;
  if (point > 0) {
    // Places beyond the 15 known digits are filled with zeros.
    for (int i = 0; i < point; ++i) *out++ = i < kDigits ? digits[i] : '0';
    if (point < n && point < kDigits) {
      *out++ = '.';
      after_point = out;
      for (int i = point; i < kDigits && out - after_point < n; ++i) *out++ = digits[i];
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    after_point = out;
    for (int i = 0; i < -point; ++i) *out++ = '0';
    // Decimals beyond n are cut, not rounded: 0.1299 with n = 2 gives "0.12".
    for (int i = 0; i < kDigits && out - after_point < n; ++i) *out++ = digits[i];
  }
  if (after_point) {
    while (out > after_point && out[-1] == '0') --out;
    if (out == after_point) --out;   // no fraction digit left: drop the point
  }
  *out = 0;
  return buffer;
}

std::uint32_t UtByteSwap4(std::uint32_t v) {
  // Each byte moves to its mirrored place: 0x11223344 becomes 0x44332211.
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

std::uint16_t UtByteSwap2(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

static ssize_t read_once(int fd, void *buffer, std::size_t n) {
  ssize_t got;
  do got = read(fd, buffer, n);
  while (got < 0 && errno == EINTR);
  return got;
}

static ssize_t write_once(int fd, const void *data, std::size_t n) {
  ssize_t put;
  do put = write(fd, data, n);
  while (put < 0 && errno == EINTR);
  return put;
}

// Both bytes in one read where the file gives them (a call a byte was the
// cost of every word); the position moves by the word and no further, so
// callers may go on with plain reads of the descriptor. A file of many words
// is read through a CvBlockReader (lib/longread.h) instead.
int read_word(int fd) {
  unsigned char b[2];
  std::size_t got = 0;
  while (got < sizeof b) {
    const ssize_t n = read_once(fd, b + got, sizeof b - got);
    // End of file and a read error both give -1, even when one byte of the word has already been
    // consumed.
    if (n <= 0) return -1;
    got += static_cast<std::size_t>(n);
  }
  return b[0] | (b[1] << 8);
}

int write_word(int fd, unsigned value) {
  const unsigned char b[2] = {static_cast<unsigned char>(value & 0xff),
                              static_cast<unsigned char>((value >> 8) & 0xff)};
  ssize_t put = write_once(fd, b, 2);
  // A write that took only the first byte is followed by one attempt at the second.
  if (put == 1) put += write_once(fd, b + 1, 1) == 1 ? 1 : 0;
  return put == 2 ? 1 : 0;
}

int read_blk(int fd, void *buffer, int n) {
  if (n < 0) return 0;
  // A short read, which a pipe may well give, counts as failure although its bytes have been
  // consumed.
  return read_once(fd, buffer, static_cast<std::size_t>(n)) == n ? 1 : 0;
}

int write_blk(int fd, const void *data, int n) {
  if (n < 0) return 0;
  return write_once(fd, data, static_cast<std::size_t>(n)) == n ? 1 : 0;
}

std::string cv_vformat(const char *fmt, va_list ap) {
  va_list again;
  // The measuring pass uses up ap, so the writing pass needs its own copy.
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // The size includes the terminator, which lands on the string's own closing zero. A formatting
  // error (negative n) leaves the string empty.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

std::string cv_format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = cv_vformat(fmt, ap);
  va_end(ap);
  return out;
}
