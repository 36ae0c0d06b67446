// Coordinate scaler.
#include "zoetra/scaler.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::int16_t res_x = 1024, res_y = 864;

constexpr int DIVISORS[] = {10000, 1000, 100, 10, 1};
char coord_text[7];   // a sign, five digits and the NUL

// Rounds half up on the first decimal of a positive result; the second
// decimal is dropped first, and negative results are truncated, as stored
// pages expect. Values beyond what 32-bit tenths and 16-bit results hold
// saturate instead of wrapping.
std::int16_t scale(std::int16_t v, std::int32_t from, std::int32_t to) {
  if (v == 0 || from == 0) return 0;
  const std::int64_t q = static_cast<std::int64_t>(v) * to * 10 / from;
  std::int64_t r = q / 10 + (q % 10 >= 5 ? 1 : 0);
  if (r > std::numeric_limits<std::int16_t>::max()) r = std::numeric_limits<std::int16_t>::max();
  if (r < std::numeric_limits<std::int16_t>::min()) r = std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(r);
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void SetScalerRes(int horizontal, int vertical) {
  res_x = static_cast<std::int16_t>(horizontal);
  res_y = static_cast<std::int16_t>(vertical);
}

void ScaleCoordPt(int to_virtual, std::int16_t *x, std::int16_t *y) {
  bool up = (to_virtual & 0xff) != 0;
  if (x) *x = up ? scale(*x, res_x, SCALER_VIRTUAL) : scale(*x, SCALER_VIRTUAL, res_x);
  if (y) *y = up ? scale(*y, res_y, SCALER_VIRTUAL) : scale(*y, SCALER_VIRTUAL, res_y);
}

const char *cvCOORDtoa(std::int16_t value, int *length) {
  // -32768 has no 16-bit magnitude; it is written as its neighbour rather
  // than as a wrong digit.
  int v = value == std::numeric_limits<std::int16_t>::min() ? -32767 : value;
  int n = 0;
  if (v < 0) {
    coord_text[n++] = '-';
    v = -v;
  }
  bool started = false;
  for (int d : DIVISORS) {
    const int q = v / d;
    if (!started && q == 0) continue;
    started = true;
    coord_text[n++] = static_cast<char>('0' + q);
    v -= q * d;
  }
  if (!started) coord_text[n++] = '0';
  coord_text[n] = 0;
  if (length) *length = n;
  return coord_text;
}

int ScaleCoordStr(int to_virtual, char *text, int keep_alternation) {
  if (!text) return 1;
  const std::size_t len = std::strlen(text);
  const bool up = (to_virtual & 0xff) != 0;
  // A one-digit coordinate can grow to five digits in virtual units.
  const std::size_t room = up ? 4 * len + 1 : len + 1;
  char *work = static_cast<char *>(std::malloc(room));
  if (!work) return 0;
  std::size_t out = 0;
  bool as_x = true;
  const char *p = text;
  while (*p && out + 1 < room) {
    if (!word_char(*p) && *p != '@') {
      work[out++] = *p++;
      continue;
    }
    const char *start = p;
    if (*p == '@') ++p;
    while (word_char(*p)) ++p;
    if (std::isdigit(static_cast<unsigned char>(*start))) {
      auto v = static_cast<std::int16_t>(std::strtol(start, nullptr, 10));
      if (as_x)
        ScaleCoordPt(up, &v, nullptr);
      else
        ScaleCoordPt(up, nullptr, &v);
      int n = 0;
      const char *digits = cvCOORDtoa(v, &n);
      if (out + static_cast<std::size_t>(n) + 1 > room) break;
      std::memcpy(work + out, digits, static_cast<std::size_t>(n));
      out += static_cast<std::size_t>(n);
      as_x = !as_x;
    } else {
      const std::size_t n = std::min(static_cast<std::size_t>(p - start), room - 1 - out);
      std::memcpy(work + out, start, n);
      out += n;
      if (!keep_alternation) as_x = !as_x;
    }
  }
  work[out] = 0;
  // The caller's text has room for the longer result.
  std::memcpy(text, work, out + 1);
  std::free(work);
  return 1;
}
