// Every reader of a file that a user or an author names, given each kind of
// name that is no readable regular file: a FIFO without a writer, a link to
// /dev/zero, a directory, a symbolic link loop, /dev/null and a file its
// reader may not read. Each reader must end (a hang guard ends the test
// when one does not) with its own report: a numbered message, its printed
// line or its result, as its users rely on. A new reader is one more row.
//
// The rows run inside the run time, in a run window, as the program calls
// them; every message box that comes up is noted and answered.
#include "tests/icons/rwharness.h"

#include <X11/IntrinsicP.h>
#include <Xm/MessageB.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "core/restore.h"
#include "icons/cvofile.h"
#include "icons/database.h"
#include "icons/display.h"
#include "icons/varfile.h"
#include "lib/Pv/formats/pdshuff.h"
#include "lib/Pv/pv.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/cvfile.h"
#include "lib/help.h"
#include "lib/ini.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "media/cmdfile.h"
#include "smo/smo.h"
#include "smo/smoobj.h"
#include "tests/core/flowkit.h"
#include "text/richtext.h"
#include "text/smarttext.h"

namespace {

// ---- message boxes

std::vector<std::string> &shown() {
  static std::vector<std::string> s;
  return s;
}

void message_boxes(Widget w, std::vector<Widget> &out) {
  // Gadgets are no widgets: they have neither popups nor children.
  if (!w || !XtIsWidget(w) || w->core.being_destroyed) return;
  if (XmIsMessageBox(w) && XtIsManaged(w)) out.push_back(w);
  if (XtIsComposite(w)) {
    auto *c = reinterpret_cast<CompositeWidget>(w);
    for (Cardinal i = 0; i < c->composite.num_children; ++i) message_boxes(c->composite.children[i], out);
  }
  for (Cardinal i = 0; i < w->core.num_popups; ++i) message_boxes(w->core.popup_list[i], out);
}

// Notes the text of every box that is up and presses its OK.
void answer_boxes(XtPointer, XtIntervalId *) {
  std::vector<Widget> boxes;
  message_boxes(top_level, boxes);
  for (Widget box : boxes) {
    XmString text = nullptr;
    XtVaGetValues(box, XmNmessageString, &text, nullptr);
    char *s = text ? static_cast<char *>(XmStringUnparse(text, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                        XmOUTPUT_ALL))
                   : nullptr;
    shown().push_back(s ? s : "");
    XtFree(s);
    if (text) XmStringFree(text);
    XmAnyCallbackStruct ok{XmCR_OK, nullptr};
    XtCallCallbacks(box, XmNokCallback, &ok);
    CVTimerEnd(XtDisplay(box), 0);
  }
  XtAppAddTimeOut(AppContext, 10, answer_boxes, nullptr);
}

// ---- the readers

std::string result(long r) { return "result " + std::to_string(r); }

// A display icon of the content kind (a verb word) showing the file in the
// current window; the stop it sets on failure is taken back, so that the
// table's own flow goes on.
std::string display_icon(int kind, const std::string &path, const std::string &mode) {
  flowkit::Icons icons;
  IcoPacket *icon =
      icons.make(1, {flowkit::word(static_cast<std::uint16_t>(kind)), flowkit::text(path), flowkit::text("0,0"),
                     flowkit::text(mode)});
  RUNdisplay_proc(0, icon);
  const bool stopped = meta_v & META_STOP;
  meta_v &= ~META_STOP;
  return stopped ? "stopped" : "went on";
}

std::string clip_home() { return rwh::tmp().file("clip home"); }
std::string popup_said;
int note_popup(const char *text, const char **, int) {
  popup_said = text ? text : "";
  return 0;
}

// A program run on the file as its callers run it: what it printed on its
// standard error when it failed as it should (status 1), else how it ended.
std::string run_program(const char *program, const std::string &path) {
  int err[2];
  if (pipe(err) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    // A program that hangs goes with the test that the hang guard ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(err[1], 2);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    execl(program, program, path.c_str(), "-", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(err[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) != 0;) {
    if (n > 0) said.append(buf, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  close(err[0]);
  int status = 0;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 1) return said;
  return "ended with status " + std::to_string(status);
}

struct Reader {
  const char *name;
  // The name the reader looks for, when it takes no other: a link of that
  // name to the special file is made in a directory of the row's own.
  const char *link;
  std::function<std::string(const std::string &path, RunWindow &rw)> read;
  // What its report holds: one of these, whatever the file.
  std::vector<std::string> reports;
};

// Said by a reader that lost what was loaded before it failed.
constexpr const char *LOST = "and what was loaded before is lost";

bool reported(const std::string &report, const std::vector<std::string> &any) {
  for (const std::string &r : any)
    if (report.find(r) != std::string::npos) return true;
  return false;
}

// A file that cannot be opened or loaded: the readers' report, and the
// display icon's own for a name that does not lead to a file (a link loop).
const std::string NO_FILE = "The file cannot be opened or loaded.";

const Reader readers[] = {
    {"QD file", nullptr,
     [](const std::string &path, RunWindow &) { return result(RSTrestore(path.c_str(), PK_QUENDAL) != ICO_NONE); },
     {NO_FILE}},
    {"page of the display icon", nullptr,
     [](const std::string &path, RunWindow &) { return display_icon(235, path, "Page 1"); }, {NO_FILE}},
    {"SmartObject page reader", nullptr,
     [](const std::string &path, RunWindow &rw) {
       // No message by design: the display icon tells the user.
       return result(SMOReadFileRun(rw.drawing_area, rw.display, path.c_str(), "Page 1", 0, 0, CURRENT_WINDOW));
     },
     {"result 0"}},
    {"container file", nullptr,
     [](const std::string &path, RunWindow &) {
       CvFile *file = nullptr;
       if (!cvNewFileObject(&file)) return std::string("no file object");
       int opened = cvFileOpen(file, path.c_str(), CV_MODE_READ | CV_MODE_PROTECT, nullptr, nullptr);
       cvDeleteFileObject(file);
       return result(opened);
     },
     {"result 0"}},
    {"smart text", nullptr,
     [](const std::string &path, RunWindow &rw) {
       int right, bottom;
       return result(
           RUNsmart_text_display(rw.display, rw.pixmap, rw.gc, path.c_str(), 0, 0, "Page 1", &right, &bottom));
     },
     {"result 1"}},
    {"rich text", nullptr,
     [](const std::string &path, RunWindow &) {
       int fd = WyseOpenFile(path.c_str(), O_RDONLY);
       if (fd >= 0) WyseCloseFile(fd);
       return result(fd >= 0);
     },
     {"cannot be opened", "Not a valid file name"}},
    {"animation of the display icon", "walk.ani",
     [](const std::string &path, RunWindow &) { return display_icon(102, path, ""); },
     {"The animation file cannot be opened", NO_FILE}},
    {"drawn objects of the display icon", nullptr,
     [](const std::string &path, RunWindow &) { return display_icon(357, path, ""); }, {NO_FILE}},
    {"text file", nullptr,
     [](const std::string &path, RunWindow &rw) {
       return result(draw_text_file(rw.display, rw.pixmap, rw.gc, 0, path.c_str(), 0, 0, 100, 100));
     },
     {NO_FILE}},
    {"picture of the display icon", nullptr,
     [](const std::string &path, RunWindow &) { return display_icon(352, path, ""); },
     {"The picture cannot be shown.", NO_FILE}},
    {"variable file", nullptr,
     [](const std::string &path, RunWindow &) {
       VarHandle tree = VAR_NONE;
       int r = RUNload_vars(&tree, path.c_str(), nullptr, 0, PK_VARIABLE);
       VARdlc_vall(tree);
       return result(r);
     },
     {"The variable file cannot be opened"}},
    {"variable file to update", "vars.var",
     [](const std::string &path, RunWindow &) {
       VarHandle tree = VAR_NONE;
       const int r = RUNsave_vars(&tree, path.c_str(), nullptr, VARSAVE_UPDATE, PK_VARIABLE);
       VARdlc_vall(tree);
       // A name that leads to no file (the link loop) is a new file, which
       // takes the place of the link.
       struct stat st;
       const bool anew = r && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
       return anew ? std::string("written anew") : result(r);
     },
     {"The variable file cannot be opened", "written anew"}},
    {"database file", nullptr,
     [](const std::string &path, RunWindow &) { return result(RUNdb_use(path.c_str())); },
     {"Database File", "cannot be read"}},
    {"database format file", nullptr,
     [](const std::string &path, RunWindow &) {
       return result(RUNdb_create((rwh::tmp().file("new.dbf") + " FROM " + path).c_str()));
     },
     {NO_FILE}},
    {"compressed PDS picture given to the decompressor", nullptr,
     [](const std::string &path, RunWindow &) { return run_program(pdsDecompressor, path); }, {"vdcomp: "}},
    {"INI file", nullptr,
     [](const std::string &path, RunWindow &) {
       char value[64];
       int r = GetPrivateProfileString("FontSubstitutes", "Times", "none", value, sizeof value, path.c_str());
       return result(r) + " " + PrivProfErr();
     },
     {"File Open Failure"}},
    {"path file", nullptr,
     [](const std::string &path, RunWindow &) { return result(cvLoadPathFile(path.c_str())); }, {"result 0"}},
    {"class description", nullptr,
     [](const std::string &path, RunWindow &) {
       // The run window's objects point into the classes loaded at start:
       // a file that cannot be read must leave them as they were.
       SmoClass *const before = SMOreg;
       const int classes = SMOtotalReg;
       int r = SMOloadRegistry(path.c_str());
       return result(r) + (SMOreg == before && SMOtotalReg == classes ? "" : " " + std::string(LOST));
     },
     {"Unable to open file smo.dat"}},
    {"help module", "module",
     [](const std::string &path, RunWindow &) {
       setenv("BRV_HELP", path.substr(0, path.rfind('/')).c_str(), 1);
       XmString topic = XmStringCreateLocalized(const_cast<char *>("module"));
       help(top_level, nullptr, ".", topic);
       XmStringFree(topic);
       return std::string();
     },
     {"The file cannot be found or opened"}},
    {"clip file of the viewer", ".pvclip",
     [](const std::string &, RunWindow &) {
       popup_said.clear();
       unsigned char *block = PVreadClipFile();
       std::free(block);
       return result(block != nullptr) + " " + popup_said;
     },
     {"Can't read clipboard file"}},
    {"command file of the tester", "commands.ini",
     [](const std::string &path, RunWindow &) {
       int r = open_input(path.c_str());
       if (r) close_input();
       return result(r);
     },
     {"Input File Open Error"}},
};

TEST(Readers, EveryReaderEndsWithItsReportOnWhatIsNoReadableFile) {
  testkit::TempDir dir;
  const auto files = testkit::hostile_files(dir);
  // The clip file's name is taken once from HOME, so its row's link
  // directory is the home of the whole program.
  setenv("HOME", clip_home().c_str(), 1);
  mkdir(clip_home().c_str(), 0700);
  pvPopUpHook = note_popup;

  rwh::probe() = [&](const std::string &, IcoPacket *) {
    RunWindow &rw = rwins[CURRENT_WINDOW];
    int row = 0;
    for (const Reader &reader : readers) {
      const bool clip = reader.link && std::strcmp(reader.link, ".pvclip") == 0;
      const std::string link_dir = clip ? clip_home() : dir.file("links" + std::to_string(row));
      ++row;
      mkdir(link_dir.c_str(), 0700);
      for (const auto &[what, special] : files) {
        SCOPED_TRACE(std::string(reader.name) + " given " + what);
        if (special.empty()) {
          std::printf("[ skipped ] %s given %s: this test can read every file\n", reader.name, what.c_str());
          continue;
        }
        std::string path = special;
        if (reader.link) {
          path = link_dir + "/" + reader.link;
          unlink(path.c_str());
          ASSERT_EQ(symlink(special.c_str(), path.c_str()), 0);
        }
        shown().clear();
        std::string said;
        testing::internal::CaptureStdout();
        {
          runkit::HangGuard guard(std::string(reader.name) + " given " + what, 2);
          said = reader.read(path, rw);
        }
        std::string printed = testing::internal::GetCapturedStdout();
        std::string report = said + "\n" + printed;
        for (const std::string &s : shown()) report += "\n" + s;
        EXPECT_TRUE(reported(report, reader.reports)) << report;
        EXPECT_EQ(report.find(LOST), std::string::npos) << report;
      }
    }
  };
  rwh::run_flow(rwh::Flow().create("w", "0,0,300,200").probe("table"));
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"table"});
  pvPopUpHook = nullptr;
}

// ---- the program

IcoHandle boot_handler(CvHandle, IcoPacket *) {
  IcoHandle boot = head_ptr;
  head_ptr = ICO_NONE;
  doing_run = 0;
  XtAppAddTimeOut(AppContext, 10, answer_boxes, nullptr);
  rwh::boot_result() = RUN_ALL_TESTS();
  // The test's own course, as the harness frees it.
  if (ICOisact(head_ptr)) ICOdlc_all(head_ptr);
  head_ptr = boot;
  doing_run = 1;
  return ICO_NONE;
}

}  // namespace

// As the harness starts the run time, but with a reporter that answers
// every kind of message box.
int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string boot = rwh::tmp().file("boot.qd");
  testkit::write_file(boot, qdw::write(qdw::parse("icon type=119 name=\"boot\"\n")));
  run_proc_table[rwh::T_PROBE] = {boot_handler, 0};
  char prog[] = "runshow";
  char *args[] = {prog, const_cast<char *>(boot.c_str()), nullptr};
  runshow_main(2, args);
  return rwh::boot_result();
}
