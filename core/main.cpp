#include <string>

#include "core/globals.h"
#include "core/report.h"
#include "core/startup.h"
#include "lib/colorcell.h"
#include "lib/mainguard.h"

namespace {

// Told as the run time tells every failure, in a message box once the
// message file and the display are there (on standard output before); then
// nothing the program started outlives it.
void tell_out_of_memory(const char *text) {
  CVbeep(22016, ("\n" + std::string(text)).c_str());
  if (!top_display) return;
  RUNend_children(top_display);
  CLIBdeallocateAllColors(top_display);
}

}  // namespace

int main(int argc, char **argv) { return CVguard_main("runshow", runshow_main, argc, argv, tell_out_of_memory); }
