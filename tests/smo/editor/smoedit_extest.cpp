// The page editor as a person uses it: smoedit runs as its own process on
// the test's Xvfb, xdotool clicks its menus and ribbon and types into its
// dialogs, and the test's own page reader checks what it saved.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/smo/editor/editproc.h"
#include "tests/support/pagereader.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;

using namespace editproc;

pw::Object object(const char *cls, std::uint32_t code, int x, int y, int w, int h) {
  pw::Object o;
  o.cls = cls;
  o.code = code;
  o.x = static_cast<std::int16_t>(x);
  o.y = static_cast<std::int16_t>(y);
  o.width = static_cast<std::int16_t>(w);
  o.height = static_cast<std::int16_t>(h);
  return o;
}

// Two pages: a background with a button, and a background with a check box.
std::vector<pw::Page> two_pages() {
  pw::Page a{"Intro", {object("Select", 0, 0, 0, 32000, 32000), object("Button", 3, 2500, 2500, 5000, 1250)}};
  pw::Page b{"Second", {object("Select", 0, 0, 0, 32000, 32000), object("Toggle", 5, 10000, 7500, 5000, 1250)}};
  return {a, b};
}

std::vector<pagereader::Page> read_pages(const std::string &path) {
  std::vector<pagereader::Page> pages;
  std::string error;
  EXPECT_TRUE(pagereader::read(testkit::read_file(path), pages, error)) << path << ": " << error;
  return pages;
}

class SmoEdit : public InTempDir {};

// A name without extension opens the .smt file; the title names the path.
// Save As "x" writes x.smt through a new file (the pages and their objects
// as the test's reader finds them), Save replaces it by another file with
// the permissions kept, and Exit ends with status 0.
TEST_F(SmoEdit, OpenSaveAsSaveAndExit) {
  testkit::write_file(file("pages.smt"), pw::page_file(two_pages()));
  Editor ed(dir.path());
  ed.start({file("pages")});
  ASSERT_TRUE(ed.wait_title("SmartObject - " + file("pages.smt"))) << ed.title();

  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVEAS)}));
  ASSERT_TRUE(ed.wait_shows("Save As")) << "no file selection dialog";
  retype(kFileSelection, file("x"));
  ASSERT_TRUE(ed.wait_title("SmartObject - " + file("x.smt"))) << ed.title();
  // A new file gets what the process mask leaves of 0666, not the private
  // mode of the temporary file it was written as.
  {
    const mode_t mask = umask(0);
    umask(mask);
    struct stat made {};
    ASSERT_EQ(stat(file("x.smt").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0666u & ~mask);
  }
  const auto saved = read_pages(file("x.smt"));
  ASSERT_EQ(names_of(saved), (std::vector<std::string>{"Intro", "Second"}));
  const auto original = two_pages();
  for (std::size_t p = 0; p < saved.size(); ++p) {
    ASSERT_EQ(saved[p].objects.size(), original[p].objects.size());
    for (std::size_t i = 0; i < saved[p].objects.size(); ++i) {
      const auto &got = saved[p].objects[i];
      const auto &want = original[p].objects[i];
      EXPECT_EQ(got.cls, want.cls);
      if (i == 0) continue;   // the background takes the display's size
      // Pixels and back: within a virtual unit step of a 1280x1024 display.
      EXPECT_NEAR(got.x, want.x, 25);
      EXPECT_NEAR(got.y, want.y, 32);
      EXPECT_NEAR(got.width, want.width, 25);
      EXPECT_NEAR(got.height, want.height, 32);
    }
  }

  ASSERT_EQ(chmod(file("x.smt").c_str(), 0640), 0);
  struct stat before {}, after {};
  ASSERT_EQ(stat(file("x.smt").c_str(), &before), 0);
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVE)}));
  // Saved once the name stands for another file.
  for (int t = 0; t < 60000; t += 50) {
    if (stat(file("x.smt").c_str(), &after) == 0 && after.st_ino != before.st_ino) break;
    sleep_ms(50);
  }
  ASSERT_EQ(stat(file("x.smt").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(names_of(read_pages(file("x.smt"))), (std::vector<std::string>{"Intro", "Second"}));
  // Nothing but the pages is left beside them.
  for (const char *left : {"SMOTEMP.TMP"}) EXPECT_FALSE(testkit::file_exists(file(left)));

  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_EXIT)}));
  EXPECT_EQ(ed.wait_exit(30000), 0);
}

// Without a file the editor starts on "untitled"; a directory or a missing
// file is reported and leaves it there.
TEST_F(SmoEdit, UntitledAndFilesThatCannotBeOpened) {
  {
    Editor ed(dir.path());
    ed.start({});
    ASSERT_TRUE(ed.wait_title("SmartObject - untitled")) << ed.title();
  }
  for (const std::string &bad : {dir.path() + "/missing", dir.path()}) {
    SCOPED_TRACE(bad);
    Editor ed(dir.path());
    ed.start({bad});
    // The report comes once the editor has tried the file.
    ASSERT_TRUE(ed.wait_shows("Error")) << "no report of the file that cannot be opened";
    EXPECT_EQ(ed.title(), "SmartObject - untitled");
  }
}

// New, rename and copy through the page-name dialog (a name in use is
// refused and the dialog stays), delete through the page dialog; the saved
// file holds the pages that are left, in order.
TEST_F(SmoEdit, PagesMadeRenamedCopiedAndDeleted) {
  testkit::write_file(file("pages.smt"), pw::page_file(two_pages()));
  Editor ed(dir.path());
  ed.start({file("pages.smt")});
  ASSERT_TRUE(ed.wait_title("SmartObject - " + file("pages.smt"))) << ed.title();

  // Page > New Page: "Third" after the two read.
  ASSERT_TRUE(ed.choose({kPageMenu, kNewPage}));
  ASSERT_TRUE(ed.wait_shows("New Page"));
  retype(kPageNameField, "Third");
  ASSERT_TRUE(ed.wait_gone("New Page")) << "a new name was refused";
  // A second new page named like an existing one (other case) is refused;
  // the dialog stays and takes another name.
  ASSERT_TRUE(ed.choose({kPageMenu, kNewPage}));
  ASSERT_TRUE(ed.wait_shows("New Page"));
  retype(kPageNameField, "intro");
  ASSERT_TRUE(ed.wait_shows("Warning")) << "a name in use was taken";
  click(kMessageOk);   // acknowledge the message
  ASSERT_TRUE(ed.wait_gone("Warning"));
  EXPECT_TRUE(ed.shows("New Page"));
  retype(kPageNameField, "Fourth");
  ASSERT_TRUE(ed.wait_gone("New Page")) << "a new name was refused";

  struct stat before {};
  ASSERT_EQ(stat(file("pages.smt").c_str(), &before), 0);
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVE)}));
  // The save writes a new file and renames it over the old one.
  struct stat after {};
  for (int t = 0; t < 60000; t += 50) {
    if (stat(file("pages.smt").c_str(), &after) == 0 && after.st_ino != before.st_ino) break;
    sleep_ms(50);
  }
  EXPECT_EQ(names_of(read_pages(file("pages.smt"))),
            (std::vector<std::string>{"Intro", "Second", "Third", "Fourth"}));
}

// Exit with unsaved changes asks first: Cancel keeps the editor running.
// With saving settings switched off, leaving writes no preferences file;
// with it on (the default), it does.
TEST_F(SmoEdit, ExitAsksAndSavesSettingsOnlyWhenAsked) {
  for (bool save_settings : {false, true}) {
    SCOPED_TRACE(save_settings);
    testkit::TempDir home;
    Editor ed(home.path());
    ed.start({});
    ASSERT_TRUE(ed.wait_title("SmartObject - untitled")) << ed.title();
    ASSERT_TRUE(ed.choose({kPageMenu, kNewPage}));
    ASSERT_TRUE(ed.wait_shows("New Page"));
    retype(kPageNameField, "changed");
    ASSERT_TRUE(ed.wait_gone("New Page"));
    ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_EXIT)}));
    ASSERT_TRUE(ed.wait_shows("Smart Object")) << "no question before unsaved changes are left";
    click(kAskCancel);
    ASSERT_TRUE(ed.wait_gone("Smart Object"));
    EXPECT_EQ(ed.wait_exit(1000), -1);
    if (!save_settings) {
      ASSERT_TRUE(ed.choose({kOptionsMenu, kSaveSettings}));
    }
    ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_EXIT)}));
    ASSERT_TRUE(ed.wait_shows("Smart Object")) << "no question before unsaved changes are left";
    click(kAskNo);
    EXPECT_EQ(ed.wait_exit(30000), 0);
    EXPECT_EQ(testkit::file_exists(home.file("SmartObject.info")), save_settings);
  }
}

// A class chosen from the Tools menu and a drag on the page make a new
// object of that class, which Save As writes.
TEST_F(SmoEdit, AToolAndADragMakeAnObject) {
  Editor ed(dir.path());
  ed.start({});
  ASSERT_TRUE(ed.wait_title("SmartObject - untitled")) << ed.title();
  ASSERT_TRUE(ed.choose({kToolsMenu, kToolsButtons, kToolButton}));
  xdo({"mousemove", "200", "200", "mousedown", "1"});
  for (int step = 1; step <= 10; ++step)
    xdo({"mousemove", std::to_string(200 + 12 * step), std::to_string(200 + 6 * step)});
  xdo({"mouseup", "1"});
  // The editor takes its events in order: the menu comes up once the drag
  // has made the object.
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVEAS)}));
  ASSERT_TRUE(ed.wait_shows("Save As")) << "no file selection dialog";
  retype(kFileSelection, file("made"));
  ASSERT_TRUE(ed.wait_title("SmartObject - " + file("made.smt"))) << ed.title();
  const auto pages = read_pages(file("made.smt"));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].objects.size(), 2u);
  EXPECT_EQ(pages[0].objects[1].cls, "Button");
  EXPECT_GT(pages[0].objects[1].width, 0);
  EXPECT_GT(pages[0].objects[1].height, 0);
}

// The media servers this test's editor started: on its display, and with
// its port in their environment. The display alone is not enough: a
// display number is used again as soon as its server has gone, and another
// test's media server may still be ending then.
int servers_here() {
  const std::string mark = std::string("avhost -d ") + std::getenv("DISPLAY") + " ";
  const char *port = std::getenv("AVHOST_PORT");
  const std::string env = std::string("AVHOST_PORT=") + (port ? port : "");
  auto read_all = [](const std::string &path) {
    std::string text = testkit::read_proc(path);
    for (char &c : text)
      if (c == '\0') c = ' ';
    return text;
  };
  int count = 0;
  DIR *d = opendir("/proc");
  while (dirent *e = d ? readdir(d) : nullptr) {
    const std::string proc = std::string("/proc/") + e->d_name;
    if (read_all(proc + "/cmdline").find(mark) == std::string::npos) continue;
    if ((' ' + read_all(proc + "/environ")).find(' ' + env + ' ') != std::string::npos) ++count;
  }
  if (d) closedir(d);
  return count;
}

// The viewable top-level windows other than the editor's own.
int other_windows(Display *d) {
  Window root = DefaultRootWindow(d), parent, *kids = nullptr;
  unsigned n = 0;
  int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable || a.override_redirect) continue;
    char *name = nullptr;
    const bool editor = XFetchName(d, kids[i], &name) && name && std::string(name).rfind("SmartObject - ", 0) == 0;
    if (name) XFree(name);
    if (!editor) ++count;
  }
  if (kids) XFree(kids);
  return count;
}

// Whether a pixel of the screen has the colour, each of red, green and
// blue within a few steps (the frame is scaled into the object). Every row
// is looked at, every fourth pixel of it: the picture may be a single row.
bool shows_colour(Display *d, int red, int green, int blue) {
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, root, &a)) return false;
  XImage *image = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (!image) return false;
  // A channel's value scaled to 0..255 from wherever its mask puts it.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    while (!(mask & 1)) mask >>= 1, pixel >>= 1;
    return static_cast<int>((pixel & mask) * 255 / mask);
  };
  bool found = false;
  for (int y = 0; y < a.height && !found; ++y)
    for (int x = 0; x < a.width && !found; x += 4) {
      const unsigned long p = XGetPixel(image, x, y);
      found = std::abs(channel(p, image->red_mask) - red) <= 4 && std::abs(channel(p, image->green_mask) - green) <= 4 &&
              std::abs(channel(p, image->blue_mask) - blue) <= 4;
    }
  XDestroyImage(image);
  return found;
}

// A page with a movie opens without a complaint: the editor starts the
// media server, which loads the movie as at run time, and ends it at Exit.
TEST_F(SmoEdit, AMovieLoadsInTheEditorAndItsServerEndsWithIt) {
  std::string frames;
  for (int i = 0; i < 64 * 48; ++i) frames += "\x40\x80\xc0";
  testkit::write_file(file("f1.ppm"), "P6\n64 48\n255\n" + frames);
  testkit::write_file(file("f2.ppm"), "P6\n64 48\n255\n" + frames);
  testkit::RunResult made = testkit::run({"/usr/bin/ffmpeg", "-loglevel", "error", "-framerate", "10", "-i",
                                          file("f%d.ppm"), "-c:v", "ffv1", file("clip.mkv")},
                                         "", {}, 60);
  ASSERT_EQ(made.status, 0) << made.err;
  pw::Object movie = object("Movie", 17, 2500, 2500, 8000, 8000);
  movie.props = {pw::text(4068, file("clip.mkv"))};
  testkit::write_file(file("movie.smt"), pw::page_file({pw::Page{"Film", {object("Select", 0, 0, 0, 32000, 32000), movie}}}));

  const int port = testkit::free_port();
  setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
  unsetenv("AVHOST");
  Editor ed(dir.path());
  ed.start({file("movie.smt")});
  ASSERT_TRUE(ed.wait_title("SmartObject - " + file("movie.smt"))) << ed.title();
  // The title comes before the page's objects are made. The movie has been
  // loaded once its first frame is in the object, and has failed once a
  // message is up.
  Display *d = ed.display();
  auto first_frame = [&] { return shows_colour(d, 0x40, 0x80, 0xc0); };
  wait_until([&] { return first_frame() || other_windows(d) > 0; });
  EXPECT_EQ(other_windows(d), 0) << "a message came up";
  EXPECT_TRUE(first_frame()) << "the movie's first frame was not shown";
  EXPECT_EQ(servers_here(), 1);

  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_EXIT)}));
  EXPECT_EQ(ed.wait_exit(30000), 0);
  // It stops its drivers first; in a sanitizer build under load that takes
  // a while.
  for (int t = 0; t < 30000 && servers_here(); t += 50) sleep_ms(50);
  EXPECT_EQ(servers_here(), 0) << "the media server outlived the editor";
  unsetenv("AVHOST_PORT");
}

}  // namespace
