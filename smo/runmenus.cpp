// The object menus of the page editor as the presentation program has them:
// it never opens an object menu, so reaching one is an internal fault and
// the program ends. Nothing else may live in this file: the page editor
// replaces both names at link time (smo/editor/editentry.cpp), and a
// further name here would pull the file in again.
#include <cstdio>
#include <cstdlib>

#include "smo/defclass.h"
#include "smo/smoclasses.h"

int SMOdefaultOBJMenu(SmoObject *, int, void *) {
  std::fprintf(stderr, "\nFatal error: an editing entry point was called in the run time\n");
  std::exit(1);
}

int SMObackMenu(SmoObject *obj, int choice, void *data) { return SMOdefaultOBJMenu(obj, choice, data); }
