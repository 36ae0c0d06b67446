// Object records: making, appending, copying, stripping and deleting them.
//
// A value that was never set shares its class's default text by pointer;
// every operation here tells a default from a private text by that pointer,
// never by content.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/display.h"
#include "lib/i18n.h"
#include "lib/msgbox.h"
#include "smo/menu.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smovalid.h"

SmoObject **SMOobj = nullptr;
int SMOtotalObjs = 0;
SmoObject *SMOcore = nullptr;
int SMOselect = 0;

namespace {
void *(*copy_alloc)(std::size_t) = nullptr;

void *alloc_copy(std::size_t n) { return copy_alloc ? copy_alloc(n) : std::malloc(n); }

char *dup_copy(const char *text) {
  const std::size_t n = std::strlen(text) + 1;
  char *p = static_cast<char *>(alloc_copy(n));
  if (p) std::memcpy(p, text, n);
  return p;
}

[[noreturn]] void fatal_print(const char *text) {
  std::printf("%s", text);
  std::fflush(stdout);
  std::exit(-1);
}
}  // namespace

void SMOoutOfMemory() {
  DisplayMessage(SMO_main_widget, I18N_MALLOC_FAILED);
  std::exit(-1);
}

void SMOsetCopyAllocator(void *(*alloc)(std::size_t)) { copy_alloc = alloc; }

bool SMOusableWindow(const SmoObject *obj) {
  const Window w = obj->window;
  return w != 0 && w != SMO_NO_WINDOW_YET && w >= 100 && w != reinterpret_cast<Window>(obj);
}

SmoObject *NewObjectRecord(SmoClass *cls) {
  auto *obj = static_cast<SmoObject *>(std::calloc(1, sizeof(SmoObject)));
  if (!obj) SMOoutOfMemory();
  const int n = cls ? cls->prop_count : 0;
  if (n > 0) {
    obj->values = static_cast<SmoPropValue **>(std::calloc(static_cast<std::size_t>(n), sizeof(SmoPropValue *)));
    if (!obj->values) SMOoutOfMemory();
    for (int i = 0; i < n; ++i) {
      obj->values[i] = static_cast<SmoPropValue *>(std::malloc(sizeof(SmoPropValue)));
      if (!obj->values[i]) SMOoutOfMemory();
    }
  }
  return obj;
}

SmoObject **SMOCreateNewObject(Display *display, SmoObject **objects, SmoClass *cls, int *count) {
  CliNodeInfo *node = display ? CLIGetNodeInfo(display) : nullptr;
  const std::size_t n = static_cast<std::size_t>(*count) + 1;
  auto **grown = static_cast<SmoObject **>(std::realloc(objects, n * sizeof(SmoObject *)));
  if (!grown) fatal_print(objects ? "\nCan't realloc base ObjectRecord\n" : "\nCan't malloc base ObjectRecord\n");
  SmoObject *obj = NewObjectRecord(cls);
  grown[*count] = obj;
  obj->cls = cls;
  obj->pixmap = SMO_NO_PIXMAP;
  obj->mask = SMO_NO_PIXMAP;
  for (int i = 0; i < cls->prop_count; ++i) {
    SmoPropValue *v = obj->values[i];
    v->size = 0;
    v->data = nullptr;
    v->text = cls->props[i]->def;
    v->text2 = nullptr;
    v->pixmap = SMO_NO_PIXMAP;
    v->word2 = 0;
    // Not set by the append itself; these are the safe starting values.
    v->file_type = 0;
    v->class_word = -1;
  }
  obj->node = node;
  ++*count;
  return grown;
}

void SMOBackground(Display *display) {
  SMOtotalObjs = 0;
  SMOobj = SMOCreateNewObject(display, SMOobj, &SMOreg[SMO_CLASS_SELECT], &SMOtotalObjs);
  SmoObject *bg = SMOobj[0];
  bg->x = 0;
  bg->y = 0;
  bg->width = SMOmach[2];
  bg->height = SMOmach[3];
  SMOselect = 0;
  SMOcurrTyp = 0;
}

SmoObject *SMOcopyObject(SmoObject *src) {
  SmoClass *cls = src->cls;
  if (src->window != SMO_NO_WINDOW_YET && cls->StateChange) cls->StateChange(src, 100);
  SmoObject *copy = NewObjectRecord(cls);
  SmoPropValue **values = copy->values;
  *copy = *src;
  copy->values = values;
  copy->class_data = nullptr;
  copy->pixmap = SMO_NO_PIXMAP;
  copy->mask = SMO_NO_PIXMAP;
  // The unknown-class record is the object's own; the copy gets its own.
  if (src->unknown) {
    copy->unknown = static_cast<SmoUnknownClass *>(std::malloc(sizeof(SmoUnknownClass)));
    if (copy->unknown) {
      copy->unknown->code = src->unknown->code;
      copy->unknown->name = src->unknown->name ? dup_copy(src->unknown->name) : nullptr;
    }
  }
  bool complete = true;
  for (int i = 0; i < cls->prop_count; ++i) {
    const SmoPropValue *s = src->values[i];
    SmoPropValue *d = copy->values[i];
    d->pixmap = SMO_NO_PIXMAP;
    d->word2 = s->word2;
    d->file_type = s->file_type;
    d->class_word = -1;
    d->text = cls->props[i]->def;
    d->text2 = nullptr;
    d->size = 0;
    d->data = nullptr;
    // Once memory has run out the rest keep their class defaults, so the
    // copy is complete in form even when it lacks values.
    if (!complete) continue;
    if (s->text && s->text != cls->props[i]->def) {
      d->text = dup_copy(s->text);
      if (!d->text) {
        d->text = cls->props[i]->def;
        complete = false;
        continue;
      }
    }
    if (s->text2) {
      d->text2 = dup_copy(s->text2);
      if (!d->text2) {
        complete = false;
        continue;
      }
    }
    if (s->size && s->data) {
      d->data = alloc_copy(s->size);
      if (!d->data) {
        complete = false;
        continue;
      }
      std::memcpy(d->data, s->data, s->size);
      d->size = s->size;
    }
  }
  if (copy->kept) ++copy->kept->shares;
  // The pointers to a menu's item copies were copied, not the copies.
  SMOMenuCopyItemCopies(copy);
  if (src->window != SMO_NO_WINDOW_YET && cls->StateChange) cls->StateChange(src, 101);
  if (!complete) SMOmessage(44);
  copy->window = SMO_NO_WINDOW_YET;
  return copy;
}

int SMOremoveObjData(SmoObject *obj) {
  SmoClass *cls = obj->cls;
  if (obj->window != SMO_NO_WINDOW_YET && cls->StateChange) cls->StateChange(obj, 102);
  // A menu never made (a copy in the paste buffer, a copied page not yet
  // shown) has its item copies all the same.
  SMOMenuFreeItemCopies(obj);
  for (int i = 0; i < cls->prop_count; ++i) {
    SmoPropValue *v = obj->values[i];
    if (v->text != cls->props[i]->def) std::free(v->text);
    v->text = nullptr;
    std::free(v->text2);
    v->text2 = nullptr;
    if (v->size) {
      std::free(v->data);
      v->data = nullptr;
      v->size = 0;
    }
  }
  if (obj->kept) {
    if (--obj->kept->shares == 0) {
      for (SmoKeptProp *k = obj->kept->first; k;) {
        SmoKeptProp *next = k->next;
        std::free(k->data);
        std::free(k);
        k = next;
      }
      std::free(obj->kept);
    }
    obj->kept = nullptr;
  }
  return 1;
}

namespace {
void free_record(SmoObject *obj) {
  for (int i = 0; obj->values && i < obj->cls->prop_count; ++i) std::free(obj->values[i]);
  std::free(obj->values);
  if (obj->unknown) std::free(obj->unknown->name);
  std::free(obj->unknown);
  std::free(obj);
}
}  // namespace

void SMOfreeRecord(SmoObject *obj) {
  if (obj) free_record(obj);
}

SmoObject **SMODeleteObject(SmoObject **objects, SmoObject *obj, int *count) {
  if (!objects) return nullptr;
  if (*count < (SMO_RUNTIME ? 1 : 2)) return objects;
  int at = -1;
  for (int i = 0; i < *count; ++i)
    if (objects[i] == obj) {
      at = i;
      break;
    }
  if (at < 0) return objects;
  free_record(obj);
  for (int i = at; i + 1 < *count; ++i) objects[i] = objects[i + 1];
  --*count;
  if (*count > 0) {
    auto **shrunk = static_cast<SmoObject **>(std::realloc(objects, static_cast<std::size_t>(*count) * sizeof(SmoObject *)));
    if (!shrunk) fatal_print("\nDELETE: Can't realloc base ObjectRecord\n");
    objects = shrunk;
  }
  return objects;
}

SmoObject **SMODeleteAllObjects(SmoObject **objects, int *count) {
  if (!objects) return nullptr;
  if (*count < (SMO_RUNTIME ? 1 : 2)) return objects;
  for (int i = 0; i < *count; ++i) free_record(objects[i]);
  std::free(objects);
  *count = 0;
  return nullptr;
}

// A whole list going (a page deleted, a table emptied) takes every record
// with it: the editor's rule that a page keeps its lone background applies
// to deleting objects from a page, not to deleting the page.
void SMOFreeObjectList(SmoObject **objects, int count) {
  if (!objects) return;
  for (int i = 0; i < count; ++i) free_record(objects[i]);
  std::free(objects);
}

Display *SMOobjDisplay(const SmoObject *obj) {
  if (obj && obj->node && obj->node->display) return obj->node->display;
  return SMOdisplay;
}
