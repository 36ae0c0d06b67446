// The pvview program's load and save dialog driven as a person would, with
// xdotool from a second process: walking directories, Tab completion, "~",
// Load All, saving over a file through the real question, saves through a
// command, printing, and a save that runs out of file size.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/lib/Pv/pvsavetest.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/lib/Pv/pvviewkit.h"

namespace {

using pvviewkit::waitFor;
using pvviewkit::xdo;
using pvtest::Picture;
using pvtest::Rgb;
using testkit::TempDir;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Names in a directory that start with `prefix`.
std::vector<std::string> namesIn(const std::string &dir, const std::string &prefix) {
  std::vector<std::string> v;
  DIR *d = opendir(dir.c_str());
  if (!d) return v;
  while (const dirent *e = readdir(d))
    if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) v.push_back(e->d_name);
  closedir(d);
  return v;
}

// The temporaries of stored files' saves that are in the directory.
std::vector<std::string> saveTemporaries(const std::string &dir) {
  std::vector<std::string> v;
  DIR *d = opendir(dir.c_str());
  if (!d) return v;
  while (const dirent *e = readdir(d))
    if (strstr(e->d_name, ".cvsave.")) v.push_back(e->d_name);
  closedir(d);
  return v;
}

ino_t inode(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ViewSave : public testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    mkdir(tmp.c_str(), 0700);
    b = pvtest::colourPicture(120, 80, 40, 3);
    testkit::write_file(dir.file("b.ppm"), b.ppm());
    testkit::write_file(dir.file("b.gif"), pvtest::tool({"ppmtogif", dir.file("b.ppm")}));
    unlink(dir.file("b.ppm").c_str());
    // The dialog's buttons lie where the viewer's font puts them.
    XFontStruct *fi = XLoadQueryFont(display, "-*-helvetica-medium-r-normal-*-12-*-*-*-*-*-*-*");
    if (!fi) fi = XLoadQueryFont(display, "fixed");
    ASSERT_NE(fi, nullptr);
    listH = (fi->ascent + fi->descent + 3) * 15;
    XFreeFont(display, fi);
  }
  void TearDown() override {
    pvviewkit::stop(pid);
    XCloseDisplay(display);
  }

  void start(const std::vector<std::string> &files, long fsizeLimit = 0) {
    pid = pvviewkit::spawnViewer(files, dir.path(), logs.file("stderr.txt"), 2, [&] {
      setenv("HOME", dir.path().c_str(), 1);
      setenv("TMPDIR", tmp.c_str(), 1);
      if (fsizeLimit) {
        // A write past the limit fails instead of ending the program.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {static_cast<rlim_t>(fsizeLimit), static_cast<rlim_t>(fsizeLimit)};
        setrlimit(RLIMIT_FSIZE, &rl);
      }
    });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] { return (mainW = findWindow("PVview")) != 0; })) << "no picture window";
    ASSERT_TRUE(waitFor([&] { return findWindow("PVcontrols") != 0; }));
  }

  Window findWindow(const char *cls, const char *title = nullptr) { return pvviewkit::window(display, cls, title); }
  std::string title() { return pvviewkit::title(display, mainW); }
  void pointTo(Window w, int x, int y) {
    pvviewkit::movePointer(display, w, x, y);
    pause(60);
  }
  void key(Window w, const std::string &k) {
    pointTo(w, 5, 5);
    xdo({"key", k});
  }
  // Opens the dialog (Control+L or Control+S) and waits for it.
  Window openDialog(const char *keys, const char *wantTitle) {
    key(mainW, keys);
    Window d = 0;
    waitFor([&] { return (d = findWindow("PVdir", wantTitle)) != 0; });
    return d;
  }
  // Types into the dialog's name field, then the keys.
  void typeIn(Window d, const std::string &text, const std::string &keys = "") {
    pointTo(d, 5, 5);
    if (!text.empty()) xdo({"type", "--delay", "30", text});
    if (!keys.empty()) {
      std::vector<std::string> args{"key", "--delay", "80"};
      for (size_t at = 0; at < keys.size();) {
        const size_t sp = keys.find(' ', at);
        args.push_back(keys.substr(at, sp == std::string::npos ? std::string::npos : sp - at));
        at = sp == std::string::npos ? keys.size() : sp + 1;
      }
      xdo(args);
    }
    pause(150);
  }
  // The centre of button i of the dialog's column (n buttons).
  std::pair<int, int> buttonAt(int i, int n) {
    const int top = 32, x = 10 + 237 + (350 - 247 - 80) / 2;
    int y;
    if ((listH - 24 * n) / (n - 1) > 16) y = top + (listH - (n * 24 + (n - 1) * 16)) / 2 + i * 40;
    else y = top + i * (listH - 24) / (n - 1);
    return {x + 40, y + 12};
  }
  void click(Window w, int x, int y) {
    pointTo(w, x, y);
    xdo({"click", "1"});
  }
  Window popup() {
    Window w = 0;
    waitFor([&] { return (w = findWindow("PVpopup")) != 0; });
    return w;
  }
  void answerPopup(const std::string &k) {
    Window p = popup();
    ASSERT_NE(p, 0u) << "no question shown";
    pause(150);
    key(p, k);
    ASSERT_TRUE(waitFor([&] { return findWindow("PVpopup") == 0; }));
  }
  std::string stderrText() { return testkit::read_file(logs.file("stderr.txt")); }
  Picture readGif(const std::string &path) {
    const savetest::Pnm p = savetest::parsePnm(pvtest::tool({"giftopnm", path}));
    Picture out;
    out.w = p.w;
    out.h = p.h;
    for (const Rgb &c : p.px)
      out.rgb.insert(out.rgb.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                     static_cast<unsigned char>(c.b)});
    return out;
  }

  Display *display = nullptr;
  TempDir dir, logs;
  std::string tmp = dir.file("tmp");
  Picture b;
  pid_t pid = -1;
  Window mainW = 0;
  int listH = 0;
};

TEST_F(ViewSave, LoadDialogWalksCompletesAndLoadsAll) {
  for (const char *n : {"c.gif", "pic1.gif", "pic2.gif", "picture.gif"})
    testkit::write_file(dir.file(n), testkit::read_file(dir.file("b.gif")));
  mkdir(dir.file("sub").c_str(), 0755);
  mkdir(dir.file(".pvpics").c_str(), 0755);
  testkit::write_file(dir.file("sub/s.gif"), testkit::read_file(dir.file("b.gif")));
  mkdir(dir.file("many").c_str(), 0755);
  for (int i = 0; i < 4100; i++) testkit::write_file(dir.file("many/m" + std::to_string(i)), "");
  start({"b.gif"});
  ASSERT_EQ(title(), "b.gif");

  // Tab completes a single match; Return loads it.
  Window d = openDialog("ctrl+l", "pv load");
  ASSERT_NE(d, 0u);
  typeIn(d, "pictu", "Tab Return");
  ASSERT_TRUE(waitFor([&] { return title() == "picture.gif"; })) << title();

  // A directory name and Return enter it; then a file there.
  d = openDialog("ctrl+l", "pv load");
  ASSERT_NE(d, 0u);
  typeIn(d, "", "ctrl+u");  // the field keeps the last name
  typeIn(d, "sub", "Return");
  typeIn(d, "s", "Tab Return");
  ASSERT_TRUE(waitFor([&] { return title() == "s.gif"; })) << title();

  // The dialog opens where it was left; "~" leads home; an ambiguous Tab
  // extends as far as it can ("pic" stays) and loads nothing.
  d = openDialog("ctrl+l", "pv load");
  ASSERT_NE(d, 0u);
  typeIn(d, "", "ctrl+u");
  typeIn(d, "~", "Return");
  typeIn(d, "pi", "Tab Tab Return");
  pause(300);
  EXPECT_EQ(title(), "s.gif");
  typeIn(d, "", "BackSpace BackSpace BackSpace");
  typeIn(d, "c.gif", "Return");
  ASSERT_TRUE(waitFor([&] { return title() == "c.gif"; })) << title();

  // A directory of more than 4096 entries says so once.
  d = openDialog("ctrl+l", "pv load");
  ASSERT_NE(d, 0u);
  typeIn(d, "", "ctrl+u");
  typeIn(d, "many", "Return");
  ASSERT_TRUE(waitFor([&] { return stderrText().find("too many") != std::string::npos; }));
  const std::string line = "pvview: too many directory entries.  Only using first 4096.\n";
  const std::string err = stderrText();
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(line), err.rfind(line)) << "said once";
  typeIn(d, "..", "Return");

  // Load All adds the files not yet listed, in listing order; the viewer
  // then steps through them.
  auto [bx, by] = buttonAt(3, 4);
  click(d, bx, by);
  ASSERT_TRUE(waitFor([&] { return findWindow("PVdir") == 0; })) << "Load All closes the dialog";
  for (const char *next : {"pic1.gif", "pic2.gif"}) {
    key(mainW, "space");
    ASSERT_TRUE(waitFor([&] { return title() == next; })) << title() << " instead of " << next;
  }
  key(mainW, "space");  // the last one: the bell
  pause(300);
  EXPECT_EQ(title(), "pic2.gif");
}

TEST_F(ViewSave, SaveOverwriteAndCommands) {
  start({"b.gif"});
  Window d = openDialog("ctrl+s", "pv save");
  ASSERT_NE(d, 0u);
  typeIn(d, "out.gif", "Return");
  ASSERT_TRUE(waitFor([&] { return testkit::file_exists(dir.file("out.gif")) && findWindow("PVdir") == 0; }));
  Picture got = readGif(dir.file("out.gif"));
  EXPECT_EQ(got.w, b.w);
  EXPECT_TRUE(got.rgb == b.rgb) << "the saved GIF is the shown picture";

  // Saving over it asks; Cancel writes nothing and keeps the dialog.
  testkit::write_file(dir.file("out.gif"), "old bytes");
  const ino_t before = inode(dir.file("out.gif"));
  d = openDialog("ctrl+s", "pv save");
  ASSERT_NE(d, 0u);
  typeIn(d, "", "Return");
  answerPopup("Escape");
  EXPECT_EQ(testkit::read_file(dir.file("out.gif")), "old bytes");
  ASSERT_NE(findWindow("PVdir"), 0u);
  // Ok replaces it whole.
  typeIn(d, "", "Return");
  answerPopup("Return");
  ASSERT_TRUE(waitFor([&] { return findWindow("PVdir") == 0; }));
  EXPECT_NE(inode(dir.file("out.gif")), before);
  EXPECT_TRUE(readGif(dir.file("out.gif")).rgb == b.rgb);

  // Through a command: quotes, blanks and ";" reach the shell as typed.
  d = openDialog("ctrl+s", "pv save");
  ASSERT_NE(d, 0u);
  typeIn(d, "", "ctrl+u");
  typeIn(d, "| cat > 'my out;1.gif'; true", "Return");
  ASSERT_TRUE(waitFor([&] { return findWindow("PVdir") == 0; }));
  ASSERT_TRUE(testkit::file_exists(dir.file("my out;1.gif")));
  EXPECT_TRUE(readGif(dir.file("my out;1.gif")).rgb == b.rgb);
  EXPECT_TRUE(namesIn(tmp, "").size() == 2) << "no temporary file stays";  // "." and ".."

  // A command that fails says so; nothing stays behind either.
  d = openDialog("ctrl+s", "pv save");
  ASSERT_NE(d, 0u);
  typeIn(d, "", "ctrl+u");
  typeIn(d, "| false", "Return");
  answerPopup("Return");
  ASSERT_NE(findWindow("PVdir"), 0u) << "a failed save keeps the dialog";
  EXPECT_EQ(namesIn(tmp, "pv").size(), 0u);
  EXPECT_EQ(saveTemporaries(dir.path()).size(), 0u);
}

TEST_F(ViewSave, PrintSendsPostScriptToTheCommand) {
  start({"b.gif"});
  key(mainW, "ctrl+p");
  Window p = popup();
  ASSERT_NE(p, 0u);
  pause(200);
  pointTo(p, 5, 5);
  xdo({"key", "ctrl+u"});
  xdo({"type", "--delay", "30", "cat > printed.ps"});
  // " B/W", the third of four buttons along the bottom.
  click(p, 400 - 2 * 90 + 40, 170 - 10 - 12);
  Window ps = 0;
  ASSERT_TRUE(waitFor([&] { return (ps = findWindow("PVps")) != 0; })) << "the PostScript dialog";
  pause(200);
  key(ps, "Return");
  ASSERT_TRUE(waitFor([&] { return testkit::file_exists(dir.file("printed.ps")) && findWindow("PVps") == 0; }));
  const std::string text = testkit::read_file(dir.file("printed.ps"));
  EXPECT_EQ(text.rfind("%!PS-Adobe-", 0), 0u);
  // Black and white: ghostscript sees only black and white.
  const savetest::Pnm page = savetest::parsePnm(
      pvtest::tool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72", "-sDEVICE=ppmraw",
                    "-sOutputFile=-", dir.file("printed.ps")}));
  ASSERT_TRUE(page.ok);
  EXPECT_EQ(page.w, b.w);
  EXPECT_EQ(page.h, b.h);
  int other = 0;
  for (const Rgb &c : page.px) other += !(c == Rgb{0, 0, 0}) && !(c == Rgb{255, 255, 255});
  EXPECT_EQ(other, 0);
  EXPECT_EQ(namesIn(tmp, "pv").size(), 0u);
}

TEST_F(ViewSave, AWriteThatFailsKeepsTheOldFile) {
  // 120 x 80 of noise is more GIF than 2,000 bytes.
  Picture big = pvtest::colourPicture(300, 200, 256, 9);
  testkit::write_file(dir.file("big.ppm"), big.ppm());
  testkit::write_file(dir.file("big.gif"), pvtest::tool({"ppmtogif", dir.file("big.ppm")}));
  unlink(dir.file("big.ppm").c_str());
  testkit::write_file(dir.file("keep.gif"), "the old file");
  start({"big.gif"}, 2000);
  Window d = openDialog("ctrl+s", "pv save");
  ASSERT_NE(d, 0u);
  typeIn(d, "keep.gif", "Return");
  // Yes, replace it; then the same window says it could not be written.
  Window q = popup();
  ASSERT_NE(q, 0u);
  pause(150);
  key(q, "Return");
  pause(1000);
  answerPopup("Return");
  EXPECT_EQ(testkit::read_file(dir.file("keep.gif")), "the old file");
  EXPECT_EQ(saveTemporaries(dir.path()).size(), 0u);
}

}  // namespace
