// The interface files that @_UID_PATH leads to (run_cv.uid, smo.uid,
// smoedit.uid and the language directory's labelDefs.uid, messages.uid and
// TriToStr) as something else than a regular file: a FIFO that no program
// writes, a directory, a link to nothing. runshow and smoedit must say so
// at once and never wait: each file is reported, a file of the program's
// own hierarchies ends it with status 1, and the message hierarchy's files
// are reported while start-up goes on without them. A program that neither
// ends nor shows its window within the guard is "hung".
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/qdwriter.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using testkit::TempDir;

namespace {

// A copy of the built interface files with a path file leading to it; the
// run time's own system files are the built tree's.
struct Tree {
  TempDir dir;
  std::string pth;
  Tree() {
    const std::string rt = testkit::env("RUNSHOW_RUNTIME_DIR");
    fs::copy(rt + "/uid", dir.file("uid"), fs::copy_options::recursive);
    pth = dir.file("p.pth");
    testkit::write_file(pth, "@_CV_SYSTEM_PATH\n" + rt + "/system\n@_UID_PATH\n" + dir.file("uid") + "\n");
    // One icon and the end: a run that ends by itself.
    testkit::write_file(dir.file("a.qd"), qdw::write(qdw::parse("icon type=6 name=\"first\" next=none\n")));
  }
  std::string uid(const std::string &name) const { return dir.file("uid/" + name); }
};

enum Kind { FIFO, DIRECTORY, DANGLING };
const char *kind_name(Kind k) { return k == FIFO ? "FIFO" : k == DIRECTORY ? "directory" : "dangling link"; }

// Puts `kind` where `path` is (removing the file there, if any).
void spoil(const Tree &t, const std::string &path, Kind kind) {
  std::error_code ec;
  fs::remove(path, ec);
  switch (kind) {
    case FIFO: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
    case DIRECTORY: ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; break;
    case DANGLING: ASSERT_EQ(symlink(t.dir.file("nothing").c_str(), path.c_str()), 0) << path; break;
  }
}

// Whether a top-level window named `name` is viewable.
bool shows(Display *d, const std::string &name) {
  Window root = DefaultRootWindow(d), parent, *kids = nullptr;
  unsigned n = 0;
  bool found = false;
  if (XQueryTree(d, root, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) {
      char *window_name = nullptr;
      XWindowAttributes wa;
      if (XFetchName(d, kids[i], &window_name) && window_name) {
        found = name == window_name && XGetWindowAttributes(d, kids[i], &wa) && wa.map_state == IsViewable;
        XFree(window_name);
      }
    }
    if (kids) XFree(kids);
  }
  return found;
}

// A window that goes while it is looked at is passed over.
int pass_over(Display *, XErrorEvent *) { return 0; }

struct Outcome {
  bool hung = false;
  bool window = false;   // it went on to show its main window (then it was ended)
  int status = -1;       // its exit status, when it ended by itself
  std::string err;
};

// Runs the program in the tree's directory until it ends or shows the
// window named `window` (when one is given); a program that does neither
// within the guard, far beyond what start-up takes on a busy machine, is
// killed and counted as hung.
Outcome start(const Tree &t, const std::string &program, const std::string &window) {
  Outcome o;
  const std::string errors = t.dir.file("errors");
  const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return o;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (dup2(fd, 2) < 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || chdir(t.dir.path().c_str()) != 0)
      _exit(127);
    setenv("BRV_PATHFILE", t.pth.c_str(), 1);
    setenv("HOME", t.dir.path().c_str(), 1);
    if (program == testkit::env("RUNSHOW_BIN"))
      execl(program.c_str(), program.c_str(), "a.qd", static_cast<char *>(nullptr));
    else
      execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fd);
  runkit::Child child(pid);
  std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
  XSetErrorHandler(pass_over);
  const bool done = runkit::wait_until(
      [&] {
        if (child.ended()) return true;
        o.window = !window.empty() && display && shows(display.get(), window);
        return o.window;
      },
      60, 50);
  o.hung = !done;
  if (child.ended()) o.status = child.status();
  child.stop();
  o.err = testkit::read_file(errors);
  return o;
}

}  // namespace

TEST(InterfaceFiles, NotARegularFileIsReportedAtOnce) {
  const std::string runshow = testkit::env("RUNSHOW_BIN");
  const std::string smoedit = testkit::env("SMOEDIT_BIN");
  const std::string editor_window = "SmartObject - untitled";
  const std::string drm = "\nCan't open DRM hierarchy\n";
  const std::string smo = "\nFatal error: Cannot open: ";
  const std::string messages = "\nCan't open Message hierarchy: ";
  struct Case {
    std::string program;
    std::string file;     // below the UID directory
    std::string report;   // on standard error; empty: none at all
    bool goes_on;         // start-up goes on: runshow runs its flow, smoedit shows its window
  } cases[] = {
      {runshow, "run_cv.uid", drm, false},
      {runshow, "US/labelDefs.uid", drm, false},
      {runshow, "smo.uid", smo, false},
      {runshow, "US/messages.uid", messages, true},
      {runshow, "US/TriToStr", messages, true},
      // The library tries TriToStr.uid before TriToStr.
      {runshow, "US/TriToStr.uid", messages, true},
      // The editor's own file is not runshow's.
      {runshow, "smoedit.uid", "", true},
      {smoedit, "run_cv.uid", drm, false},
      {smoedit, "US/labelDefs.uid", drm, false},
      {smoedit, "smo.uid", smo, false},
      {smoedit, "smoedit.uid", smo, false},
      {smoedit, "US/messages.uid", messages, true},
      {smoedit, "US/TriToStr", messages, true},
      {smoedit, "US/TriToStr.uid", messages, true},
  };
  for (const Case &c : cases) {
    for (Kind kind : {FIFO, DIRECTORY, DANGLING}) {
      const bool editor = c.program == smoedit;
      // A directory TriToStr.uid is passed over for TriToStr, as a missing one is.
      if (c.file == "US/TriToStr.uid" && kind != FIFO) continue;
      SCOPED_TRACE(std::string(editor ? "smoedit" : "runshow") + ", " + c.file + " a " + kind_name(kind));
      Tree t;
      spoil(t, t.uid(c.file), kind);
      const Outcome o = start(t, c.program, editor ? editor_window : "");
      if (o.hung) {
        ADD_FAILURE() << "hung\n" << o.err;
        continue;
      }
      if (c.report.empty()) {
        EXPECT_EQ(o.err, "");
      } else {
        EXPECT_NE(o.err.find(c.report), std::string::npos) << o.err;
        // What it is, before the report.
        const std::string named = kind == FIFO        ? "The interface file " + t.uid(c.file) + " is a FIFO, not a regular file"
                                  : kind == DIRECTORY ? "The interface file " + t.uid(c.file) + " is a directory"
                                                      : "Could not open file " + t.uid(c.file);
        const std::size_t at = o.err.find(named);
        EXPECT_NE(at, std::string::npos) << o.err;
        EXPECT_LT(at, o.err.find(c.report)) << o.err;
      }
      if (c.goes_on) {
        if (editor) EXPECT_TRUE(o.window) << o.err;
        else EXPECT_EQ(o.status, 0) << o.err;
      } else {
        EXPECT_FALSE(o.window);
        EXPECT_EQ(o.status, 1) << o.err;
      }
      // The FIFO is still there, as it was: nothing took its place.
      if (kind == FIFO) {
        struct stat st;
        EXPECT_TRUE(lstat(t.uid(c.file).c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
      }
    }
  }
}

// A word table as a FIFO is refused by the reader itself: the tables are
// left empty, and start-up goes on.
TEST(InterfaceFiles, AWordTableThatIsAFifoIsNotWaitedFor) {
  Tree t;
  spoil(t, t.uid("US/verbs.tri"), FIFO);
  const Outcome o = start(t, testkit::env("RUNSHOW_BIN"), "");
  ASSERT_FALSE(o.hung) << "hung\n" << o.err;
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("Can't open Verb Tri Table."), std::string::npos) << o.err;
}
