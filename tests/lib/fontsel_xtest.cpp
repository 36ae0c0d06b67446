// The font selection dialog on a real server: its lists agree with what
// xlsfonts reports for the same patterns, and choosing adobe, helvetica,
// bold oblique and 12 with xdotool calls back with the X name and the
// tagged description; Cancel calls back with nothing.
#include "tests/lib/dialogkit.h"

#include <Xm/List.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "lib/fonts.h"
#include "lib/fontsel.h"

namespace {

int ok_calls = 0, cancel_calls = 0;
std::string got_name, got_tagged;
void on_ok(int ok, const char *name, const char *tagged) {
  ++ok_calls;
  EXPECT_EQ(ok, 1);
  got_name = name ? name : "";
  got_tagged = tagged ? tagged : "";
}
void on_cancel(int a, const char *b, const char *c) {
  ++cancel_calls;
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
}

std::vector<std::string> items(int part) {
  XmStringTable t = nullptr;
  int n = 0;
  XtVaGetValues(FontWidgets[part], XmNitems, &t, XmNitemCount, &n, nullptr);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    char *s = nullptr;
    XmStringGetLtoR(t[i], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &s);
    out.push_back(s ? s : "");
    XtFree(s);
  }
  return out;
}
// Field `f` of every name xlsfonts lists for a pattern, once each.
std::vector<std::string> listed(const std::string &pattern, int f) {
  auto r = testkit::run({"/usr/bin/xlsfonts", "-fn", pattern});
  std::set<std::string> seen;
  std::vector<std::string> out;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '-') continue;
    std::vector<std::string> fields;
    std::size_t from = 1;
    for (;;) {
      std::size_t d = line.find('-', from);
      fields.push_back(line.substr(from, d == std::string::npos ? std::string::npos : d - from));
      if (d == std::string::npos) break;
      from = d + 1;
    }
    // Without weight and slant there is no style to list it under.
    if (fields.size() == 14 && !fields[2].empty() && !fields[3].empty() && seen.insert(fields[static_cast<std::size_t>(f)]).second)
      out.push_back(fields[static_cast<std::size_t>(f)]);
  }
  return out;
}
bool showing() { return FontWidgets[0] && XtIsManaged(FontWidgets[0]) && XtIsRealized(FontWidgets[0]); }

// Scrolls the item into view and clicks it, as a person would.
void choose(int part, const std::string &item) {
  std::vector<std::string> all = items(part);
  auto it = std::find(all.begin(), all.end(), item);
  ASSERT_NE(it, all.end()) << item;
  int pos = static_cast<int>(it - all.begin()) + 1;
  XmListSetPos(FontWidgets[part], pos);
  XSync(top_display, False);
  Position x = 0, y = 0;
  Dimension w = 0, h = 0;
  ASSERT_TRUE(XmListPosToBounds(FontWidgets[part], pos, &x, &y, &w, &h));
  dlgkit::click(FontWidgets[part], x + 4, y + h / 2);
}
std::string field(int part) {
  char *t = XmTextFieldGetString(FontWidgets[part]);
  std::string s = t;
  XtFree(t);
  return s;
}

// True once the field shows the choice; a click lost on a busy machine
// (pressed while the list was still being refilled) is made again.
bool took(int field_part, int list_part, const std::string &item) {
  static int waited = 0;
  if (field(field_part) == item) {
    waited = 0;
    return true;
  }
  if (++waited % 40 == 0) choose(list_part, item);
  return false;
}

template <class F> bool pump_until(F done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
    else usleep(2000);
  }
  return true;
}

class FontDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(110);
    dlgkit::open_display();
    // The dialog is centred over its parent: a parent it fits over.
    XtVaSetValues(top_level, XmNwidth, 900, XmNheight, 700, nullptr);
    Fontdpi = 75;
  }
};

TEST_F(FontDialog, ListsAgreeWithTheServerAndOkGivesTheChoice) {
  InvokeFontBox(top_level, 1, 10, 10, nullptr, on_ok, on_cancel);
  ASSERT_TRUE(pump_until(showing));
  auto foundries = listed("-*-*-*-*-*-*-*-*-75-75-*-*-*-*", 0);
  std::sort(foundries.begin(), foundries.end());
  EXPECT_EQ(items(2), foundries);

  dlgkit::Script script({
      [] {
        choose(2, "adobe");
        return true;
      },
      [] {
        if (!took(1, 2, "adobe")) return false;
        auto families = listed("-adobe-*-*-*-*-*-*-*-75-75-*-*-*-*", 1);
        std::sort(families.begin(), families.end());
        EXPECT_EQ(items(4), families);
        choose(4, "helvetica");
        return true;
      },
      [] {
        if (!took(3, 4, "helvetica")) return false;
        choose(6, "bold Oblique normal");
        return true;
      },
      [] {
        if (!took(5, 6, "bold Oblique normal")) return false;
        auto sizes = listed("-adobe-helvetica-bold-o-normal--*-*-75-75-*-*-*-*", 7);
        std::sort(sizes.begin(), sizes.end(),
                  [](const std::string &a, const std::string &b) { return std::stol(a) < std::stol(b); });
        std::vector<std::string> points;
        // The server's own scaling of a bitmap font is listed as "Any Size".
        for (const std::string &s : sizes) points.push_back(s == "0" ? "Any Size" : std::to_string(std::stol(s) / 10));
        EXPECT_EQ(items(8), points);
        choose(8, "12");
        return true;
      },
      [] {
        if (!took(7, 8, "12")) return false;
        dlgkit::screenshot(FontWidgets[0], "font_dialog.png");
        dlgkit::click_middle(FontWidgets[10]);
        return true;
      },
  }, [] { dlgkit::screenshot(FontWidgets[0], "font_dialog_failed.png"); });
  ASSERT_TRUE(pump_until([&] { return ok_calls == 1 || (script.reached() == 5 && !showing()); }, 90000));
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(got_name, "-adobe-helvetica-bold-o-normal--*-120-75-75-*-*-*-*");
  char *tagged = InternalFontToTagged("Adobe/Helvetica/Bold/Oblique/Normal/12");
  EXPECT_EQ(got_tagged, tagged);
  std::free(tagged);
  // The name is one the server has.
  XFontStruct *f = XLoadQueryFont(top_display, got_name.c_str());
  EXPECT_NE(f, nullptr);
  if (f) XFreeFont(top_display, f);
  EXPECT_FALSE(XtIsManaged(FontWidgets[0]));
}

TEST_F(FontDialog, PresetFromADescriptionAndCancel) {
  char *tagged = InternalFontToTagged("Adobe/Times/Medium/Italic/Normal/14");
  InvokeFontBox(top_level, 1, 10, 10, tagged, on_ok, on_cancel);
  std::free(tagged);
  ASSERT_TRUE(pump_until(showing));
  EXPECT_EQ(field(1), "adobe");
  EXPECT_EQ(field(3), "times");
  EXPECT_EQ(field(5), "medium Italic normal");
  EXPECT_EQ(field(7), "14");
  dlgkit::Script script({[] {
    dlgkit::click_middle(FontWidgets[11]);
    return true;
  }});
  ASSERT_TRUE(pump_until([] { return cancel_calls == 1; }, 90000));
  EXPECT_FALSE(XtIsManaged(FontWidgets[0]));
}

}  // namespace
