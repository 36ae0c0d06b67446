/*
 * Turns X logical font names into slash-separated descriptions, sorts the server's fonts into a
 * tree of foundries, families, styles and sizes, and runs a Motif dialog that picks one of them.
 * InvokeFontBox drives it: it lists the fonts once, fetches the widgets through Mrm, presets the
 * selection and shows the dialog. The selection lives in FontInfo as positions into MyFontList; a
 * list callback changes it and calls refill, which brings the dependent lists, the fields and the
 * sample into line. OK builds an X name from the selection, converts it and hands both forms to
 * the stored callback.
 */
#include "lib/fontsel.h"

#include <Mrm/MrmPublic.h>
#include <X11/Xresource.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>

#include "lib/fonts.h"
#include "lib/i18n.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"

int Fontdpi = 0;
char FontFoundry[64] = "";

// A resource that is not set leaves its variable at the current value. A value without leading
// digits makes atoi return 0, which FontselDpi turns into a wildcard.
void GetAllFonts(Display *display) {
  // Each value is cut at its first blank.
  if (const char *v = XGetDefault(display, "CORVANE", "Fontdpi")) Fontdpi = std::atoi(v);
  if (const char *v = XGetDefault(display, "CORVANE", "FontFoundry")) {
    // Longer values are cut to 63 characters, so the search for a blank below stays inside a
    // terminated text.
    std::snprintf(FontFoundry, sizeof FontFoundry, "%s", v);
    if (char *blank = std::strchr(FontFoundry, ' ')) *blank = '\0';
  }
}

std::string FontselDpi() { return Fontdpi > 0 ? std::to_string(Fontdpi) : std::string("*"); }

// Walks the name field by field up to the point size and adds a slash after each part it keeps.
// Add style and pixel size are stepped over. A null name, or one not starting with a dash, leaves
// the zeroed buffer as an empty text.
void BuildCVFontString(const char *x_name, char *buffer) {
  std::memset(buffer, 0, CV_FONT_STRING_SIZE);
  if (!x_name || *x_name != '-') return;
  std::string out;
  const char *p = x_name + 1;
  // An empty foundry leaves no foundry and no slash.
  int field = 0;
  // A second dash right after the first means the foundry field is empty. Starting at field 1
  // keeps the later fields on their numbers and avoids a leading slash.
  if (*p == '-') {
    ++p;
    field = 1;
  }
  auto capital = [](std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
  };
  // Fields: 0 foundry, 1 family, 2 weight, 3 slant, 4 set width, 5 add
  // style, 6 pixel size, 7 point size; the rest is not part of the text.
  while (field <= 7) {
    const char *end = std::strchr(p, '-');
    std::string value = end ? std::string(p, end) : std::string(p);
    switch (field) {
      case 0: case 1: case 2: case 4:
        out += capital(value) + "/";
        break;
      case 3: {
        // Only the first letter counts, in either case, so "O" gives Oblique. An empty slant and
        // other letters give Roman.
        const char c = value.empty() ? 'r' : static_cast<char>(std::tolower(static_cast<unsigned char>(value[0])));
        out += (c == 'o') ? "Oblique/" : (c == 'i') ? "Italic/" : "Roman/";
        break;
      }
      case 7:
        // Decipoints become whole points by integer division: "140" gives 14 and "125" gives 12. A
        // wildcard has no digits and gives 0.
        out += std::to_string(std::atoi(value.c_str()) / 10);
        break;
      default:
        break;
    }
    // A name that ends early stops here, and the text keeps just the parts gathered so far.
    if (!end) break;
    p = end + 1;
    ++field;
  }
  std::snprintf(buffer, CV_FONT_STRING_SIZE, "%s", out.c_str());
}

// ---------------------------------------------------------------- catalogue

std::vector<FontFoundryEntry> MyFontList;
// Follows the size of MyFontList; build_catalogue sets both together.
int foundry_cnt = 0;
FontInfoRec FontInfo = {1, 1, 1, 1};
// A slot stays null until its widget has been created, so the helpers that fill lists and fields
// test it first.
Widget FontWidgets[FONT_WIDGETS] = {};

namespace {

const char *slant_word(const std::string &slant) {
  if (slant == "r") return "Roman";
  if (slant == "o") return "Oblique";
  if (slant == "i") return "Italic";
  return nullptr;
}

// The 14 fields of an X logical font name, or false.
bool split_name(const std::string &name, std::vector<std::string> &f) {
  // Empty fields are kept, as the position of a field gives its meaning. A dash inside a field
  // would make a fifteenth one, and the name is then refused. The vector is overwritten even when
  // the result is false.
  f.clear();
  if (name.empty() || name[0] != '-') return false;
  std::size_t from = 1;
  for (;;) {
    std::size_t dash = name.find('-', from);
    f.push_back(name.substr(from, dash == std::string::npos ? std::string::npos : dash - from));
    if (dash == std::string::npos) break;
    from = dash + 1;
  }
  return f.size() == 14;
}

// Finds the entry with this name or appends an empty one. The reference points into the vector, so
// it holds only until the next append to that same vector.
template <class T> T &entry(std::vector<T> &v, const std::string &name) {
  for (T &e : v)
    if (e.name == name) return e;
  v.push_back(T{});
  v.back().name = name;
  return v.back();
}

}  // namespace

// Entries are appended when first met, so sorting the names beforehand fixes the order of the
// foundries, families and styles, whatever order the server used.
std::vector<FontFoundryEntry> FontselBuildCatalogue(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::vector<FontFoundryEntry> out;
  std::vector<std::string> f;
  for (const std::string &n : names) {
    if (!split_name(n, f)) continue;
    // 0 foundry, 1 family, 2 weight, 3 slant, 4 set width, 5 add style,
    // 6 pixels, 7 points, 8 x res, 9 y res, 10 spacing, 11 average width.
    if (f[2].empty() || f[3].empty()) continue;
    // An outline that can take any size has 0 for pixels, points and average width, and passes.
    // With points 0 but pixels 14, say, the name is dropped.
    if (f[7] == "0" && (f[6] != "0" || f[11] != "0")) continue;   // a scaled instance
    FontFamilyEntry &fam = entry(entry(out, f[0]).families, f[1]);
    FontStyleEntry *st = nullptr;
    // Weight, slant and set width identify a style. Names that differ only in resolution, spacing
    // or character set fall into one style and merely add their sizes.
    for (FontStyleEntry &s : fam.styles)
      if (s.weight == f[2] && s.slant == f[3] && s.width == f[4]) st = &s;
    if (!st) {
      fam.styles.push_back(FontStyleEntry{});
      st = &fam.styles.back();
      st->weight = f[2];
      st->slant = f[3];
      st->width = f[4];
      const char *word = slant_word(f[3]);
      // A slant without a word of its own is shown as its raw code, for example "bold ri normal".
      st->label = f[2] + " " + (word ? word : f[3]) + " " + f[4];
    }
    if (std::find(st->sizes.begin(), st->sizes.end(), f[7]) == st->sizes.end()) st->sizes.push_back(f[7]);
  }
  for (FontFoundryEntry &fo : out)
    for (FontFamilyEntry &fa : fo.families)
      for (FontStyleEntry &st : fa.styles) {
        // A scalable font alone offers the usual sizes.
        if (st.sizes.size() == 1 && st.sizes[0] == "0") st.sizes = {"0", "80", "100", "120", "140", "180", "240"};
        // Compared as numbers, because as texts "100" would come before "80". This also puts "0"
        // first, so a new selection of a scalable style starts at "Any Size".
        std::sort(st.sizes.begin(), st.sizes.end(),
                  [](const std::string &a, const std::string &b) { return std::atol(a.c_str()) < std::atol(b.c_str()); });
      }
  return out;
}

// ---------------------------------------------------------------- dialog

namespace {

// These are the indexes into FontWidgets. They must agree with the numbers the interface file
// passes to RegisterFontWidget and with the order given in the header.
enum { W_DIALOG, W_FOUNDRY_T, W_FOUNDRY_L, W_FAMILY_T, W_FAMILY_L, W_STYLE_T, W_STYLE_L, W_SIZE_T, W_SIZE_L,
       W_SAMPLE, W_OK, W_CANCEL };

// Replaced by each call of InvokeFontBox, so the latest caller gets the answer.
FontOkProc ok_proc = nullptr;
FontCancelProc cancel_proc = nullptr;
bool catalogue_built = false;
bool names_registered = false;
MrmHierarchy font_hierarchy = nullptr;
// The font list the sample now uses, kept so that show_sample can free it once it has been
// replaced.
XmFontList sample_fonts = nullptr;

// Turns the 1-based position into an index, or gives null when it is out of range, as with an
// empty catalogue. The functions below build on each other, so a missing foundry also means no
// family, no style and an empty size.
const FontFoundryEntry *foundry_at() {
  int i = FontInfo.foundry - 1;
  return i >= 0 && i < static_cast<int>(MyFontList.size()) ? &MyFontList[static_cast<std::size_t>(i)] : nullptr;
}
const FontFamilyEntry *family_at() {
  const FontFoundryEntry *fo = foundry_at();
  int i = FontInfo.family - 1;
  return fo && i >= 0 && i < static_cast<int>(fo->families.size()) ? &fo->families[static_cast<std::size_t>(i)]
                                                                    : nullptr;
}
const FontStyleEntry *style_at() {
  const FontFamilyEntry *fa = family_at();
  int i = FontInfo.style - 1;
  return fa && i >= 0 && i < static_cast<int>(fa->styles.size()) ? &fa->styles[static_cast<std::size_t>(i)] : nullptr;
}
std::string size_at() {
  const FontStyleEntry *st = style_at();
  int i = FontInfo.size - 1;
  return st && i >= 0 && i < static_cast<int>(st->sizes.size()) ? st->sizes[static_cast<std::size_t>(i)] : "";
}

std::string points_text(const std::string &decipoints) {
  if (decipoints == "0") return "Any Size";
  long v = std::atol(decipoints.c_str());
  // A decimal appears only when needed: "140" gives "14" and "105" gives "10.5".
  return v % 10 ? std::to_string(v / 10) + "." + std::to_string(v % 10) : std::to_string(v / 10);
}

void set_list(Widget list, const std::vector<std::string> &items, int select) {
  if (!list) return;
  XmListDeleteAllItems(list);
  for (const std::string &t : items) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(t.c_str()));
    // Position 0 appends at the end, which keeps the list in the order of the catalogue vectors.
    // The positions in FontInfo depend on that.
    XmListAddItemUnselected(list, s, 0);
    XmStringFree(s);
  }
  if (!items.empty()) {
    // False keeps the list from calling its selection callbacks, which would otherwise run the
    // Update functions while refill is still working.
    XmListSelectPos(list, select, False);
    XmListSetKbdItemPos(list, select);
    int top = 0, visible = 0;
    XtVaGetValues(list, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, nullptr);
    // Scrolls only when the selected line is out of sight. With top 1 and 8 visible lines,
    // positions 1 to 8 stay put and 9 scrolls.
    if (select < top || select >= top + visible) XmListSetPos(list, select);
  }
}
void set_field(int index, const std::string &text) {
  if (FontWidgets[index]) XmTextFieldSetString(FontWidgets[index], const_cast<char *>(text.c_str()));
}

// The X name of the selection at `decipoints`.
std::string x_name(const std::string &decipoints) {
  const FontFoundryEntry *fo = foundry_at();
  const FontFamilyEntry *fa = family_at();
  const FontStyleEntry *st = style_at();
  if (!fo || !fa || !st) return "";
  const std::string dpi = FontselDpi();
  // The pixel size is a wildcard, so the point size and resolution decide. Helvetica bold at "120"
  // without a set resolution gives "-adobe-helvetica-bold-r-normal--*-120-*-*-*-*-*-*".
  return "-" + fo->name + "-" + fa->name + "-" + st->weight + "-" + st->slant + "-" + st->width + "--*-" + decipoints +
         "-" + dpi + "-" + dpi + "-*-*-*-*";
}

// The size the field holds, in decipoints ("" when it holds none).
std::string field_decipoints() {
  if (!FontWidgets[W_SIZE_T]) return "";
  char *t = XmTextFieldGetString(FontWidgets[W_SIZE_T]);
  // Text after the number is ignored, and a field without a number gives 0, which the range test
  // below turns into an empty result.
  double points = std::atof(t);
  XtFree(t);
  if (points <= 0 || points > 1000) return "";
  // Adding 0.5 rounds to the nearest decipoint: 10.5 points give 105.
  return std::to_string(static_cast<long>(points * 10 + 0.5));
}

void show_sample(const std::string &decipoints) {
  Widget sample = FontWidgets[W_SAMPLE];
  if (!sample || decipoints.empty()) return;
  // A font that cannot be loaded leaves the sample as it was.
  XFontStruct *font = XLoadQueryFont(XtDisplay(sample), x_name(decipoints).c_str());
  if (!font) return;
  XmFontListEntry e = XmFontListEntryCreate(const_cast<char *>(XmFONTLIST_DEFAULT_TAG), XmFONT_IS_FONT, font);
  XmFontList list = XmFontListAppendEntry(nullptr, e);
  XmFontListEntryFree(&e);
  // The sample gets the new list before the old one is freed, so it is not left pointing at
  // released memory in between.
  XtVaSetValues(sample, XmNfontList, list, nullptr);
  if (sample_fonts) XmFontListFree(sample_fonts);
  sample_fonts = list;
}

void show_size() {
  const std::string size = size_at();
  const bool any = size == "0";
  Widget field = FontWidgets[W_SIZE_T];
  if (field) {
    // Only "Any Size" lets the user type. The field then starts at 12 points, which matches the
    // "120" passed to show_sample below; a fixed size is shown read-only.
    XtVaSetValues(field, XmNeditable, any ? True : False, XmNcursorPositionVisible, any ? True : False, nullptr);
    set_field(W_SIZE_T, any ? "12" : points_text(size));
  }
  show_sample(any ? "120" : size);
}

// Refills the lists below `level` (0 foundry, 1 family, 2 style, 3 size)
// from the current positions.
void refill(int level) {
  // A list is rebuilt when the level is not above its own number: 2 rebuilds styles and sizes,
  // while 4 rebuilds none and only renews the fields and the sample. The list the user just
  // clicked is thus left alone.
  if (level <= 0) {
    std::vector<std::string> items;
    for (const FontFoundryEntry &fo : MyFontList) items.push_back(fo.name);
    set_list(FontWidgets[W_FOUNDRY_L], items, FontInfo.foundry);
  }
  if (const FontFoundryEntry *fo = foundry_at()) {
    set_field(W_FOUNDRY_T, fo->name);
    if (level <= 1) {
      std::vector<std::string> items;
      for (const FontFamilyEntry &fa : fo->families) items.push_back(fa.name);
      set_list(FontWidgets[W_FAMILY_L], items, FontInfo.family);
    }
  }
  if (const FontFamilyEntry *fa = family_at()) {
    set_field(W_FAMILY_T, fa->name);
    if (level <= 2) {
      std::vector<std::string> items;
      for (const FontStyleEntry &st : fa->styles) items.push_back(st.label);
      set_list(FontWidgets[W_STYLE_L], items, FontInfo.style);
    }
  }
  if (const FontStyleEntry *st = style_at()) {
    set_field(W_STYLE_T, st->label);
    if (level <= 3) {
      std::vector<std::string> items;
      for (const std::string &s : st->sizes) items.push_back(points_text(s));
      set_list(FontWidgets[W_SIZE_L], items, FontInfo.size);
    }
  }
  show_size();
}

int list_position(XtPointer call) { return static_cast<XmListCallbackStruct *>(call)->item_position; }

// Mrm calls this as each widget is created, with a pointer to the integer given in the interface
// file. That number picks the slot; one out of range is ignored.
void RegisterFontWidget(Widget w, XtPointer data, XtPointer) {
  int i = static_cast<int>(*static_cast<int *>(data));
  if (i >= 0 && i < FONT_WIDGETS) FontWidgets[i] = w;
}
void UpdateFoundry(Widget, XtPointer, XtPointer call) {
  // The old family, style and size positions mean nothing under another foundry, so they go back
  // to the first entry.
  FontInfo = {list_position(call), 1, 1, 1};
  refill(1);
}
void UpdateFamily(Widget, XtPointer, XtPointer call) {
  FontInfo.family = list_position(call);
  FontInfo.style = FontInfo.size = 1;
  refill(2);
}
void UpdateStyle(Widget, XtPointer, XtPointer call) {
  FontInfo.style = list_position(call);
  FontInfo.size = 1;
  refill(3);
}
void UpdateSize(Widget, XtPointer, XtPointer call) {
  FontInfo.size = list_position(call);
  refill(4);
}
void UpdateUserSize(Widget w, XtPointer, XtPointer) {
  Boolean editable = False;
  XtVaGetValues(w, XmNeditable, &editable, nullptr);
  // Text that show_size puts into a read-only field is ignored here, since show_size loads the
  // sample for fixed sizes itself.
  if (editable) show_sample(field_decipoints());
}

// Serves both OK and Cancel and tells them apart by the widget. The dialog is taken down before
// the caller's function runs.
void button_cb(Widget w, XtPointer, XtPointer) {
  XtUnmanageChild(FontWidgets[W_DIALOG]);
  if (w != FontWidgets[W_OK]) {
    if (cancel_proc) cancel_proc(0, nullptr, nullptr);
    return;
  }
  std::string size = size_at();
  // "0" is a marker for scalable fonts and not a size to ask for, so the typed size replaces it.
  // If that is unusable too, 12 points are taken.
  if (size == "0") size = field_decipoints();
  if (size.empty()) size = "120";
  const std::string name = x_name(size);
  char internal[CV_FONT_STRING_SIZE];
  BuildCVFontString(name.c_str(), internal);
  char *tagged = InternalFontToTagged(internal);
  // Both texts belong to this function and are gone after the call, so the receiver must copy what
  // it wants to keep.
  if (ok_proc) ok_proc(1, name.c_str(), tagged ? tagged : "");
  std::free(tagged);
}
void close_cb(Widget, XtPointer, XtPointer) {
  XtUnmanageChild(FontWidgets[W_DIALOG]);
  if (cancel_proc) cancel_proc(0, nullptr, nullptr);
}

void build_catalogue(Display *d) {
  // Set before the query, so the server is asked once per run even if it lists no fonts.
  catalogue_built = true;
  const std::string dpi = FontselDpi();
  std::string pattern = "-*-*-*-*-*-*-*-*-" + dpi + "-" + dpi + "-*-*-*-*";
  int n = 0;
  char **names = XListFonts(d, pattern.c_str(), 2000, &n);
  // If no font has the configured resolution, fonts of every resolution are listed instead, so
  // that the dialog is not empty.
  if (!names || n == 0) {
    if (names) XFreeFontNames(names);
    names = XListFonts(d, "-*-*-*-*-*-*-*-*-*-*-*-*-*-*", 2000, &n);
  }
  std::vector<std::string> list;
  // The names are copied because the server's array is freed right after.
  for (int i = 0; i < n; ++i) list.emplace_back(names[i]);
  if (names) XFreeFontNames(names);
  MyFontList = FontselBuildCatalogue(list);
  foundry_cnt = static_cast<int>(MyFontList.size());
}

// Creates the dialog from "smo.uid". The name registration and the open hierarchy are kept between
// calls, so a later try after a failure repeats only the steps that did not succeed.
bool fetch_dialog(Widget parent) {
  if (!names_registered) {
    static MrmRegisterArg table[] = {
        {const_cast<char *>("RegisterFontWidget"), reinterpret_cast<XtPointer>(RegisterFontWidget)},
        {const_cast<char *>("CreateFoundryBox"), reinterpret_cast<XtPointer>(RegisterFontWidget)},
        {const_cast<char *>("CreateFamilyBox"), reinterpret_cast<XtPointer>(RegisterFontWidget)},
        {const_cast<char *>("CreateStyleBox"), reinterpret_cast<XtPointer>(RegisterFontWidget)},
        {const_cast<char *>("CreateSizeBox"), reinterpret_cast<XtPointer>(RegisterFontWidget)},
        {const_cast<char *>("CreateSample"), reinterpret_cast<XtPointer>(RegisterFontWidget)},
        {const_cast<char *>("CreateFoundryText"), reinterpret_cast<XtPointer>(RegisterFontWidget)},
        {const_cast<char *>("CreateFamilyText"), reinterpret_cast<XtPointer>(RegisterFontWidget)},
        {const_cast<char *>("CreateStyleText"), reinterpret_cast<XtPointer>(RegisterFontWidget)},
        {const_cast<char *>("CreateSizeText"), reinterpret_cast<XtPointer>(RegisterFontWidget)},
        {const_cast<char *>("UpdateSize"), reinterpret_cast<XtPointer>(UpdateSize)},
        {const_cast<char *>("UpdateUserSize"), reinterpret_cast<XtPointer>(UpdateUserSize)},
        {const_cast<char *>("UpdateStyle"), reinterpret_cast<XtPointer>(UpdateStyle)},
        {const_cast<char *>("UpdateFamily"), reinterpret_cast<XtPointer>(UpdateFamily)},
        {const_cast<char *>("UpdateFoundry"), reinterpret_cast<XtPointer>(UpdateFoundry)},
    };
    // Must come before the fetch, because Mrm looks up the callback names of the interface file
    // while creating the widgets.
    MrmRegisterNames(table, XtNumber(table));
    names_registered = true;
  }
  if (!font_hierarchy) {
    const char *dir = cv_var_get(PK_UID);
    std::string path = dir ? dir : "";
    if (!path.empty() && path.back() != '/') path += '/';
    path += "smo.uid";
    char *files[1] = {const_cast<char *>(path.c_str())};
    if (CVopen_hierarchy(XtDisplay(parent), 1, files, &font_hierarchy) != MrmSUCCESS) {
      std::fprintf(stderr, "\nCannot open: %s\n", path.c_str());
      font_hierarchy = nullptr;
      return false;
    }
  }
  Widget dialog = nullptr;
  MrmType type;
  if (MrmFetchWidget(font_hierarchy, const_cast<char *>("FontDialog"), parent, &dialog, &type) != MrmSUCCESS)
    return false;
  // InvokeFontBox tests this slot to see whether the dialog exists already.
  FontWidgets[W_DIALOG] = dialog;
  // The lists reach down to the sample: a constraint of their scrolled
  // windows, which the interface file cannot name.
  Widget frame = FontWidgets[W_SAMPLE] ? XtParent(FontWidgets[W_SAMPLE]) : nullptr;
  for (int i : {W_FOUNDRY_L, W_FAMILY_L, W_STYLE_L, W_SIZE_L})
    if (FontWidgets[i] && frame)
      XtVaSetValues(XtParent(FontWidgets[i]), XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, frame,
                    XmNbottomOffset, 10, nullptr);
  XtAddCallback(FontWidgets[W_OK], XmNactivateCallback, button_cb, nullptr);
  XtAddCallback(FontWidgets[W_CANCEL], XmNactivateCallback, button_cb, nullptr);
  set_destroy_cb(XtParent(dialog), close_cb, nullptr);
  FontInfo = {1, 1, 1, 1};
  // The lists exist only now, so this is the first time they can be filled from the catalogue.
  refill(0);
  return true;
}

// Positions of the parts of an X name in the catalogue (1-based), for
// presetting the dialog; false when the foundry or family is not there.
bool preset(const char *x) {
  std::vector<std::string> f;
  if (!x || !split_name(x, f)) return false;
  // The matcher may give the name as it asked for it, in any case.
  for (std::string &field : f)
    for (char &c : field) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::size_t a = 0; a < MyFontList.size(); ++a) {
    if (MyFontList[a].name != f[0]) continue;
    const auto &fams = MyFontList[a].families;
    for (std::size_t b = 0; b < fams.size(); ++b) {
      if (fams[b].name != f[1]) continue;
      // Foundry and family are enough for success; style and size stay at the first entry unless
      // the search below finds better ones.
      FontInfo = {static_cast<int>(a + 1), static_cast<int>(b + 1), 1, 1};
      const auto &styles = fams[b].styles;
      for (std::size_t c = 0; c < styles.size(); ++c)
        if (styles[c].weight == f[2] && styles[c].slant == f[3] && styles[c].width == f[4]) {
          FontInfo.style = static_cast<int>(c + 1);
          // Its own size, else "Any Size" of a scalable font.
          const auto &sizes = styles[c].sizes;
          // With sizes "80", "100" and "140", a name at "140" is found at index 2 and gives
          // position 3.
          auto at = std::find(sizes.begin(), sizes.end(), f[7]);
          if (at == sizes.end()) at = std::find(sizes.begin(), sizes.end(), std::string("0"));
          if (at != sizes.end()) FontInfo.size = static_cast<int>(at - sizes.begin() + 1);
        }
      return true;
    }
  }
  return false;
}

}  // namespace

void InvokeFontBox(Widget parent, int show, int x, int y, const char *tagged, FontOkProc ok, FontCancelProc cancel) {
  ok_proc = ok;
  cancel_proc = cancel;
  if (show != 1 || !parent) return;
  // Must precede the fetch, which fills the lists from the catalogue.
  if (!catalogue_built) build_catalogue(XtDisplay(parent));
  if (!FontWidgets[W_DIALOG] && !fetch_dialog(parent)) return;
  Widget dialog = FontWidgets[W_DIALOG];
  XtVaSetValues(dialog, XmNx, x, XmNy, y, nullptr);
  // Without a description, or when no font matches, the dialog keeps the selection of its last
  // use.
  if (tagged && *tagged) {
    char *internal = TaggedFontToInternal(tagged);
    char found[FONT_TEXT_SIZE] = "";
    XFontStruct *font = findBestMatchFont(XtDisplay(parent), internal ? internal : tagged, found, 1);
    std::free(internal);
    if (font) {
      // The font was loaded only to learn the server's name for it, which is already in found.
      XFreeFont(XtDisplay(parent), font);
      std::vector<std::string> f;
      if (preset(found)) {
        refill(0);
        // A scalable font shows "Any Size" with its size in the field.
        if (size_at() == "0" && split_name(found, f) && f[7] != "0" && !f[7].empty())
          set_field(W_SIZE_T, points_text(f[7]));
      }
    }
  }
  CVcenterOnParent(parent, dialog);
  XtManageChild(dialog);
}
