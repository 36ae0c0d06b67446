// A menu designed the way a person does it: smoedit runs on the test's
// Xvfb, xdotool right-clicks the Menu object on the page, chooses the style
// and design dialogs from its pop-up menu, inserts items, sets their levels
// with the arrows, previews and confirms; File > Save writes the page, the
// test's own page reader finds the items in the Menu's record, and the run
// time shows that page from a QD flow with the menu bar, whose first entry
// opens its pull-down when clicked.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pagereader.h"
#include "tests/support/pagewriter.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;

constexpr int TAG_ACCELERATOR = 4002, TAG_NAME = 4097, TAG_STYLE = 4298, TAG_CAPTION = 4185, TAG_LEVEL = 4182,
              TAG_CHECKED = 4189;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void xdo(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const testkit::RunResult r = testkit::run(argv, "", {}, 10);
  ASSERT_EQ(r.status, 0) << r.err;
  sleep_ms(150);
}

struct Point {
  int x, y;
};
void click(Point p, int button = 1) {
  xdo({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", std::to_string(button)});
}
// Replaces a text field's text and confirms it with Return or Tab, or
// leaves it unconfirmed (no key; Escape would cancel the dialog). Without a
// window manager keys go to the window under the pointer.
void retype(Point field, const std::string &text, const std::string &confirm = "Return") {
  click(field);
  xdo({"key", "End"});
  xdo({"key", "--repeat", "40", "--delay", "2", "BackSpace"});
  if (!text.empty()) xdo({"type", "--delay", "20", text});
  if (!confirm.empty()) xdo({"key", confirm});
}

// A child process of the test (the editor or the run time), killed when the
// test ends.
class Child {
 public:
  ~Child() { stop(); }
  void start(const std::vector<std::string> &argv, const std::string &home, const std::string &out) {
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setenv("HOME", home.c_str(), 1);
      FILE *f = std::freopen(out.c_str(), "w", stdout);
      (void)f;
      std::vector<char *> args;
      for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// ---- Looking at the screen ----

class Screen {
 public:
  // Windows come and go while the test looks at them: an error about one
  // that is gone is not the test's failure.
  Screen() : d_(XOpenDisplay(nullptr)) {
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  }
  ~Screen() {
    if (d_) XCloseDisplay(d_);
  }
  Display *display() const { return d_; }

  std::vector<Window> children(Window w) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d_, w, &root, &parent, &kids, &n)) {
      out.assign(kids, kids + n);
      if (kids) XFree(kids);
    }
    return out;
  }
  bool viewable(Window w) {
    XWindowAttributes wa{};
    return XGetWindowAttributes(d_, w, &wa) && wa.map_state == IsViewable;
  }
  XWindowAttributes attrs(Window w) {
    XWindowAttributes wa{};
    XGetWindowAttributes(d_, w, &wa);
    return wa;
  }
  Point origin(Window w) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
    return {x, y};
  }
  // A mapped top-level window whose title starts with `title`, or 0.
  Window titled(const std::string &title) {
    for (Window w : children(DefaultRootWindow(d_))) {
      char *name = nullptr;
      bool match = false;
      if (XFetchName(d_, w, &name) && name) {
        match = std::string(name).rfind(title, 0) == 0;
        XFree(name);
      }
      if (match && viewable(w)) return w;
    }
    return 0;
  }
  Window wait_titled(const std::string &title, int ms = 8000) {
    for (int t = 0; t < ms; t += 50) {
      if (Window w = titled(title)) return w;
      sleep_ms(50);
    }
    return 0;
  }
  bool wait_gone(const std::string &title, int ms = 5000) {
    for (int t = 0; t < ms; t += 50) {
      if (!titled(title)) return true;
      sleep_ms(50);
    }
    return false;
  }
  // The first window under `top` (depth first) the test accepts.
  Window find(Window top, const std::function<bool(Window, const XWindowAttributes &)> &ok) {
    for (Window w : children(top)) {
      const XWindowAttributes wa = attrs(w);
      if (ok(w, wa)) return w;
      if (Window deeper = find(w, ok)) return deeper;
    }
    return 0;
  }
  // Mapped override-redirect windows on the screen: posted menus (the
  // toolkit's off-screen input-only helpers are not).
  std::vector<Window> posted_menus() {
    std::vector<Window> out;
    for (Window w : children(DefaultRootWindow(d_))) {
      const XWindowAttributes wa = attrs(w);
      if (wa.override_redirect && wa.map_state == IsViewable && wa.c_class == InputOutput && wa.x >= 0 &&
          wa.y >= 0)
        out.push_back(w);
    }
    return out;
  }
  std::vector<Window> wait_posted(int ms = 5000) {
    for (int t = 0; t < ms; t += 50) {
      auto menus = posted_menus();
      if (!menus.empty()) return menus;
      sleep_ms(50);
    }
    return {};
  }
  // The entries of a posted menu: the mapped children of its row column,
  // top to bottom.
  std::vector<Window> entries(Window menu) {
    std::vector<Window> out;
    for (Window rc : children(menu))
      for (Window e : children(rc))
        if (viewable(e)) out.push_back(e);
    return out;
  }
  Point centre(Window w) {
    const Point o = origin(w);
    const XWindowAttributes wa = attrs(w);
    return {o.x + wa.width / 2, o.y + wa.height / 2};
  }
  // The pixels of a rectangle of the screen.
  std::vector<unsigned long> pixels(Point at, int w, int h) {
    XSync(d_, False);
    std::vector<unsigned long> out;
    XImage *img = XGetImage(d_, DefaultRootWindow(d_), at.x, at.y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
    return out;
  }

 private:
  Display *d_;
};

// Widgets of the design dialog's form, by their places in it (the layout
// of the editor's interface file).
constexpr Point D_NAME{120, 12}, D_CAPTION{120, 47}, D_ACCELERATOR{120, 152}, D_ATTRIBUTES{420, 12},
    D_OK{420, 150}, D_INSERT{10, 200}, D_DELETE{95, 200}, D_PREVIEW{180, 200}, D_UP{300, 200}, D_LEFT{340, 200},
    D_RIGHT{380, 200}, D_DOWN{420, 200}, D_LEFT_LIST{10, 245};
// The editor's File menu and its Save entry, and its Edit menu (no window
// manager: the editor sits at 0,0).
constexpr Point kFileMenu{23, 15}, kFileSave{40, 80}, kEditMenu{61, 15};

pw::Object background() {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.width = bg.height = 32000;
  return bg;
}

// The page's one object, of `cls`, at a quarter of the page's width and
// height from its corner.
pw::Object object_of(const char *cls, int width, int height) {
  pw::Object o;
  o.cls = cls;
  o.code = 1;
  o.x = o.y = 8000;
  o.width = width;
  o.height = height;
  return o;
}

class MenuDesignE2E : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  Screen screen;
  Child editor;

  // The editor's page area: the deepest window of the display size.
  // The page area: the editor sizes it to the virtual display, 1024 x 864
  // when no preferences say otherwise.
  Window page_area() {
    constexpr int sw = 1024, sh = 864;
    Window top = screen.wait_titled("SmartObject - ");
    Window area = 0;
    std::function<void(Window)> walk = [&](Window w) {
      for (Window c : screen.children(w)) {
        const XWindowAttributes wa = screen.attrs(c);
        if (wa.width == sw && wa.height == sh) area = c;
        walk(c);
      }
    };
    walk(top);
    return area;
  }

  // Writes a page of the background and `obj` into `file`, opens it in the
  // editor and gives the editor's page area (0 when it did not come).
  Window edit_page(const pw::Object &obj, const std::string &file, std::string *path_out = nullptr) {
    const std::string path = dir.file(file);
    if (path_out) *path_out = path;
    testkit::write_file(path, pw::page_file({{"Main", {background(), obj}}}));
    editor.start({testkit::env("SMOEDIT_BIN"), path}, dir.path(), dir.file("smoedit.out"));
    if (screen.wait_titled("SmartObject - " + path) == 0) return 0;
    sleep_ms(500);
    return page_area();
  }

  // Right-clicks the page's one object window (the Menu's button) and
  // chooses entry `n` of its pop-up menu.
  void object_menu(Window area, std::size_t n) {
    Window obj = 0;
    for (Window c : screen.children(area))
      if (screen.viewable(c)) obj = c;
    if (!obj) {
      std::string seen;
      for (Window c : screen.children(area)) {
        const XWindowAttributes wa = screen.attrs(c);
        seen += " " + std::to_string(wa.x) + "," + std::to_string(wa.y) + " " + std::to_string(wa.width) + "x" +
                std::to_string(wa.height) + (wa.map_state == IsViewable ? "" : " unmapped");
      }
      FAIL() << "no object window; windows:" << seen;
    }
    // Pressed, the pop-up comes; released over the entry, it is chosen.
    const Point c = screen.centre(obj);
    xdo({"mousemove", std::to_string(c.x), std::to_string(c.y), "mousedown", "3"});
    auto menus = screen.wait_posted();
    ASSERT_EQ(menus.size(), 1u);
    std::vector<Window> entries;
    // The class's three entries (Menu's, rich text's), then the editor's
    // "Properties...".
    for (int t = 0; t < 3000 && entries.size() < 4; t += 50, sleep_ms(50)) entries = screen.entries(menus[0]);
    if (entries.size() != 4u) xdo({"mouseup", "3"});
    ASSERT_EQ(entries.size(), 4u) << "the object's editor menu";
    const Point e = screen.centre(entries[n]);
    xdo({"mousemove", std::to_string(e.x), std::to_string(e.y - 2)});
    xdo({"mousemove", std::to_string(e.x), std::to_string(e.y), "mouseup", "3"});
  }

  // The top-level windows mapped now.
  std::vector<Window> tops() {
    std::vector<Window> out;
    for (Window w : screen.children(DefaultRootWindow(screen.display())))
      if (screen.viewable(w)) out.push_back(w);
    return out;
  }

  // Acknowledges the message box that came up since `before` (a new
  // top-level window): clicks its OK button. True when there was one.
  bool acknowledge_message(const std::vector<Window> &before) {
    for (int t = 0; t < 3000; t += 50, sleep_ms(50)) {
      for (Window w : tops()) {
        if (std::find(before.begin(), before.end(), w) != before.end() || !screen.viewable(w)) continue;
        const XWindowAttributes box = screen.attrs(w);
        if (box.override_redirect) continue;
        // Its one button, OK, stands centred along its bottom (a gadget:
        // no window of its own).
        click({box.x + box.width / 2, box.y + box.height - 30});
        for (int k = 0; k < 3000 && screen.viewable(w); k += 50) sleep_ms(50);
        return !screen.viewable(w);
      }
    }
    return false;
  }
};

TEST_F(MenuDesignE2E, DesignedInTheEditorAndShownByTheRunTime) {
  // A page with a Menu object that has no items yet.
  pw::Object menu = object_of("Menu", 1000, 1000);
  menu.name = "mainmenu";
  menu.props = {pw::text(TAG_NAME, "mainmenu")};
  std::string path;
  const Window area = edit_page(menu, "menu.smt", &path);
  ASSERT_NE(area, 0u);

  // Menu Styles: Top Level, OK.
  ASSERT_NO_FATAL_FAILURE(object_menu(area, 0));
  const Window style = screen.wait_titled("Menu Styles");
  ASSERT_NE(style, 0u);
  // Its form holds the radio box (Top Level, Floating Popup) and the row of
  // OK and Cancel.
  const auto style_form = screen.children(style);
  ASSERT_EQ(style_form.size(), 1u);
  const auto style_parts = screen.children(style_form[0]);
  ASSERT_EQ(style_parts.size(), 2u);
  // The radio box is above the row of buttons; Top Level above Floating
  // Popup, OK left of Cancel.
  auto by = [&](std::vector<Window> v, bool vertical) {
    std::sort(v.begin(), v.end(), [&](Window a, Window b) {
      return vertical ? screen.origin(a).y < screen.origin(b).y : screen.origin(a).x < screen.origin(b).x;
    });
    return v;
  };
  const auto rows = by(style_parts, true);
  const auto toggles = by(screen.children(rows[0]), true), buttons = by(screen.children(rows[1]), false);
  ASSERT_EQ(toggles.size(), 2u);
  ASSERT_EQ(buttons.size(), 2u);
  click(screen.centre(toggles[0]));
  click(screen.centre(buttons[0]));
  ASSERT_TRUE(screen.wait_gone("Menu Styles"));

  // Menu Design: the items are built bottom up, each inserted before the
  // current row: "quit" and "open" one level down, then "file".
  ASSERT_NO_FATAL_FAILURE(object_menu(area, 1));
  const Window design = screen.wait_titled("Menu Design");
  ASSERT_NE(design, 0u);
  const auto design_form = screen.children(design);
  ASSERT_EQ(design_form.size(), 1u);
  const auto parts = screen.children(design_form[0]);
  auto part = [&](Point p) {
    for (Window w : parts) {
      const XWindowAttributes a = screen.attrs(w);
      if (a.x == p.x && a.y == p.y) return w;
    }
    ADD_FAILURE() << "no widget at " << p.x << "," << p.y;
    return parts[0];
  };
  // The preview form is the lowest part, attached to the form's bottom.
  Window preview_form = parts[0];
  for (Window w : parts)
    if (screen.attrs(w).y > screen.attrs(preview_form).y) preview_form = w;
  auto at = [&](Point p) { return screen.centre(part(p)); };
  click(at(D_INSERT));
  // OK now: the new item has no object name.
  auto before = tops();
  click(at(D_OK));
  EXPECT_TRUE(acknowledge_message(before)) << "message 66 for the missing name";
  ASSERT_TRUE(screen.titled("Menu Design")) << "the dialog stays";
  retype(at(D_NAME), "quit");
  retype(at(D_CAPTION), "Quit");
  // "quit" is checked: the third toggle of the Attributes frame.
  Window checked = 0;
  for (Window w : screen.children(part(D_ATTRIBUTES)))
    for (Window t : screen.children(w)) {
      if (screen.children(w).size() != 3u) break;
      if (!checked || screen.origin(t).y > screen.origin(checked).y) checked = t;
    }
  ASSERT_NE(checked, 0u);
  click(screen.centre(checked));
  click(at(D_RIGHT));
  // OK now: the first item skips level 1.
  before = tops();
  click(at(D_OK));
  EXPECT_TRUE(acknowledge_message(before)) << "message 66 for the skipped level";
  ASSERT_TRUE(screen.titled("Menu Design"));
  click(at(D_INSERT));
  // Tab finishes the name as Return does: the lists show it at once. The
  // accelerator is typed into its drop-down.
  retype(at(D_NAME), "open", "");
  const Window left_list = part(D_LEFT_LIST);
  const XWindowAttributes la = screen.attrs(left_list);
  const auto typed = screen.pixels(screen.origin(left_list), la.width, la.height);
  xdo({"key", "Tab"});
  EXPECT_TRUE(screen.pixels(screen.origin(left_list), la.width, la.height) != typed) << "Tab stored nothing";
  retype(at(D_CAPTION), "Open");
  retype(at(D_ACCELERATOR), "Ctrl+D");
  click(at(D_RIGHT));
  click(at(D_RIGHT));
  click(at(D_LEFT));
  click(at(D_INSERT));
  retype(at(D_NAME), "file");
  retype(at(D_CAPTION), "&File");
  // "file" down a row and back up again; a row inserted by mistake is
  // deleted.
  click(at(D_DOWN));
  click(at(D_UP));
  click(at(D_INSERT));
  click(at(D_DELETE));
  // Preview: the menu bar appears in the preview area.
  const Point preview = screen.origin(preview_form);
  const XWindowAttributes pa = screen.attrs(preview_form);
  const auto unseen = screen.pixels(preview, pa.width, pa.height);
  EXPECT_TRUE(screen.children(preview_form).empty());
  click(at(D_PREVIEW));
  sleep_ms(300);
  EXPECT_TRUE(screen.pixels(preview, pa.width, pa.height) != unseen) << "no preview drawn";
  ASSERT_EQ(screen.children(preview_form).size(), 1u) << "the preview's menu bar";
  // MENUDESIGN_SHOT names a PNG file for a picture of the dialog as it is now.
  if (const char *shot = std::getenv("MENUDESIGN_SHOT")) {
    const Point d = screen.origin(design);
    const testkit::RunResult r = testkit::run(
        {"/usr/bin/import", "-window", "root", "-crop",
         "620x560+" + std::to_string(d.x - 10) + "+" + std::to_string(d.y - 10), shot},
        "", {}, 20);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  click(at(D_OK));
  ASSERT_TRUE(screen.wait_gone("Menu Design")) << "OK with a valid design closes the dialog";

  // Edit > Copy and Edit > Paste: the pasted menu brings copies of the
  // items with it. The pasted menu cut and pasted again brings them too
  // (the menu cut frees the copies it made; the buffer's are its own).
  for (std::size_t entry : {1u, 2u, 0u, 2u}) {
    click(kEditMenu);
    auto menus = screen.wait_posted();
    ASSERT_EQ(menus.size(), 1u);
    auto entries = screen.entries(menus[0]);
    std::sort(entries.begin(), entries.end(),
              [&](Window a, Window b) { return screen.origin(a).y < screen.origin(b).y; });
    ASSERT_GE(entries.size(), 4u) << "Cut, Copy, Paste, Clear";
    click(screen.centre(entries[entry]));
  }

  click(kFileMenu);
  click(kFileSave);
  sleep_ms(1000);
  std::vector<pagereader::Page> pages;
  std::string error;
  ASSERT_TRUE(pagereader::read(testkit::read_file(path), pages, error)) << error;
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].objects.size(), 3u) << "items are inside the Menus' records";
  for (int copy : {0, 1}) {
  SCOPED_TRACE(copy);
  const pagereader::Object &m = pages[0].objects[1 + static_cast<std::size_t>(copy)];
  EXPECT_EQ(m.cls, "Menu");
  EXPECT_EQ(m.x == 0, copy == 1) << "the pasted menu stands at 0,0";
  EXPECT_EQ(m.text(TAG_STYLE), "TopLevel");
  struct Want {
    const char *name, *caption, *level, *accelerator;
    bool checked;
  } want[] = {{"file", "&File", "1", "None", false}, {"open", "Open", "2", "Ctrl+D", false},
              {"quit", "Quit", "2", "None", true}};
  ASSERT_EQ(m.items.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.items[i].name, want[i].name);
    pagereader::Object as_object;
    as_object.props = m.items[i].props;
    EXPECT_EQ(as_object.text(TAG_CAPTION), want[i].caption);
    EXPECT_EQ(as_object.text(TAG_LEVEL), want[i].level);
    EXPECT_EQ(as_object.text(TAG_CHECKED) == "True", want[i].checked);
    EXPECT_EQ(as_object.text(TAG_ACCELERATOR), want[i].accelerator);
  }
  }
  editor.stop();

  // The run time shows the page from a QD flow: a run window, the display
  // icon with the page, and a wait for object events that keeps it up.
  const std::string flow = "icon type=120 name=\"create\" next=2\n"
                           "slot text=\"0,0,800,600\"\nslot text=\"\"\nslot text=\"Menus\"\nslot text=\"\"\n"
                           "slot text=\"WHITE\"\nslot text=\"menuwin\"\n"
                           "icon type=1 name=\"show\" next=3\n"
                           "slot id=235\nslot text=\"" + path + "\"\nslot text=\"0,0\"\nslot text=\"Main\"\n"
                           "icon type=36 name=\"events\" next=none\nslot id=261\nslot text=\"30\"\n";
  const std::string qd = dir.file("menu.qd");
  testkit::write_file(qd, qdw::write(qdw::parse(flow)));
  Child run;
  run.start({testkit::env("RUNSHOW_BIN"), qd}, dir.path(), dir.file("runshow.out"));
  const Window win = screen.wait_titled("Menus", 15000);
  ASSERT_NE(win, 0u) << testkit::read_file(dir.file("runshow.out"));
  sleep_ms(800);
  // The menu bar: a mapped window across the top of the run window.
  const XWindowAttributes wa = screen.attrs(win);
  Window bar = 0;
  for (int t = 0; t < 5000 && !bar; t += 100) {
    bar = screen.find(win, [&](Window, const XWindowAttributes &a) {
      return a.map_state == IsViewable && a.width >= wa.width - 4 && a.height > 10 && a.height < 60;
    });
    if (!bar) sleep_ms(100);
  }
  ASSERT_NE(bar, 0u) << "no menu bar";
  const auto cascades = screen.children(bar);
  ASSERT_EQ(cascades.size(), 1u) << "File alone at the top";
  EXPECT_TRUE(screen.posted_menus().empty());
  click(screen.centre(cascades[0]));
  const auto posted = screen.wait_posted();
  ASSERT_EQ(posted.size(), 1u) << "the File pull-down";
  EXPECT_EQ(screen.entries(posted[0]).size(), 2u) << "Open and Quit";
  xdo({"key", "Escape"});
  EXPECT_TRUE(run.running());
}

}  // namespace

// The live rich text's pop-up menu: object type, block style, input style;
// the third opens the input-style dialog.
TEST_F(MenuDesignE2E, RichTextPopUpOpensTheInputStyleDialog) {
  const Window area = edit_page(object_of("LiveCVText", 4000, 2000), "rich.smt");
  ASSERT_NE(area, 0u);
  ASSERT_NO_FATAL_FAILURE(object_menu(area, 2));
  EXPECT_NE(screen.wait_titled("Input Style"), 0u);
}
