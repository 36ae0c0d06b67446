// Property validation: whether a text may become a property's value, by
// the property's value type, tag, class and position. A refusal shows its
// message here; the caller keeps the old value.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/cvstr.h"
#include "lib/filesel.h"
#include "lib/msgbox.h"
#include "lib/namedcolor.h"
#include "lib/words.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smofile.h"
#include "smo/smotags.h"
#include "smo/smouid.h"
#include "smo/smovalid.h"
#include "smo/toolkit.h"

namespace {

// While this is set, SMOmessage_v and SMOnotice_v hand it the message id and arguments and return
// without displaying anything; null means messages are displayed.
SmoMessageRecorder recorder = nullptr;

// Case is ignored and the whole text must match, so an empty text matches none of the words listed
// in this file.
bool one_of(const char *text, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (strcmpi(text, w) == 0) return true;
  return false;
}

// Failure codes: each selects its message.
constexpr int VALID = 1;

// Outside the CD positions only plain digits pass, so "-5", "1.5" and " 7" all give 28. An empty
// text has no character to refuse and passes, except for a width or height, where atoi yields 0
// and the result is 29. "End of Media" is matched with its exact case, for every class.
int check_number(SmoObject *obj, int index, int tag, const char *text) {
  if (std::strcmp(text, "End of Media") == 0) return VALID;
  if (obj->cls->id == SMO_CLASS_CDAUDIO &&
      (index == 15 || index == 16 || index == 17 || index == 24 || index == 25)) {
    const char *p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) return VALID;
    int track, minutes, seconds, frames;
    // n counts the fields actually read, and the later ones stay unset, so each range test below
    // must look at n first. "2:30" gives n = 2 and only the minutes are tested; "3:10:75" gives n
    // = 3 and fails on the seconds.
    const int n = std::sscanf(text, "%d:%d:%d:%d", &track, &minutes, &seconds, &frames);
    if (n < 1) return 69;
    if (n >= 3 && (seconds < 0 || seconds > 59)) return 69;
    if (n >= 2 && (minutes < 0 || minutes > 99)) return 69;
    return VALID;
  }
  for (const char *p = text; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 28;
  if ((tag == TAG_WIDTH || tag == TAG_HEIGHT) && std::atoi(text) < 1) return 29;
  return VALID;
}

int check_file(SmoObject *obj, int tag, const char *text) {
  const int id = obj->cls->id;
  const bool checked = tag == TAG_PICTURE_1 || tag == TAG_PICTURE_2 || tag == TAG_PICTURE_3 ||
                       tag == TAG_PICTURE_4 || tag == TAG_PICTURE_5 ||
                       ((tag == TAG_FILE || tag == TAG_INSENSITIVE_PICTURE) &&
                        (id == SMO_CLASS_BUTTON || id == SMO_CLASS_TOGGLE || id == SMO_CLASS_RADIO));
  // Other tags, and the file tags on other classes, pass without the file being looked at; an
  // empty name passes too.
  if (!checked || !*text) return VALID;
  // Access is tested before the file type, so a name that fails both is reported with 22, not 32
  // or 33.
  if (_MACCESS(SMOadd_path(5, text)) == 1) return 22;
  const int kind = fileNameToFileType(text);
  if (kind == 4 || kind == 5) return 33;
  if (kind == 9) return 32;
  return VALID;
}

// The tags listed here accept only their fixed words, so an empty text or "CVNOTSET" gives 31 for
// them. Other tags accept both, then search the property's own value labels.
int check_word(SmoObject *obj, int index, int tag, const char *text) {
  switch (tag) {
    case TAG_LINE_SPACING:
      return one_of(text, {"1", "1.5", "2"}) ? VALID : 31;
    case TAG_EDIT_MODE:
      return one_of(text, {"True", "False", "XmSINGLE_LINE_EDIT", "XmMULTI_LINE_EDIT", "SINGLELINE",
                           "MultipleLines"})
                 ? VALID
                 : 31;
    case TAG_ARROW_DIRECTION:
      return one_of(text, {"XmARROW_UP", "XmARROW_DOWN", "XmARROW_LEFT", "XmARROW_RIGHT", "ARROWUP", "ARROWDOWN",
                           "ARROWLEFT", "ARROWRIGHT"})
                 ? VALID
                 : 31;
    case TAG_ALIGNMENT:
      return one_of(text, {"XmALIGNMENT_BEGINNING", "XmALIGNMENT_CENTER", "XmALIGNMENT_END", "BEGINNING", "CENTER",
                           "END"})
                 ? VALID
                 : 31;
    case TAG_LABEL_TYPE:
      return one_of(text, {"XmSTRING", "XmPIXMAP", "TEXT", "GRAPHIC", "BITMAP"}) ? VALID : 31;
    case TAG_SCROLLBAR_PLACEMENT:
      return one_of(text, {"XmTOP_LEFT", "XmTOP_RIGHT", "XmBOTTOM_LEFT", "XmBOTTOM_RIGHT", "TOPLEFT", "TOPRIGHT",
                           "BOTTOMLEFT", "BOTTOMRIGHT"})
                 ? VALID
                 : 31;
    default:
      break;
  }
  if (!*text || std::strcmp(text, "CVNOTSET") == 0) return VALID;
  const SmoPropDesc *d = SMOdesc(obj, index);
  const SmoPropInfo *info = SMOinfo(obj, index);
  // The count and the labels must come from the same source: the object's descriptor when it has
  // values, else the property info. Without labels the loop is skipped and the text is refused.
  const int n = d->value_count ? d->value_count : info->value_count;
  XmString *labels = d->value_count ? d->value_labels : info->value_labels;
  for (int i = 0; labels && i < n; ++i) {
    if (strcmpi(text, SMOgetCS(labels[i])) == 0) return VALID;
  }
  return 31;
}

}  // namespace

void SMOsetMessageRecorder(SmoMessageRecorder r) { recorder = r; }

void SMOmessage_v(int id, const MsgArg *args, int nargs) {
  if (recorder) {
    recorder(id, args, nargs);
    return;
  }
  DisplayMessage_v(SMO_main_widget, id, args, nargs);
}

// Differs from SMOmessage_v only in the display call; a recorder receives the same arguments from
// both and cannot tell them apart.
void SMOnotice_v(int id, const MsgArg *args, int nargs) {
  if (recorder) {
    recorder(id, args, nargs);
    return;
  }
  DisplayMessageUnwaited_v(SMO_main_widget, id, args, nargs);
}

// Returns 1 to accept and 0 to refuse. Bad arguments are refused without a message.
int SMOvalidatePropVal(SmoObject *obj, int index, char *text) {
  if (!obj || index < 0 || index >= obj->cls->prop_count || !text) return 0;
  const SmoPropDesc *d = SMOdesc(obj, index);
  const SmoPropInfo *info = SMOinfo(obj, index);
  // The default is accepted before the type is looked at, so it passes even where the checks below
  // would refuse it.
  if (strcmpi(text, d->def) == 0) return 1;
  const int tag = info->tag;
  // Starting from VALID lets types without a case, and type 5 tags other than the two tested, pass
  // unchecked.
  int code = VALID;
  switch (info->type) {
    case 1:
      code = one_of(text, {"true", "false"}) ? VALID : 31;
      break;
    case 2: case 3: case 4: case 13:
      code = check_number(obj, index, tag, text);
      break;
    case 5:
      if (tag == TAG_FONT && !*text) code = 31;
      if (tag == TAG_KEY_LIST && *text && !KEYlist_validate(text)) code = 31;
      break;
    case 7:
      if (strcmpi(text, "None") != 0 && !ValidateRGB(SMOobjDisplay(obj), text)) code = 26;
      break;
    case 9:
      code = check_file(obj, tag, text);
      break;
    case 10:
      code = check_word(obj, index, tag, text);
      break;
    case 11:
      code = SMOValidateCursor(LIB_ObjPropValStringToID(text)) ? VALID : 30;
      break;
    case 12: {
      int h, m, s;
      // Only the success of the parse counts; the three numbers are dropped. A failure gives 0,
      // which is not VALID and so refuses the text, but selects no message below.
      code = SMOfetchTimeData(obj, info->name, text, &h, &m, &s) ? VALID : 0;
      break;
    }
    default:
      break;
  }
  if (code == VALID) return 1;
  const char *name = SMOMsgPropName(info->name);
  switch (code) {
    // The one code that differs from its message id: 22 shows message 5.
    case 22: SMOmessage(5, "property", text); break;
    case 26: SMOmessage(26, text); break;
    case 28: SMOmessage(28, name, text); break;
    case 29: SMOmessage(29); break;
    case 30: SMOmessage(30); break;
    case 31: SMOmessage(31, name, text); break;
    case 32: SMOmessage(32); break;
    case 33: SMOmessage(33); break;
    case 69: SMOmessage(69, name, text); break;
    default: break;   // the time parser has shown its own message
  }
  return 0;
}
