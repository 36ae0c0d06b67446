// Key lists of Keyboard objects: the text form ("SHIFT-A;CONTROL-F12;ALL",
// items separated by ";") and the key each item stands for.
#pragma once
#include <X11/X.h>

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
