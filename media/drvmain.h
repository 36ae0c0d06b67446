// What every driver program does around its verbs: the X Toolkit set-up (the
// server passes "-d" and its display), commands read from descriptor 4 and
// run through the verb table, and an orderly end when the server ends it
// (signal 15) or goes away (end of file on descriptor 4): the `on_end` hook
// then stops the driver's work (a recording is put in place) before exit.
#pragma once
#include <X11/Intrinsic.h>

#include "media/mmdriver.h"

struct DriverProgram {
  const char *name;         // the program name, for the library's replies
  const char *app_class;
  MMCommandRow *verbs;
  int rows;
  void (*on_end)();
  // Runs one command; null: ExecCmd through `verbs`.
  void (*run)(char *message) = nullptr;
};

// Sets the driver up; the caller adds its own inputs, then runs the loop.
XtAppContext driver_start(const DriverProgram &program, int *argc, char **argv, Widget *top = nullptr);
// Reads a descriptor watched for the driver and ends it at end of file.
void driver_end(int status);
