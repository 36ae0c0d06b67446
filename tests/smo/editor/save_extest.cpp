// Saving in the page editor end to end: a person moves, resizes and makes
// objects in smoedit and saves; the saved file replaces the old one in one
// step (a reader polling it meanwhile sees only whole files), keeps its
// permissions, and shows the objects where the editor left them when the
// editor opens it again, when the test's own reader reads it, and when the
// run time shows it from a flow. Save As onto an existing file asks first.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "smo/smotags.h"
#include "tests/smo/editor/editproc.h"
#include "tests/smo/editor/showpage.h"
#include "tests/smo/editor/xwindows.h"
#include "tests/support/pagereader.h"
#include "tests/support/pagewriter.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;
using namespace editproc;

// The editor's display size when no preferences name one, and the run
// time's on this screen.
constexpr int kEditW = 1024, kEditH = 864;
constexpr int kRunW = 1280, kRunH = 1024;
constexpr int kVirtual = 32000;
constexpr int kGridSlack = 10;   // the editor's default grid snaps to 8

// Pixels to virtual units and back as pages are stored: the quotient in
// tenths, rounded up from five tenths.
int scaled(int v, int from, int to) {
  const long q = static_cast<long>(v) * to * 10 / from;
  return static_cast<int>(q / 10 + (q % 10 >= 5 ? 1 : 0));
}

Rect to_virtual(const Rect &r, int rw, int rh) {
  return {scaled(r.x, rw, kVirtual), scaled(r.y, rh, kVirtual), scaled(r.w, rw, kVirtual), scaled(r.h, rh, kVirtual)};
}
Rect to_pixels(const Rect &r, int rw, int rh) {
  return {scaled(r.x, kVirtual, rw), scaled(r.y, kVirtual, rh), scaled(r.w, kVirtual, rw), scaled(r.h, kVirtual, rh)};
}

// ---- Windows on the server ----

Window parent_of(Display *d, Window w) {
  Window root, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n) && kids) XFree(kids);
  return parent;
}

// Every viewable window under `from` whose geometry in its parent is `r`.
void find_windows(Display *d, Window from, const Rect &r, std::vector<Window> &out) {
  for (Window w : children(d, from)) {
    if (!viewable(d, w)) continue;
    if (geometry(d, w) == r) out.push_back(w);
    find_windows(d, w, r, out);
  }
}
std::vector<Window> windows_at(Display *d, const Rect &r) {
  std::vector<Window> out;
  XSync(d, False);
  find_windows(d, DefaultRootWindow(d), r, out);
  return out;
}

// Waits until exactly one window has each geometry; their windows.
std::vector<Window> wait_windows(Display *d, const std::vector<Rect> &rects, int ms = kPatience) {
  std::vector<Window> found;
  const bool all = wait_until(
      [&] {
        found.clear();
        for (const Rect &r : rects) {
          const std::vector<Window> w = windows_at(d, r);
          if (w.size() == 1) found.push_back(w[0]);
        }
        return found.size() == rects.size();
      },
      ms);
  return all ? found : std::vector<Window>{};
}

Point screen_point(Display *d, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  return {rx, ry};
}

// A drag as a person makes it: press, move in steps, release. The caller
// waits for what the drag makes.
void drag(Point from, int dx, int dy) {
  xdo({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"});
  constexpr int kSteps = 8;
  for (int s = 1; s <= kSteps; ++s)
    xdo({"mousemove", std::to_string(from.x + dx * s / kSteps), std::to_string(from.y + dy * s / kSteps)});
  xdo({"mouseup", "1"});
}

// A selected object shows its handles: small windows inside its own.
constexpr int kHandles = 8;
int handles_in(Display *d, Window object) {
  int n = 0;
  for (Window w : children(d, object))
    if (viewable(d, w) && geometry(d, w).w == 10 && geometry(d, w).h == 10) ++n;
  return n;
}
// Clicks an object's window to select it and waits until it shows its
// handles; false when they do not come.
bool select_object(Display *d, Window object, Point at) {
  click(at);
  return wait_until([&] { return handles_in(d, object) == kHandles; });
}

// The question box's shell ("Smart Object") while it is up, else 0.
Window question_box(Display *d) {
  for (Window w : children(d, DefaultRootWindow(d))) {
    char *name = nullptr;
    bool is_box = false;
    if (XFetchName(d, w, &name) && name) {
      is_box = std::string(name) == "Smart Object";
      XFree(name);
    }
    if (is_box && viewable(d, w)) return w;
  }
  return 0;
}
Window wait_question(Display *d, int ms = kPatience) {
  Window box = 0;
  wait_until([&] { return (box = question_box(d)) != 0; }, ms);
  return box;
}
// Answers the box from the keyboard over it: Return takes its default
// button (Yes), Escape its No.
void answer(Display *d, Window box, const char *key) {
  const Rect r = geometry(d, box);
  xdo({"mousemove", std::to_string(r.x + r.w / 2), std::to_string(r.y + r.h / 3)});
  xdo({"key", key});
}

// ---- Files ----

pw::Object object(const char *cls, std::uint32_t code, const std::string &name, const Rect &px, int rw = kEditW,
                  int rh = kEditH) {
  const Rect v = to_virtual(px, rw, rh);
  pw::Object o;
  o.cls = cls;
  o.code = code;
  o.x = static_cast<std::int16_t>(v.x);
  o.y = static_cast<std::int16_t>(v.y);
  o.width = static_cast<std::int16_t>(v.w);
  o.height = static_cast<std::int16_t>(v.h);
  if (!name.empty()) {
    o.name = name;
    o.props.push_back(pw::text(TAG_NAME, name));
  }
  return o;
}
pw::Object background() {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.width = bg.height = kVirtual;
  return bg;
}

std::vector<pagereader::Page> read_pages(const std::string &bytes, std::string &error) {
  std::vector<pagereader::Page> pages;
  if (!pagereader::read(bytes, pages, error)) pages.clear();
  return pages;
}

ino_t inode_of(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Names in the directory that start with the prefix.
std::vector<std::string> entries_with(const std::string &dir, const std::string &prefix) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// Reads a file over and over from another thread, keeping every distinct
// content it saw, until stopped.
class Poller {
 public:
  explicit Poller(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~Poller() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // What it saw, once stopped.
  const std::set<std::string> &seen() const { return seen_; }
  long reads() const { return reads_; }

 private:
  void run() {
    while (!stop_) {
      seen_.insert(testkit::read_file(path_));
      ++reads_;
    }
  }
  std::string path_;
  std::atomic<bool> stop_{false};
  std::set<std::string> seen_;
  std::atomic<long> reads_{0};
  std::thread thread_;
};

class SaveEnd : public InTempDir {};

// Move a button, resize a check box by its bottom-right handle, make a new
// button from the Tools menu, and save.
TEST_F(SaveEnd, MovedResizedAndNewObjectsSavedAndFoundByEveryReader) {
  const Rect btn{100, 100, 120, 40}, tog{300, 100, 150, 30};
  testkit::write_file(file("pages.smt"),
                      pw::page_file({{"Intro", {background(), object("Button", 3, "btn", btn), object("Toggle", 5, "tog", tog)}}}));
  // Permissions a default file would not get.
  ASSERT_EQ(chmod(file("pages.smt").c_str(), 0604), 0);
  const std::string old_bytes = testkit::read_file(file("pages.smt"));
  const ino_t old_inode = inode_of(file("pages.smt"));

  Rect moved, resized, made;
  {
    Editor ed(dir.path());
    ed.start({file("pages.smt")});
    ASSERT_TRUE(ed.wait_title("SmartObject - " + file("pages.smt"))) << ed.title();
    Display *d = ed.display();
    // The objects stand at their places scaled to the editor's display size.
    const std::vector<Window> read = wait_windows(d, {btn, tog});
    ASSERT_EQ(read.size(), 2u);
    const Window page = parent_of(d, read[0]);
    ASSERT_EQ(parent_of(d, read[1]), page);
    auto at = [&](int x, int y) { return screen_point(d, page, x, y); };

    // Select the button, then drag it by 60, 40 (the grid of 10 snaps).
    ASSERT_TRUE(select_object(d, read[0], at(btn.x + btn.w / 2, btn.y + btn.h / 2))) << "the button was not selected";
    drag(at(btn.x + btn.w / 2, btn.y + btn.h / 2), 60, 40);
    // Select the check box and pull its bottom-right handle by 40, 30: the
    // handle must be up before the press on it.
    ASSERT_TRUE(select_object(d, read[1], at(tog.x + tog.w / 2, tog.y + tog.h / 2))) << "the check box was not selected";
    drag(at(tog.x + tog.w - 7, tog.y + tog.h - 7), 40, 30);
    // A Button from the Tools menu, drawn over empty page.
    ASSERT_TRUE(ed.choose({kToolsMenu, kToolsButtons, kToolButton}));
    drag(at(100, 300), 130, 60);

    // What the editor shows now, once the new object has come: the page's
    // three object windows, each within a grid cell of where the pointer
    // left it.
    auto near = [](int got, int want) { return std::abs(got - want) <= kGridSlack; };
    std::vector<Rect> now;
    int found = 0;
    wait_until([&] {
      now.clear();
      for (Window w : children(d, page))
        if (viewable(d, w)) now.push_back(geometry(d, w));
      found = 0;
      for (const Rect &r : now) {
        if (r.w == btn.w && r.h == btn.h && near(r.x, btn.x + 60) && near(r.y, btn.y + 40)) moved = r, ++found;
        if (r.x == tog.x && r.y == tog.y && near(r.w, tog.w + 40) && near(r.h, tog.h + 30)) resized = r, ++found;
        if (near(r.x, 100) && near(r.y, 300) && near(r.w, 130) && near(r.h, 60)) made = r, ++found;
      }
      return now.size() == 3 && found == 3;
    });
    ASSERT_EQ(now.size(), 3u);
    ASSERT_EQ(found, 3) << now[0] << " | " << now[1] << " | " << now[2];

    // File > Save while another reader reads the file over and over, until
    // it has read the new file too.
    Poller poller(file("pages.smt"));
    ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVE)}));
    EXPECT_TRUE(wait_until([&] { return inode_of(file("pages.smt")) != old_inode; })) << "not saved";
    const long reads_saved = poller.reads();
    wait_until([&] { return poller.reads() > reads_saved + 1; });
    poller.stop();
    const std::string new_bytes = testkit::read_file(file("pages.smt"));
    EXPECT_NE(inode_of(file("pages.smt")), old_inode);
    EXPECT_NE(new_bytes, old_bytes);
    struct stat st {};
    ASSERT_EQ(stat(file("pages.smt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_GT(poller.reads(), 20);
    for (const std::string &seen : poller.seen()) {
      // Only the old file or the whole new one, never a part.
      EXPECT_TRUE(seen == old_bytes || seen == new_bytes) << seen.size() << " bytes read during the save";
      std::string error;
      EXPECT_FALSE(read_pages(seen, error).empty()) << error;
    }
    EXPECT_EQ(entries_with(dir.path(), "SMO"), std::vector<std::string>{}) << "the temporary file is gone";

    ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_EXIT)}));
    EXPECT_EQ(ed.wait_exit(30000), 0);
  }

  // The test's own reader: the same objects in virtual units.
  std::string error;
  const auto pages = read_pages(testkit::read_file(file("pages.smt")), error);
  ASSERT_EQ(names_of(pages), std::vector<std::string>{"Intro"}) << error;
  const auto &objs = pages[0].objects;
  ASSERT_EQ(objs.size(), 4u);
  struct Want {
    const char *cls;
    const char *name;
    Rect px;
  } const want[] = {{"Button", "btn", moved}, {"Toggle", "tog", resized}, {"Button", "", made}};
  EXPECT_EQ(objs[0].cls, "Select");
  for (std::size_t i = 0; i < 3; ++i) {
    const pagereader::Object &o = objs[i + 1];
    SCOPED_TRACE(o.cls + " " + o.name);
    EXPECT_EQ(o.cls, want[i].cls);
    EXPECT_EQ(o.code & 1u, 1u);
    if (*want[i].name) {
      EXPECT_EQ(o.name, want[i].name);
    }
    // Name and geometry are in the record's header only.
    for (unsigned tag : {TAG_NAME, TAG_X, TAG_Y, TAG_WIDTH, TAG_HEIGHT}) EXPECT_EQ(o.prop(tag), nullptr) << tag;
    EXPECT_EQ((Rect{o.x, o.y, o.width, o.height}), to_virtual(want[i].px, kEditW, kEditH));
  }

  // The editor again: each object where it was left.
  {
    Editor ed(dir.path());
    ed.start({file("pages.smt")});
    ASSERT_TRUE(ed.wait_title("SmartObject - " + file("pages.smt"))) << ed.title();
    const std::vector<Window> w = wait_windows(ed.display(), {moved, resized, made});
    ASSERT_EQ(w.size(), 3u) << moved << " | " << resized << " | " << made;
    EXPECT_EQ(parent_of(ed.display(), w[1]), parent_of(ed.display(), w[0]));
    EXPECT_EQ(parent_of(ed.display(), w[2]), parent_of(ed.display(), w[0]));
  }

  // The run time shows the page from a flow at its own display size: the
  // object widgets stand at the stored virtual places.
  Display *d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const pid_t rs = start_runshow(dir, file("pages.smt"), "Intro", "Saved", 60);
  std::vector<Rect> shown;
  for (std::size_t i = 1; i < objs.size(); ++i)
    shown.push_back(to_pixels({objs[i].x, objs[i].y, objs[i].width, objs[i].height}, kRunW, kRunH));
  const std::vector<Window> w = wait_windows(d, shown);
  EXPECT_EQ(w.size(), 3u) << shown[0] << " | " << shown[1] << " | " << shown[2] << "\n"
                          << testkit::read_file(dir.file("runshow.err"));
  if (w.size() == 3) {
    EXPECT_EQ(parent_of(d, w[1]), parent_of(d, w[0]));
    EXPECT_EQ(parent_of(d, w[2]), parent_of(d, w[0]));
  }
  kill(rs, SIGKILL);
  waitpid(rs, nullptr, 0);
  XCloseDisplay(d);
}

// Save As onto a file that exists asks first: No leaves that file exactly
// as it was (the same inode and bytes) and the editor on its own file; Yes
// replaces it with the editor's pages and the title names it.
TEST_F(SaveEnd, SaveAsOntoAnExistingFileAsksFirst) {
  testkit::write_file(file("pages.smt"), pw::page_file({{"Intro", {background(), object("Button", 3, "btn", {100, 100, 120, 40})}},
                                                        {"Second", {background()}}}));
  testkit::write_file(file("other.smt"), pw::page_file({{"Other", {background()}}}));
  const std::string other_bytes = testkit::read_file(file("other.smt"));
  const ino_t other_inode = inode_of(file("other.smt"));

  Editor ed(dir.path());
  ed.start({file("pages.smt")});
  ASSERT_TRUE(ed.wait_title("SmartObject - " + file("pages.smt"))) << ed.title();
  Display *d = ed.display();
  struct Case {
    const char *key;
    bool replaced;
  } const cases[] = {{"Escape", false}, {"Return", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(question_box(d), 0u);
    ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVEAS)}));
    ASSERT_TRUE(ed.wait_shows("Save As")) << "no file selection dialog";
    retype(kFileSelection, file("other"));
    const Window box = wait_question(d);
    ASSERT_NE(box, 0u) << "no question before overwriting";
    answer(d, box, c.key);
    wait_until([&] { return question_box(d) == 0; });
    EXPECT_EQ(question_box(d), 0u);
    // The file selection goes once the answer has been acted on.
    EXPECT_TRUE(ed.wait_gone("Save As"));
    if (!c.replaced) {
      EXPECT_EQ(testkit::read_file(file("other.smt")), other_bytes);
      EXPECT_EQ(inode_of(file("other.smt")), other_inode);
      EXPECT_EQ(ed.title(), "SmartObject - " + file("pages.smt"));
    } else {
      ASSERT_TRUE(ed.wait_title("SmartObject - " + file("other.smt"))) << ed.title();
      std::string error;
      EXPECT_EQ(names_of(read_pages(testkit::read_file(file("other.smt")), error)),
                (std::vector<std::string>{"Intro", "Second"}))
          << error;
      EXPECT_NE(inode_of(file("other.smt")), other_inode);
    }
  }
  // The file the editor came from is untouched.
  std::string error;
  EXPECT_EQ(names_of(read_pages(testkit::read_file(file("pages.smt")), error)), (std::vector<std::string>{"Intro", "Second"}));
}

// Leaving with unsaved changes and answering Yes, when the file cannot be
// written (its directory is gone), keeps the editor running with the pages
// instead of ending and losing them; a later Save writes them.
TEST_F(SaveEnd, AFailedSaveOnExitKeepsTheEditorAndItsPages) {
  const std::string sub = file("sub"), path = file("sub/pages.smt");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  testkit::write_file(path, pw::page_file({{"Intro", {background()}}}));
  Editor ed(dir.path());
  ed.start({path});
  ASSERT_TRUE(ed.wait_title("SmartObject - " + path)) << ed.title();
  // A change: Page > New Page "Third".
  ASSERT_TRUE(ed.choose({kPageMenu, kNewPage}));
  ASSERT_TRUE(ed.wait_shows("New Page"));
  retype(kPageNameField, "Third");
  ASSERT_TRUE(ed.wait_gone("New Page"));
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(rmdir(sub.c_str()), 0);

  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_EXIT)}));
  const Window box = wait_question(ed.display());
  ASSERT_NE(box, 0u);
  answer(ed.display(), box, "Return");   // Yes: save first
  ASSERT_TRUE(ed.wait_shows("Error")) << "no message that the file cannot be written";
  click(kMessageOk);
  ASSERT_TRUE(ed.wait_gone("Error"));
  EXPECT_EQ(ed.wait_exit(1500), -1) << "the editor ended although its pages were not saved";

  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVE)}));
  EXPECT_TRUE(wait_until([&] { return testkit::file_exists(path); })) << "not saved";
  std::string error;
  EXPECT_EQ(names_of(read_pages(testkit::read_file(path), error)), (std::vector<std::string>{"Intro", "Third"})) << error;
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_EXIT)}));
  EXPECT_EQ(ed.wait_exit(30000), 0);
}

// Saving a file opened through a symbolic link replaces the file the link
// points at and keeps the link.
TEST_F(SaveEnd, SavingThroughALinkKeepsTheLink) {
  ASSERT_EQ(mkdir(file("real").c_str(), 0755), 0);
  testkit::write_file(file("real/pages.smt"), pw::page_file({{"Intro", {background()}}}));
  ASSERT_EQ(symlink("real/pages.smt", file("pages.smt").c_str()), 0);
  Editor ed(dir.path());
  ed.start({file("pages.smt")});
  ASSERT_TRUE(ed.wait_title("SmartObject - " + file("pages.smt"))) << ed.title();
  ASSERT_TRUE(ed.choose({kPageMenu, kNewPage}));
  ASSERT_TRUE(ed.wait_shows("New Page"));
  retype(kPageNameField, "Third");
  ASSERT_TRUE(ed.wait_gone("New Page"));
  const ino_t before = inode_of(file("real/pages.smt"));
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVE)}));
  EXPECT_TRUE(wait_until([&] { return inode_of(file("real/pages.smt")) != before; })) << "not saved";

  struct stat st {};
  ASSERT_EQ(lstat(file("pages.smt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  std::string error;
  EXPECT_EQ(names_of(read_pages(testkit::read_file(file("real/pages.smt")), error)),
            (std::vector<std::string>{"Intro", "Third"}))
      << error;
  EXPECT_EQ(entries_with(dir.path(), "SMO"), std::vector<std::string>{});
  EXPECT_EQ(entries_with(file("real"), "SMO"), std::vector<std::string>{});
}

// Save As keeps a name that has an extension as it is, and Save takes the
// file from the title after its first "- ", even when the path holds one.
TEST_F(SaveEnd, SaveTakesTheFileFromTheTitle) {
  const std::string sub = file("my- pages"), path = sub + "/book.v2";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  testkit::write_file(file("pages.smt"), pw::page_file({{"Intro", {background()}}}));
  Editor ed(dir.path());
  ed.start({file("pages.smt")});
  ASSERT_TRUE(ed.wait_title("SmartObject - " + file("pages.smt"))) << ed.title();
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVEAS)}));
  ASSERT_TRUE(ed.wait_shows("Save As")) << "no file selection dialog";
  retype(kFileSelection, path);
  ASSERT_TRUE(ed.wait_title("SmartObject - " + path)) << ed.title();
  const ino_t first = inode_of(path);
  ASSERT_NE(first, 0u);

  ASSERT_TRUE(ed.choose({kPageMenu, kNewPage}));
  ASSERT_TRUE(ed.wait_shows("New Page"));
  retype(kPageNameField, "Third");
  ASSERT_TRUE(ed.wait_gone("New Page"));
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVE)}));
  EXPECT_TRUE(wait_until([&] { return inode_of(path) != first; })) << "not saved";
  std::string error;
  EXPECT_EQ(names_of(read_pages(testkit::read_file(path), error)), (std::vector<std::string>{"Intro", "Third"})) << error;
  EXPECT_EQ(entries_with(sub, "book"), std::vector<std::string>{"book.v2"});
  EXPECT_EQ(names_of(read_pages(testkit::read_file(file("pages.smt")), error)), std::vector<std::string>{"Intro"});
}

// The page shown is the size pages are read and saved at, the default one
// or the preferences': an object pushed against the page's bottom-right
// corner is saved inside the virtual space and comes back where it was left.
TEST_F(SaveEnd, AnObjectAtThePagesFarCornerKeepsItsPlace) {
  const struct {
    const char *prefs;
    int w, h;
  } cases[] = {{"", kEditW, kEditH}, {"DISPLAYWIDTH: 800\nDISPLAYHEIGHT: 600\n", 800, 600}};
  const Rect btn{100, 100, 120, 40};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.w);
    testkit::TempDir home;
    if (*c.prefs) testkit::write_file(home.file("SmartObject.info"), c.prefs);
    const std::string path = home.file("pages.smt");
    testkit::write_file(path, pw::page_file({{"Intro", {background(), object("Button", 3, "btn", btn, c.w, c.h)}}}));
    Rect left;
    {
      Editor ed(home.path());
      ed.start({path});
      ASSERT_TRUE(ed.wait_title("SmartObject - " + path)) << ed.title();
      Display *d = ed.display();
      const std::vector<Window> w = wait_windows(d, {btn});
      ASSERT_EQ(w.size(), 1u);
      const Window page = parent_of(d, w[0]);
      EXPECT_EQ(geometry(d, page).w, c.w);
      EXPECT_EQ(geometry(d, page).h, c.h);
      // Its middle, away from the handles.
      const Point grip = screen_point(d, page, btn.x + btn.w / 2, btn.y + btn.h / 2);
      ASSERT_TRUE(select_object(d, w[0], grip)) << "the button was not selected";
      drag(grip, 1500, 1200);   // far beyond the page's corner
      // It follows the pointer until the page's corner stops it, and stays
      // there for the rest of the drag.
      wait_until([&] {
        const Rect now = geometry(d, w[0]);
        return now.x + now.w > c.w - 20 && now.y + now.h > c.h - 20;
      });
      left = geometry(d, w[0]);
      EXPECT_EQ(left.w, btn.w);
      EXPECT_EQ(left.h, btn.h);
      EXPECT_GT(left.x + left.w, c.w - 20) << left;
      EXPECT_GT(left.y + left.h, c.h - 20) << left;
      const ino_t before = inode_of(path);
      ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVE)}));
      EXPECT_TRUE(wait_until([&] { return inode_of(path) != before; })) << "not saved";
    }
    std::string error;
    const auto pages = read_pages(testkit::read_file(path), error);
    ASSERT_EQ(pages.size(), 1u) << error;
    ASSERT_EQ(pages[0].objects.size(), 2u);
    const pagereader::Object &o = pages[0].objects[1];
    EXPECT_LE(o.x + o.width, kVirtual);
    EXPECT_LE(o.y + o.height, kVirtual);
    EXPECT_EQ((Rect{o.x, o.y, o.width, o.height}), to_virtual(left, c.w, c.h));
    Editor ed(home.path());
    ed.start({path});
    ASSERT_TRUE(ed.wait_title("SmartObject - " + path)) << ed.title();
    EXPECT_EQ(wait_windows(ed.display(), {left}).size(), 1u) << left;
  }
}

}  // namespace
