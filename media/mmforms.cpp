/*
 * Turns the words of a command into numbers and options, refusing a malformed number rather than
 * taking part of it.
 */
#include "media/mmforms.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool mm_number(const char *word, long *value) {
  if (!word || !*word) return false;
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(word, &end, 10);
  // errno tells of overflow, *end of trailing text as in "12x".
  if (errno || *end) return false;
  *value = v;
  return true;
}

bool mm_unsigned(const char *word, unsigned long *value) {
  // strtoul would accept a minus sign and wrap the value round.
  if (!word || !*word || *word == '-') return false;
  char *end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(word, &end, 10);
  if (errno || *end) return false;
  *value = v;
  return true;
}

// From the path on, "a.wav 0 500 -loop 2" gives positional 3 and loop 2; stray words after an
// option are not counted.
MMOptions mm_options(char **words, int first) {
  MMOptions o;
  bool options = false;
  for (int i = first; words[i]; ++i) {
    if (std::strcmp(words[i], "-loop") == 0 || std::strcmp(words[i], "-object") == 0) {
      options = true;
      const char *value = words[i + 1];
      if (!value) {
        o.ok = false;
        break;
      }
      if (words[i][1] == 'l') {
        if (!mm_number(value, &o.loop)) o.ok = false;
      } else {
        if (!mm_unsigned(value, &o.object)) o.ok = false;
        o.has_object = true;
      }
      ++i;
    } else if (!options) {
      ++o.positional;
    }
  }
  return o;
}
