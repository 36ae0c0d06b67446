// Editing entry points that the shared class code calls on its editing
// paths. This program has no page editor: reaching one is an internal
// fault, and the program ends rather than go on without the dialog.
#include <cstdio>
#include <cstdlib>

struct SmoObject;

namespace {
[[noreturn]] void SMOstubFatal() {
  std::printf("Fatal internal error. CV in SMO UI\n");
  std::fflush(stdout);
  std::exit(-1);
}
}  // namespace

void SMOsetLinkOrEmbed(SmoObject *, void (*)(SmoObject *, int), void (*)(SmoObject *)) { SMOstubFatal(); }
void SMOdisplayBlockStyle(SmoObject *) { SMOstubFatal(); }
