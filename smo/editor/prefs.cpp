// The editor's preferences file "SmartObject.info" in the user's home
// directory: written at exit when saving settings is on, read at start-up.
// Reading is kept apart from applying, so that a file of any content is
// first turned into a plain record of checked values.
#include <fcntl.h>
#include <unistd.h>
#include <Xm/ToggleB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/namedcolor.h"
#include "lib/pathfile.h"
#include "lib/regfile.h"
#include "lib/savefile.h"
#include "smo/editor/smoedit.h"
#include "smo/smocolor.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"

namespace {

// The longest piece of a line handled at once; the buffer in SMOprefsText has one more byte for
// the terminator.
constexpr int kLineMax = 127;
// Both bounds fit a short, which SMOgetPrefs relies on when it narrows the sizes.
constexpr int kMinDisplay = 200, kMaxDisplay = 2000;

// A whole decimal number (optional sign) starting at `s`, without
// overflow; false when none.
bool number_at(const char *s, long *out, const char **end = nullptr) {
  while (*s == ' ' || *s == '\t') ++s;
  bool neg = false;
  if (*s == '-' || *s == '+') neg = *s++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    // Once v has nine digits, further digits are consumed but not added, so v stays at or below
    // 999999999 and cannot overflow. "12345678901" gives 123456789, with the end still past the
    // last digit. Callers clamp or range-check the result, so a cut number still counts as too
    // large.
    if (v < 100000000) v = v * 10 + (*s - '0');
    ++s;
  }
  *out = neg ? -v : v;
  // Set only on success; a caller must not use the end or the value after a false return.
  if (end) *end = s;
  return true;
}

// The word after the first blank of the line.
std::string word_after_blank(const char *line) {
  // Exactly one blank is skipped: "GRIDW: 12" gives "12", but a second blank gives an empty word,
  // which good_cell then refuses.
  const char *b = std::strchr(line, ' ');
  if (!b) return {};
  ++b;
  const char *e = b;
  while (*e && *e != ' ' && *e != '\t' && *e != '\r') ++e;
  return std::string(b, static_cast<std::size_t>(e - b));
}

// "TRUE" two characters after the ':' (case ignored): 1, 0, or -1 when
// the line has no such word.
int switch_after_colon(const char *line) {
  const char *c = std::strchr(line, ':');
  // Tested in this order so that a line ending at the colon is not read past its terminator.
  if (!c || !c[1] || !c[2]) return -1;
  // The character after the colon is skipped unseen, as the writer puts a blank there. "SHOW GRID:
  // TRUE" gives 1, while "SHOW GRID:TRUE" compares "RUE" and gives 0, as does any other word.
  std::string w(c + 2);
  while (!w.empty() && (w.back() == ' ' || w.back() == '\r' || w.back() == '\t')) w.pop_back();
  return strcasecmp(w.c_str(), "TRUE") == 0 ? 1 : 0;
}

// Three numbers "%d,%d,%d" starting at s, each kept within 0 .. 65535.
bool three_numbers(const char *s, int out[3]) {
  // On failure `out` may be partly filled, so callers pass a local array and copy it only after
  // success. "70000,-5,300" gives 65535, 0, 300; a blank may precede a number but not a comma.
  for (int i = 0; i < 3; ++i) {
    long v;
    const char *end;
    if (!number_at(s, &v, &end)) return false;
    out[i] = static_cast<int>(std::clamp(v, 0L, 65535L));
    s = end;
    if (i < 2) {
      if (*s != ',') return false;
      ++s;
    }
  }
  return true;
}

// A grid cell text the settings can hold: digits only, at least 2.
bool good_cell(const std::string &t, std::size_t capacity) {
  // Four digits at most, so an accepted cell lies between 2 and 9999 and atoi below cannot
  // overflow.
  if (t.empty() || t.size() >= capacity || t.size() > 4) return false;
  for (char c : t)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return std::atoi(t.c_str()) >= 2;
}

Widget slot(int n) { return SMOeditUi.slot ? SMOeditUi.slot(n) : nullptr; }

void set_toggle(int n, int on) {
  // The last False keeps the toggle's value-changed callbacks from running, so showing a loaded
  // setting does not act like a click.
  if (Widget w = slot(n)) XmToggleButtonSetState(w, on ? True : False, False);
}

void set_field(int n, const char *text) {
  Widget w = slot(n);
  if (!w) return;
  if (XmIsTextField(w))
    XmTextFieldSetString(w, const_cast<char *>(text));
  else
    XmTextSetString(w, const_cast<char *>(text));
}

const char *truth(int on) { return on ? "TRUE" : "FALSE"; }

}  // namespace

void SMOprefsInit(SmoPrefs *p) {
  *p = SmoPrefs{};
  // Zero is a real value for these switches (off), so -1 marks what the file did not give. Colours
  // use separate flags instead, since 0,0,0 is a valid black.
  p->snap = p->show = p->compat = p->confirm = -1;
  p->virt_width = p->virt_height = -1;
}

// The keyword may stand anywhere in the line and the first match in this chain decides. A line
// that matches nothing or has a bad value leaves the record as it was; when a setting is repeated,
// the last good line wins.
void SMOprefsLine(SmoPrefs *p, const char *line) {
  if (std::strstr(line, "GRIDW")) {
    const std::string w = word_after_blank(line);
    // A text the field cannot hold, or no usable cell, is left out.
    if (good_cell(w, sizeof p->grid_width)) {
      std::snprintf(p->grid_width, sizeof p->grid_width, "%s", w.c_str());
      p->have_grid_width = 1;
    }
  } else if (std::strstr(line, "GRIDH")) {
    const std::string h = word_after_blank(line);
    if (good_cell(h, sizeof p->grid_height)) {
      std::snprintf(p->grid_height, sizeof p->grid_height, "%s", h.c_str());
      p->have_grid_height = 1;
    }
  } else if (std::strstr(line, "SNAP TO GRID")) {
    if (int v = switch_after_colon(line); v >= 0) p->snap = v;
  } else if (std::strstr(line, "SHOW GRID")) {
    if (int v = switch_after_colon(line); v >= 0) p->show = v;
  } else if (std::strstr(line, "DISPLAYWIDTH") || std::strstr(line, "DISPLAYHEIGHT")) {
    const char *b = std::strchr(line, ' ');
    long v;
    // The size of the virtual display is kept within what the editor can
    // show and scale.
    if (b && number_at(b + 1, &v)) {
      // Clamped while still a long: 50 becomes 200 and 5000 becomes 2000.
      const int clamped = static_cast<int>(std::clamp(v, static_cast<long>(kMinDisplay), static_cast<long>(kMaxDisplay)));
      if (std::strstr(line, "DISPLAYWIDTH"))
        p->virt_width = clamped;
      else
        p->virt_height = clamped;
    }
  } else if (std::strstr(line, "CROSS PLATFORM AUTHORING")) {
    if (int v = switch_after_colon(line); v >= 0) p->compat = v;
  } else if (std::strstr(line, "CONFIRM CLEAR")) {
    if (int v = switch_after_colon(line); v >= 0) p->confirm = v;
  } else if (std::strstr(line, "SCREEN COLOR")) {
    const char *c = std::strchr(line, ':');
    int rgb[3];
    if (c && three_numbers(c + 1, rgb)) {
      std::copy(rgb, rgb + 3, p->screen);
      p->have_screen = 1;
    }
  } else if (const char *h = std::strstr(line, "CUSTOM COLOR #")) {
    long entry;
    // 14 is the length of "CUSTOM COLOR #". The range check must come before `entry` is used as an
    // index into the record's arrays.
    const char *end;
    // Only the sixteen entries there are; any other number is ignored.
    if (!number_at(h + 14, &entry, &end) || entry < 0 || entry > 15) return;
    const char *c = std::strchr(end, ':');
    int rgb[3];
    if (c && three_numbers(c + 1, rgb)) {
      std::copy(rgb, rgb + 3, p->custom[entry]);
      p->custom_set[entry] = 1;
    }
  }
}

void SMOprefsText(SmoPrefs *p, const char *text, std::size_t size) {
  std::size_t i = 0;
  char line[kLineMax + 1];
  while (i < size) {
    std::size_t n = 0;
    // A line of more than 127 characters is cut, and its remainder is parsed as a line of its own.
    // Each pass takes at least one character, so the outer loop ends.
    while (i < size && n < kLineMax) {
      const char c = text[i++];
      line[n++] = c;
      if (c == '\n') break;
    }
    line[n] = '\0';
    if (n && line[n - 1] == '\n') line[n - 1] = '\0';
    SMOprefsLine(p, line);
  }
}

const char *SMOprefsPath() {
  // The returned pointer refers to this static string and holds only until the next call, which is
  // why SMOputPrefs copies it. With no directory at all the name is relative to the current
  // directory.
  static std::string path;
  const char *home = std::getenv("HOME");
  if (!home || !*home) home = cv_var_get(PK_VARIABLE);
  path = home ? home : "";
  if (!path.empty() && path.back() != '/') path += '/';
  path += "SmartObject.info";
  return path.c_str();
}

int SMOputPrefs() {
  const std::string path = SMOprefsPath();
  XColor screen{};
  screen.pixel = SMOdefaultBackPixel;
  // The file keeps the colour's red, green and blue rather than its pixel; SMOgetPrefs looks up a
  // pixel for them again.
  if (SMOdisplay) XQueryColor(SMOdisplay, SMOcmap, &screen);
  std::string text;
  char line[160];
  // snprintf returns the length it wanted, not what it stored, so the count is held within 0 to
  // 159 before that many bytes are taken from `line`.
  auto add = [&](int n) { text.append(line, static_cast<std::size_t>(std::max(0, std::min(n, static_cast<int>(sizeof line) - 1)))); };
  add(std::snprintf(line, sizeof line, "DISPLAYWIDTH: %d\n", SMOvirt_width));
  add(std::snprintf(line, sizeof line, "DISPLAYHEIGHT: %d\n", SMOvirt_height));
  add(std::snprintf(line, sizeof line, "GRIDW: %s\n", SMOgrid_width));
  add(std::snprintf(line, sizeof line, "GRIDH: %s\n", SMOgrid_height));
  add(std::snprintf(line, sizeof line, "SHOW GRID: %s\n", truth(SMOshow_grid)));
  add(std::snprintf(line, sizeof line, "SNAP TO GRID: %s\n", truth(SMOsnap_to_grid)));
  add(std::snprintf(line, sizeof line, "CONFIRM CLEAR: %s\n", truth(SMOconfirm_clear)));
  add(std::snprintf(line, sizeof line, "CROSS PLATFORM AUTHORING: %s\n", truth(SMO_COMPATMODE)));
  // The second line break leaves an empty line, which SMOprefsLine matches to nothing.
  add(std::snprintf(line, sizeof line, "SCREEN COLOR: %d,%d,%d\n\n", screen.red, screen.green, screen.blue));
  int count = 0;
  XColor **custom = SMOdisplay ? CLIGetCustomColors(SMOdisplay, &count) : nullptr;
  for (int i = 0; i < 16; ++i) {
    // All sixteen entries are written; one the display does not supply goes out as 0,0,0.
    const XColor c = custom && i < count && custom[i] ? *custom[i] : XColor{};
    add(std::snprintf(line, sizeof line, "CUSTOM COLOR #%d: %d,%d,%d\n", i, c.red, c.green, c.blue));
  }
  if (custom) CLIFreeColorArray(custom, count);
  // Written beside the old file and renamed over it, so that a failed write
  // never leaves half a file.
  CvSaveFile out(path);
  out.write(text.data(), text.size());
  // Only a successful commit counts as saved; otherwise the caller gets 0 and the reason goes to
  // stderr.
  if (!out.commit()) {
    const std::string msg = "\nError opening SMO Preference file!\nFILE : " + path + "\nPreferences Not Saved!\n";
    std::fprintf(stderr, "%s\nSystem Error: %s\n", msg.c_str(), std::strerror(out.error()));
    return 0;
  }
  return 1;
}

void SMOgetPrefs() {
  std::FILE *f = CVfopen_regular(SMOprefsPath());
  // Without a file nothing is touched, so the present settings stay and the grid is not redrawn
  // here.
  if (!f) return;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
  std::fclose(f);
  SmoPrefs p;
  SMOprefsInit(&p);
  SMOprefsText(&p, text.data(), text.size());
  // Applying starts only after the whole text is parsed. Each setting goes to its global and, if
  // the widget exists, to the dialog, so both show the same value.
  if (p.have_grid_width) {
    std::snprintf(SMOgrid_width, sizeof SMOgrid_width, "%s", p.grid_width);
    set_field(SMO_SLOT_GRID_WIDTH, SMOgrid_width);
  }
  if (p.have_grid_height) {
    std::snprintf(SMOgrid_height, sizeof SMOgrid_height, "%s", p.grid_height);
    set_field(SMO_SLOT_GRID_HEIGHT, SMOgrid_height);
  }
  if (p.snap >= 0) {
    // Both copies of the setting are set together so that they start out equal.
    SMOsnap_to_grid = SMOsnap_to_grid_N = p.snap;
    set_toggle(SMO_SLOT_GRID_SNAP, p.snap);
  }
  if (p.show >= 0) {
    SMOshow_grid = SMOshow_grid_N = p.show;
    set_toggle(SMO_SLOT_GRID_SHOW, p.show);
  }
  if (p.virt_width > 0) SMOvirt_width = static_cast<short>(p.virt_width);
  if (p.virt_height > 0) SMOvirt_height = static_cast<short>(p.virt_height);
  if (p.compat >= 0) {
    SMO_COMPATMODE = p.compat;
    set_toggle(SMO_SLOT_COMPAT, p.compat);
  }
  if (p.confirm >= 0) {
    SMOconfirm_clear = p.confirm;
    set_toggle(SMO_SLOT_CONFIRM, p.confirm);
  }
  if (SMOdisplay) {
    if (p.have_screen) {
      XColor c{};
      c.red = static_cast<unsigned short>(p.screen[0]);
      c.green = static_cast<unsigned short>(p.screen[1]);
      c.blue = static_cast<unsigned short>(p.screen[2]);
      c.flags = DoRed | DoGreen | DoBlue;
      SMObackPixel = SMOdefaultBackPixel = SMOgetColorIndex(SMOdisplay, &c);
    }
    // Colours the file does not list keep the display's current ones.
    int count = 0;
    XColor **current = CLIGetCustomColors(SMOdisplay, &count);
    XColor colors[16] = {};
    for (int i = 0; i < 16; ++i) {
      // The current colour is copied first and the file's values are laid over it, so a listed
      // entry keeps the other members, such as its pixel.
      if (current && i < count && current[i]) colors[i] = *current[i];
      if (p.custom_set[i]) {
        colors[i].red = static_cast<unsigned short>(p.custom[i][0]);
        colors[i].green = static_cast<unsigned short>(p.custom[i][1]);
        colors[i].blue = static_cast<unsigned short>(p.custom[i][2]);
        colors[i].flags = DoRed | DoGreen | DoBlue;
      }
    }
    // Freed only now, because the loop above still reads from it.
    if (current) CLIFreeColorArray(current, count);
    CLISetCustomColors(SMOdisplay, colors, 16);
  }
  // Taken from the texts after any new ones are in place, so numbers and texts agree even when the
  // file gave only one of them. The redraw comes last because it needs these and the show switch.
  SMOgrid_widthI = std::atoi(SMOgrid_width);
  SMOgrid_heightI = std::atoi(SMOgrid_height);
  SMOdisplay_grid(SMOgrid_widthI, SMOgrid_heightI, SMOshow_grid);
}
