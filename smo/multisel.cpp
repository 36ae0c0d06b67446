// The multi-selection as the run time sees it: there is none. The page
// editor links its own (the object manager's), which this one gives way to.
#include "smo/smoclasses.h"

int *SMOgetMultiSelList(int *count) {
  *count = 0;
  return nullptr;
}
