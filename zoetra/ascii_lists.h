// Small services of the animation player and the transitions: keyword
// tables (message numbers turned into the user's words on first use), file
// names completed with a directory and an extension, and the yes/no box.
#pragma once
#include <X11/Intrinsic.h>

#include <cstddef>

#include "lib/i18n.h"
#include "lib/msgfile.h"

// With load non-zero, gives every row (up to the one numbered 0) a heap copy
// of its message's text; with load 0, frees the texts. A row whose copy
// could not be made stays empty (message 60060 says so) and so do the rows
// after it.
void load_ascii_msg_table(MsgKeywordRow *table, int load);

// name, completed: the directory in front when the name has no '/' and the
// directory is not empty (one '/' between them), the extension behind when
// the name's last component has none. The result goes into out (size
// bytes); null, with out emptied, when it does not fit.
char *make_filename(const char *name, const char *directory, const char *extension, char *out, std::size_t size);

// The yes/no box: its parent (only the first call after start-up or
// yes_kill counts), its end, and a question, answered 1 for yes and 0 for
// no. The box is made on first use and kept for the next question.
void yes_init(Widget parent);
void yes_kill();
int yes_v(unsigned number, const MsgArg *args, int nargs);
template <class... A> int yes(unsigned number, A... a) {
  if constexpr (sizeof...(A) == 0) {
    return yes_v(number, nullptr, 0);
  } else {
    const MsgArg v[] = {MsgArg(a)...};
    return yes_v(number, v, sizeof...(A));
  }
}
// The box, once made (null before); for tests that answer it.
Widget yes_box();
