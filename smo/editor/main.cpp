#include "lib/i18n.h"
#include "lib/mainguard.h"
#include "lib/msgbox.h"
#include "smo/editor/smoedit.h"
#include "smo/smo.h"

namespace {

// Told in the editor's own message box, where its window is up.
void tell_out_of_memory(const char *) {
  if (SMO_main_widget) DisplayMessage(SMO_main_widget, I18N_MALLOC_FAILED);
}

}  // namespace

int main(int argc, char **argv) { return CVguard_main("smoedit", smoedit_main, argc, argv, tell_out_of_memory); }
