// The message box icon: maps its parameters onto a message box's style.
//
// Slots: 0 the message (variable references expanded), 1 the title, 2 the
// buttons (a verb, or a verb's word, "," and the default button 1 to 3),
// 3 the symbol (a verb), 4 the variable that receives the answer.
#include "icons/msgboxicon.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/param.h"
#include "core/var.h"
#include "icons/runwin.h"
#include "icons/vartrans.h"
#include "lib/msgbox.h"
#include "lib/words.h"

namespace {

struct VerbStyle {
  int verb;
  unsigned style;
};

// Button sets by verb; any other verb shows OK alone.
constexpr VerbStyle kButtons[] = {
    {195, MB_OKCANCEL}, {100, MB_ABORTRETRYIGNORE}, {266, MB_YESNOCANCEL}, {265, MB_YESNO}, {222, MB_RETRYCANCEL},
};
// Symbols by verb; any other verb shows none.
constexpr VerbStyle kSymbols[] = {
    {241, MB_ICONSTOP}, {166, MB_ICONQUESTION}, {164, MB_ICONWARNING}, {165, MB_ICONINFORMATION},
};

template <std::size_t N> unsigned style_of(const VerbStyle (&table)[N], int verb) {
  for (const VerbStyle &row : table)
    if (row.verb == verb) return row.style;
  return 0;
}

// A slot's verb: its own word id, or the verb of the variable it names.
int slot_verb(IcoPacket *p, int slot) {
  if (slot >= p->nslots) return 0;
  int id = p->slot[slot].id;
  if (id > SLOT_ID_MAXWORD) id = _RUNget_id(p, slot);
  return RUNMapID(p, slot, id);
}

// The button set and the default button of slot 2.
unsigned buttons_of(IcoPacket *p) {
  if (2 >= p->nslots) return MB_OK;
  int verb = 0, default_button = 1;
  if (p->slot[2].id <= SLOT_ID_MAXWORD) {
    verb = RUNMapID(p, 2, p->slot[2].id);
  } else {
    std::string text = _RUNget_data(p, 2);
    std::size_t comma = text.find(',');
    if (comma != std::string::npos) {
      default_button = std::atoi(text.c_str() + comma + 1);
      text.resize(comma);
    }
    verb = LIB_GetVerbID(text.c_str());
  }
  unsigned style = style_of(kButtons, verb);
  if (default_button == 2) style |= MB_DEFBUTTON2;
  else if (default_button == 3) style |= MB_DEFBUTTON3;
  return style;
}

}  // namespace

IcoHandle messagebox_proc(CvHandle, IcoPacket *p) {
  Widget parent = top_level;
  if (const RunWindow *rw = RUNcurrent_window(); rw && rw->drawing_area) parent = rw->drawing_area;

  // Each text is copied at once: converted slot texts share one buffer.
  std::string message = RUNslot_text(p, 0);
  char *expanded = VARTranslateBuf(message.c_str(), 0);
  if (expanded) {
    message = expanded;
    std::free(expanded);
  }
  std::string title = RUNslot_text(p, 1);
  unsigned style = buttons_of(p) | style_of(kSymbols, slot_verb(p, 3));

  int answer = MessageBox(parent, message.c_str(), title.c_str(), style);

  if (answer >= MBA_OK && answer <= MBA_NO && 4 < p->nslots && p->slot[4].data && *p->slot[4].data) {
    // Room for the name and the one character the store may add.
    std::string name = p->slot[4].data;
    name.append(2, '\0');
    VarHandle v = VARins_var(&VAR_TABLE, name.data());
    if (v != VAR_NONE) VARput_vvalue(v, MessageBoxLbl[answer - 1]);
  }
  return p->next;
}
