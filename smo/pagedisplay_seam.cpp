// Seams of the page display that the page table calls: the page becomes
// the current object list; creating and mapping its objects is the page
// display's own work.
#include "smo/page.h"
#include "smo/smocore.h"

void SMODisplayPage(Widget, int row) {
  if (row < 0 || row >= SMO_MAX_PAGES) return;
  SMOpage = row;
  SMOselect = 0;
  SMOobj = SMOpag[row].objects;
  SMOtotalObjs = SMOpag[row].count;
}

void SMOUnmapObject(SmoObject *, int) {}
