// The property interface: every read and write of an object's values.
#include "smo/propif.h"

#include <cstdlib>
#include <cstring>

#include "lib/cvstr.h"
#include "smo/editor/smoedit.h"
#include "smo/pagedisp.h"
#include "smo/smocore.h"
#include "smo/smotags.h"
#include "smo/smovalid.h"
#include "smo/smotrans.h"

namespace {
// Stores a private copy of the text in place of the value, reusing a
// private text that is already there.
void store_text(SmoObject *obj, int index, const char *text) {
  SmoPropValue *v = obj->values[index];
  const std::size_t n = std::strlen(text) + 1;
  char *def = obj->cls->props[index]->def;
  char *p = (v->text && v->text != def) ? static_cast<char *>(std::realloc(v->text, n))
                                        : static_cast<char *>(std::malloc(n));
  if (!p) SMOoutOfMemory();
  std::memcpy(p, text, n);
  v->text = p;
}

bool valid_index(const SmoObject *obj, int index) {
  return obj && obj->cls && index >= 0 && index < obj->cls->prop_count;
}
}  // namespace

const char *SMOvalText(const SmoObject *obj, int index) {
  return valid_index(obj, index) ? obj->values[index]->text : nullptr;
}

bool SMOisSet(const SmoObject *obj, int index) {
  if (!valid_index(obj, index)) return false;
  const char *t = obj->values[index]->text;
  const char *def = obj->cls->props[index]->def;
  return t && t != def && *t && strcmpi(t, def) != 0;
}

bool SMOisOn(const SmoObject *obj, int index) {
  // "True" in any case, compared by hand: the event gate asks this for
  // every event it passes.
  const char *t = SMOvalText(obj, index);
  return t && (t[0] | 0x20) == 't' && (t[1] | 0x20) == 'r' && (t[2] | 0x20) == 'u' && (t[3] | 0x20) == 'e' &&
         t[4] == '\0';
}

char *SMOdefaultPropGet(SmoObject *obj, int index);

char *SMOgetVal(SmoObject *obj, int index, int extra) {
  if (!valid_index(obj, index)) return nullptr;
  if (obj->cls->PropGet) return obj->cls->PropGet(obj, index, extra);
  return SMOdefaultPropGet(obj, index);
}

int SMOchangeVal(SmoObject *obj, int index, const char *text, int force) {
  if (index < 0 || !valid_index(obj, index) || !text) return 0;
  SmoPropValue *v = obj->values[index];
  const int tag = SMOinfo(obj, index)->tag;
  if (tag != TAG_COMMAND && v->text && std::strcmp(v->text, text) == 0 && !force) return 1;
  // The validator may tidy the text (a colour loses its blanks), so it
  // works on a copy of its own.
  char *work = strdup(text);
  if (!work) SMOoutOfMemory();
  if (v->text) {
    const int ok = obj->cls->ValidateProp ? obj->cls->ValidateProp(obj, index, work)
                                          : SMOvalidatePropVal(obj, index, work);
    if ((ok & 0xff) == 0) {
      std::free(work);
      return 0;
    }
  }
  const bool editing = !SMO_RUNTIME;
  if (editing) {
    SMOsetWatch();
    if (tag == TAG_RECTANGLE && SMOeditUi.area_status) SMOeditUi.area_status(work);
  }
  // A class that refuses the change gets its old value back: it was never
  // applied, so the object must not hold it.
  const bool was_default = (v->text == obj->cls->props[index]->def);
  char *old = (v->text && !was_default) ? strdup(v->text) : nullptr;
  store_text(obj, index, work);
  std::free(work);
  // The selection handles stand inside the object's window at the places
  // of its size: a change may resize the object (a new picture) or make its
  // window anew, so they go down first and come up around it afterwards.
  const bool handled = editing && SMOhandlesDown(obj);
  if (obj->cls->OBJValue && !obj->cls->OBJValue(obj, 2, index, nullptr)) {
    if (was_default) {
      SMOunsetPropValue(obj, index);
    } else if (old) {
      store_text(obj, index, old);
    }
    std::free(old);
    if (handled) SMOhandlesUp(obj);
    if (editing) SMOclearWatch();
    return 0;
  }
  if (handled) SMOhandlesUp(obj);
  std::free(old);
  SMOmodified = 1;
  if (editing) {
    // The editor has no engine to flush deferred refreshes: what lies over
    // the object is captured again now.
    SMOclearWatch();
    SMOTrnUpdate(obj);
    return 1;
  }
  const int id = obj->cls->id;
  if (SmoTrnExist() && id != SMO_CLASS_TIME && id != SMO_CLASS_TRANSPARENT && id != SMO_CLASS_MOVIE &&
      id != SMO_CLASS_AUDIO && id != SMO_CLASS_CDAUDIO && id != SMO_CLASS_KEYBOARD && id != SMO_CLASS_SYSTEM)
    SMOTrnUpdateRun(obj);
  return 1;
}

void SMOsetPropValue(SmoObject *obj, int index, const char *text) {
  if (!valid_index(obj, index)) return;
  store_text(obj, index, text ? text : "");
}

void SMOunsetPropValue(SmoObject *obj, int index) {
  if (!valid_index(obj, index)) return;
  SmoPropValue *v = obj->values[index];
  char *def = obj->cls->props[index]->def;
  if (v->text && v->text != def) std::free(v->text);
  v->text = def;
}

int SMOpropTagToIndex(const SmoObject *obj, int tag) {
  if (!obj || !obj->cls) return -1;
  for (int i = 0; i < obj->cls->prop_count; ++i)
    if (SMOinfo(obj, i)->tag == tag) return i;
  return -1;
}

int findObjCoreProp(const SmoObject *obj, int core_index) {
  if (!SMOcore || !valid_index(SMOcore, core_index)) return -1;
  const int tag = SMOinfo(SMOcore, core_index)->tag;
  if (tag == -1) return -1;
  return SMOpropTagToIndex(obj, tag);
}

SmoClass *SMOfindRegistedType(int *id) {
  for (int i = 0; i < SMOtotalReg; ++i)
    if (SMOreg[i].name && SMOreg[i].id == *id) {
      *id = i;
      return &SMOreg[i];
    }
  return nullptr;
}

const char *getFname(const SmoObject *obj) {
  const int i = SMOpropTagToIndex(obj, TAG_FILE);
  if (i < 0) return nullptr;
  const char *t = obj->values[i]->text;
  if (!t || strcmpi(t, obj->cls->props[i]->def) == 0) return nullptr;
  return t;
}

void defFname(SmoObject *obj) {
  const int i = SMOpropTagToIndex(obj, TAG_FILE);
  if (i >= 0) SMOunsetPropValue(obj, i);
}

const char *getWidName(const SmoObject *obj) {
  const int i = SMOpropTagToIndex(obj, TAG_WIDGET_NAME);
  if (i < 0) return nullptr;
  const char *t = obj->values[i]->text;
  if (!t || !*t || std::strstr(t, "CVNOTSET")) return nullptr;
  return t;
}

Pixel getBackground(const SmoObject *obj) {
  Pixel p = 0;
  if (obj && obj->widgets[0]) XtVaGetValues(obj->widgets[0], XmNbackground, &p, nullptr);
  return p;
}
