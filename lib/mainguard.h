// The top of every program's main. Each reader caps what a file or a
// header may make it allocate and reports a refusal itself; this is the
// last line behind them: a memory failure that no part of the program
// caught (std::bad_alloc, or std::length_error for a size no container can
// hold) ends the program with status 1 after a report in words, never with
// an abort that says nothing and loses what a person was doing without a
// word. Header only, so that the small build tools use it as the programs
// do.
#pragma once
#include <cstdio>
#include <new>
#include <stdexcept>

// Tells the person at the display, where the program has a display and a
// way of its own to report (a message box), and ends what the program
// started; the words are on standard error already.
using CvMemoryTell = void (*)(const char *text);

// The status of `body`, or 1 after the report when memory failed under it.
inline int CVguard_main(const char *program, int (*body)(int, char **), int argc, char **argv,
                        CvMemoryTell tell = nullptr) {
  const char *what = nullptr;
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc &) {
    what = "memory it asked for could not be had";
  } catch (const std::length_error &) {
    what = "it asked for more memory than can be had";
  }
  char text[256];
  std::snprintf(text, sizeof text, "%s: out of memory: %s; it ends", program, what);
  std::fflush(stdout);
  std::fprintf(stderr, "%s.\n", text);
  std::fflush(stderr);
  if (tell) tell(text);
  return 1;
}
