// Choosing a colour as a person does: the menu entry opens the colour
// selector, a click on a basic colour cell, then Ok with the middle button.
#pragma once

#include <X11/Intrinsic.h>

#include "lib/namedcolor.h"
#include "smo/editor/smoedit.h"
#include "tests/lib/dialogkit.h"
#include "tests/smo/editor/editkit.h"

namespace editkit {

// Runs the menu entry `code` and picks basic colour `index` (eight to a row
// of 22-pixel cells) in the selector it opens; Cancel when the script
// stalls. True when every step was taken.
inline bool pick_basic_colour(int code, int index) {
  auto part = [](const char *name) { return XtNameToWidget(CLISelectorDialog(), name); };
  dlgkit::Script script({
      [&] {
        Widget d = CLISelectorDialog();
        if (!d || !XtIsManaged(d) || !viewable(part("basicColors"))) return false;
        dlgkit::click(part("basicColors"), 5 + (index % 8) * 22 + 10, 10 + (index / 8) * 22 + 10);
        return true;
      },
      [&] {
        if (CLIGetSelection().index != index) return false;
        dlgkit::click_middle(part("Ok"));
        return true;
      },
  }, [&] { XtCallCallbacks(part("Cancel"), XmNactivateCallback, nullptr); }, 1200);
  SMOrunMenuCode(code);
  return script.finished();
}

}  // namespace editkit
