// Validation of property values and the object part's message reports.
#pragma once
#include "lib/msgfile.h"
#include "smo/keylist.h"
#include "smo/smoobj.h"

int SMOvalidatePropVal(SmoObject *obj, int index, char *text);

// Shows a message of the internationalised table under the object part's
// main widget; a recorder installed by a test receives it instead.
using SmoMessageRecorder = void (*)(int id, const MsgArg *args, int nargs);
void SMOsetMessageRecorder(SmoMessageRecorder recorder);
void SMOmessage_v(int id, const MsgArg *args, int nargs);
// The same in a box that nothing waits for: for a report made while a
// flow shows a page, which goes on.
void SMOnotice_v(int id, const MsgArg *args, int nargs);
template <class... A> void SMOmessage(int id, A... a) {
  if constexpr (sizeof...(A) == 0) {
    SMOmessage_v(id, nullptr, 0);
  } else {
    const MsgArg v[] = {MsgArg(a)...};
    SMOmessage_v(id, v, sizeof...(A));
  }
}
