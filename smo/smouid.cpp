// Named pointer cursors, the font cache and the UID file of the object part.
#include "smo/smouid.h"

#include <X11/cursorfont.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/display.h"
#include "lib/fonts.h"
#include "lib/i18n.h"
#include "lib/pathfile.h"
#include "smo/smo.h"
#include "smo/smoobj.h"

// Keeps three things for the object part: the Motif resource hierarchy its widgets come from,
// pointer cursors, and fonts found by description. Each is made on first use and then reused. A
// cursor id is looked up in a table to get a glyph of the X cursor font, and the cursor made from
// that glyph is kept per display; fonts are kept per display under their description text. Nothing
// here frees a cursor or a font, so a pointer or id handed out stays in use by later calls. The
// caches are plain globals without locking.
MrmHierarchy SMOhierarchy = nullptr;

void SMOopenHierarchy() {
  if (SMOhierarchy) return;
  // A heap copy, because the entry is freed below; the second slot stays null until the language
  // file lookup fills it.
  char *files[2] = {strdup(SMOadd_path(PK_UID, "smo.uid")), nullptr};
  const char *uid_dir = cv_var_get(PK_UID);
  GetI18NFiles(files, 1, uid_dir ? uid_dir : "");
  // The main widget must exist before the first call: without it there is no display, the open is
  // not tried, and the program ends below.
  Display *display = SMO_main_widget ? XtDisplay(SMO_main_widget) : nullptr;
  if (!display || CVopen_hierarchy(display, 2, files, &SMOhierarchy) != MrmSUCCESS) {
    std::fprintf(stderr, "\nFatal error: Cannot open: %s\n%s \n", files[0], files[1] ? files[1] : "");
    // Without its interface file the object part cannot run: a failure.
    std::exit(1);
  }
  std::free(files[0]);
  std::free(files[1]);
}

// Opens the hierarchy first, so callers need no set-up call of their own. Mrm returns the widget
// unmanaged; managing it is left to the caller.
Widget SMOfetchWidget(Widget parent, const char *name) {
  SMOopenHierarchy();
  Widget w = nullptr;
  MrmType type;
  if (MrmFetchWidget(SMOhierarchy, const_cast<char *>(name), parent, &w, &type) != MrmSUCCESS) {
    std::fprintf(stderr, "\nFatal error: Cannot fetch widget %s from smo.uid.\n", name);
    std::exit(1);
  }
  return w;
}

// ---- Named cursors ------------------------------------------------------

namespace {

// Ties a value-word id to a glyph of the cursor font. Glyph 0 is a real one (XC_X_cursor), so 0 in
// the shape column does not mark a missing shape.
struct NamedCursor {
  int id;
  const char *name;
  int shape;
};

// The names of the X cursor font show that font's glyph of the same name;
// the aliases and "none" and "default" are the system's own.
constexpr NamedCursor kCursors[] = {
    {6147, "Xcursor", XC_X_cursor}, {6148, "Arrow", XC_arrow}, {6149, "Based_arrow_down", XC_based_arrow_down},
    {6150, "Based_arrow_up", XC_based_arrow_up}, {6151, "Boat", XC_boat}, {6152, "Bogosity", XC_bogosity},
    {6153, "Bottom_left_corner", XC_bottom_left_corner}, {6154, "Bottom_right_corner", XC_bottom_right_corner},
    {6155, "Bottom_side", XC_bottom_side}, {6156, "Bottom_tee", XC_bottom_tee}, {6157, "Box_spiral", XC_box_spiral},
    {6158, "Center_ptr", XC_center_ptr}, {6159, "Circle", XC_circle}, {6160, "Clock", XC_clock},
    {6161, "Coffee_mug", XC_coffee_mug}, {6162, "Cross", XC_cross}, {6164, "Crosshair", XC_crosshair},
    {6163, "Cross_reverse", XC_cross_reverse}, {6165, "Diamond_cross", XC_diamond_cross}, {6166, "Dot", XC_dot},
    {6167, "Dotbox", XC_dotbox}, {6168, "Double_arrow", XC_double_arrow}, {6169, "Draft_large", XC_draft_large},
    {6170, "Draft_small", XC_draft_small}, {6171, "Draped_box", XC_draped_box}, {6172, "Exchange", XC_exchange},
    {6173, "Fleur", XC_fleur}, {6174, "Gobbler", XC_gobbler}, {6175, "Gumby", XC_gumby}, {6176, "Hand1", XC_hand1},
    {6177, "Hand2", XC_hand2}, {6178, "Heart", XC_heart}, {6179, "Icon", XC_icon}, {6180, "Iron_cross", XC_iron_cross},
    {6184, "Leftbutton", XC_leftbutton}, {6181, "Left_ptr", XC_left_ptr}, {6182, "Left_side", XC_left_side},
    {6183, "Left_tee", XC_left_tee}, {6185, "Ll_angle", XC_ll_angle}, {6186, "Lr_angle", XC_lr_angle},
    {6187, "Man", XC_man}, {6188, "Middlebutton", XC_middlebutton}, {6189, "Mouse", XC_mouse},
    {6190, "Pencil", XC_pencil}, {6191, "Pirate", XC_pirate}, {6192, "Plus", XC_plus},
    {6193, "Question_arrow", XC_question_arrow}, {6197, "Rightbutton", XC_rightbutton},
    {6194, "Right_ptr", XC_right_ptr}, {6195, "Right_side", XC_right_side}, {6196, "Right_tee", XC_right_tee},
    {6198, "Rtl_logo", XC_rtl_logo}, {6199, "Sailboat", XC_sailboat}, {6200, "Sb_down_arrow", XC_sb_down_arrow},
    {6201, "Sb_h_double_arrow", XC_sb_h_double_arrow}, {6202, "Sb_left_arrow", XC_sb_left_arrow},
    {6203, "Sb_right_arrow", XC_sb_right_arrow}, {6204, "Sb_up_arrow", XC_sb_up_arrow},
    {6205, "Sb_v_double_arrow", XC_sb_v_double_arrow}, {6206, "Shuttle", XC_shuttle}, {6207, "Sizing", XC_sizing},
    {6208, "Spider", XC_spider}, {6209, "Spraycan", XC_spraycan}, {6210, "Star", XC_star},
    {6211, "Target", XC_target}, {6212, "Tcross", XC_tcross}, {6213, "Top_left_arrow", XC_top_left_arrow},
    {6214, "Top_left_corner", XC_top_left_corner}, {6215, "Top_right_corner", XC_top_right_corner},
    {6216, "Top_side", XC_top_side}, {6217, "Top_tee", XC_top_tee}, {6218, "Trek", XC_trek},
    {6219, "Ul_angle", XC_ul_angle}, {6220, "Umbrella", XC_umbrella}, {6221, "Ur_angle", XC_ur_angle},
    {6222, "Watch", XC_watch}, {6223, "Xterm", XC_xterm},
    {6269, "XDefault", 0},
    {6228, "Down Arrow", 106}, {6229, "Grabbing Hand", 0}, {6230, "I Beam", 152}, {6231, "Indexed Hand", 60},
    {6232, "Left Arrow", 110}, {6233, "Right Arrow", 112}, {6234, "Size", 52}, {6235, "Size NS", 116},
    {6236, "Size NESW", 0}, {6237, "Size NWSE", 0}, {6238, "Size WE", 108}, {6239, "Up Arrow", 114},
    {6240, "Wait", 150},
    {6024, "none", 0}, {6051, "default", 0},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(sizeof kCursors / sizeof kCursors[0] == 93, "the named-cursor table has 93 rows");

// Array size for glyph numbers 0 to 153; the highest shape in the table is 152 (XC_xterm).
constexpr int kShapes = 154;

// One display's cursors, indexed by glyph number; 0 means not made yet.
struct CursorCache {
  Display *display;
  Cursor shapes[kShapes];
};
// Entries are only appended, so an index from SMOCursorDisplay stays good, while a reference to an
// entry may dangle once another display is added.
std::vector<CursorCache> cursor_cache;

const NamedCursor *find_cursor(int id) {
  for (const NamedCursor &c : kCursors)
    if (c.id == id) return &c;
  return nullptr;
}

// The shape indexes the array unchecked, so callers must keep it within 0 to 153. A failed
// creation returns 0 and is not stored, so the next request tries again.
Cursor shape_cursor(Display *display, int shape) {
  CursorCache &cache = cursor_cache[static_cast<std::size_t>(SMOCursorDisplay(display))];
  if (cache.shapes[shape]) return cache.shapes[shape];
  Cursor c = XCreateFontCursor(display, static_cast<unsigned>(shape));
  if (!c) return 0;
  // Both colours start at zero, so the foreground is black unless the visual has at least 17
  // entries; the background becomes full white.
  XColor fg{}, bg{};
  bg.red = bg.green = bg.blue = 65535;
  // Red shows on a colour display; with 16 entries or fewer it may not.
  if (DefaultVisual(display, DefaultScreen(display))->map_entries >= 17) fg.red = 65535;
  XRecolorCursor(display, c, &fg, &bg);
  cache.shapes[shape] = c;
  return c;
}

}  // namespace

bool SMOValidateCursor(int id) { return find_cursor(id) != nullptr; }

// Uses -1 for an unknown id because 0 is a valid glyph: id 6230 gives 152, id 6147 gives 0.
int SMOCursorShape(int id) {
  const NamedCursor *c = find_cursor(id);
  return c ? c->shape : -1;
}

void SMOCursorInit(Display *) {
  // The cache starts empty and grows by display; nothing to clear twice.
}

// Returns the display's place in the cache, adding an entry on first sight: the first display gets
// 0, the second 1.
int SMOCursorDisplay(Display *display) {
  for (std::size_t i = 0; i < cursor_cache.size(); ++i)
    if (cursor_cache[i].display == display) return static_cast<int>(i);
  CursorCache c{};
  c.display = display;
  cursor_cache.push_back(c);
  return static_cast<int>(cursor_cache.size() - 1);
}

// Returns 1 when the window's cursor was set or removed, and 0 for a null display, no window, an
// unknown id or a cursor that could not be made.
int SMOCursorWin(Display *display, Window window, int id) {
  if (!display || !window) return 0;
  SMOCursorInit(display);
  const NamedCursor *row = find_cursor(id);
  if (!row) return 0;
  // These two ids remove the window's own cursor, so it shows its parent's again; their shape
  // column is not used here.
  if (id == 6051 || id == 6269) {
    XUndefineCursor(display, window);
    // Sends the request now, so the pointer changes even if the program stays busy before its next
    // event.
    XFlush(display);
    return 1;
  }
  Cursor c = shape_cursor(display, row->shape);
  if (!c) return 0;
  XDefineCursor(display, window, c);
  XFlush(display);
  return 1;
}

int SMOCursor(Widget w, int shape) {
  // Only the low byte counts: 316 becomes 60 (XC_hand2), while -1 becomes 255 and is refused by
  // the range test.
  shape &= 0xff;
  // An unrealized widget has no window yet, so nothing is set and the caller gets 0.
  if (!w || !XtWindow(w) || shape >= 153) return 0;
  Cursor c = shape_cursor(XtDisplay(w), shape);
  if (!c) return 0;
  XDefineCursor(XtDisplay(w), XtWindow(w), c);
  XFlush(XtDisplay(w));
  return 1;
}

int SMOCursorReset(Widget w) {
  if (!w || !XtWindow(w)) return 0;
  return SMOCursorResetWin(XtDisplay(w), XtWindow(w));
}

// Only detaches the cursor from the window; the cached cursor stays for the next use.
int SMOCursorResetWin(Display *display, Window window) {
  if (!display || !window) return 0;
  XUndefineCursor(display, window);
  XFlush(display);
  return 1;
}

// ---- Fonts --------------------------------------------------------------

namespace {
// Several nodes may point at the same font, since a failed search stores the default one; the
// pointer is null if that could not be loaded either.
struct FontNode {
  std::string description;
  XFontStruct *font;
};
struct FontDisplay {
  Display *display;
  std::vector<FontNode> fonts;
};
std::vector<FontDisplay> font_displays;
XFontStruct *default_font = nullptr;
constexpr const char *kDefaultFont = "Times/Bold/Roman/Normal/10";

// The reference is good only until another display is added, as that may move the vector's
// entries.
FontDisplay &font_display(Display *display) {
  for (FontDisplay &d : font_displays)
    if (d.display == display) return d;
  font_displays.push_back({display, {}});
  return font_displays.back();
}
}  // namespace

XFontStruct *UtLoadBestFont(Display *display, const char *description, int substitute) {
  if (!display) return nullptr;
  // Tried again on each call until it succeeds. Listing it under its own description lets both the
  // text search and the search by font id find it.
  if (!default_font) {
    default_font = findBestMatchFont(display, kDefaultFont, nullptr, 1);
    if (default_font) font_display(display).fonts.push_back({kDefaultFont, default_font});
  }
  // "XDefault" is the word authors use for the default font.
  if (!description || !*description || std::strcmp(description, "XDefault") == 0) return default_font;
  FontDisplay &d = font_display(display);
  // The text must match exactly, so another spelling of the same font gets its own node. A hit
  // skips the search, so substitute matters only on the first request for a description.
  for (const FontNode &n : d.fonts)
    if (n.description == description) return n.font;
  char x_name[FONT_TEXT_SIZE];
  XFontStruct *fs = findBestMatchFont(display, description, x_name, substitute);
  // A failed search is remembered too, with the default font in its place, so the same description
  // is not searched for again.
  d.fonts.push_back({description, fs ? fs : default_font});
  return d.fonts.back().font;
}

// Goes back from a font id to its structure by searching the fonts loaded for this display; ids
// are compared only there because they belong to one display's server connection. An unknown id
// gets the default font, which is loaded now if need be, and null if that fails.
XFontStruct *UtFontIdToFontStruct(Display *display, Font id) {
  for (const FontDisplay &d : font_displays)
    if (d.display == display)
      for (const FontNode &n : d.fonts)
        if (n.font && n.font->fid == id) return n.font;
  if (!default_font) return UtLoadBestFont(display, nullptr, 1);
  return default_font;
}
