// Key lists of Keyboard objects: the text form ("SHIFT-A;CONTROL-F12;ALL",
// items separated by ";") and the key each item stands for.
#pragma once
#include <X11/X.h>
#include <X11/Xlib.h>

struct SmoObject;

// A key of a list: the modifiers that must be down (Shift, Control, Mod1
// only) and the keysym.
struct KeyListKey {
  unsigned mask;
  KeySym keysym;
};

// One item without its ";": 1 and the key when it names one, else 0
// ("ALL" is no key).
int KEYparse_item(const char *item, KeyListKey *key);
// 1 when every item is "ALL" or a key (an empty text has no items).
int KEYlist_validate(const char *text);

// The one parsed key list of the program and its owner, the active
// Keyboard object. Items that are no key are skipped; "ALL" matches every
// key. No owner and an empty text clear it.
void KEYlist_parse(SmoObject *owner, const char *text);
SmoObject *KEYget_object();
// The name the key is reported by when it matches the parsed list, else
// null. `state` is the event's modifier state, `keysym` its keysym. The
// caller frees the text.
char *KEYkey_match(unsigned state, KeySym keysym);
// The same for an X key event (its keysym as XLookupString gives it).
char *KEYevent_match(XKeyEvent *event);
