// Saves that fail, as the user sees them in the running program (its
// displays up, its boxes in use): a variable file that meets the file size
// limit in any mode, an append into a directory that takes no new file, and
// a database CLOSE whose rewrite meets the limit each show one box, the
// report that names the file and the system's reason, taken where the write
// failed. Every box that comes up is noted and answered.
#include "tests/icons/rwharness.h"

#include <Xm/MessageB.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/var.h"
#include "icons/database.h"
#include "icons/varfile.h"
#include "lib/pathfile.h"
#include "tests/core/flowkit.h"
#include "tests/support/xmtext.h"

namespace {

std::string xm_text(XmString s) { return xmtext::text_of(s); }

// The boxes other than the report box (that one rwharness answers, noting
// its text in rwh::reports()): what each showed.
std::vector<std::string> &other_boxes() {
  static std::vector<std::string> b;
  return b;
}

void answer_other_boxes(XtPointer, XtIntervalId *) {
  for (const char *name : {"*Error", "*Warning", "*Information", "*Question"}) {
    Widget dialog = XtNameToWidget(top_level, name);
    if (!dialog || !XtIsManaged(dialog)) continue;
    XmString message = nullptr;
    XtVaGetValues(dialog, XmNmessageString, &message, nullptr);
    other_boxes().push_back(xm_text(message));
    XmStringFree(message);
    XtUnmanageChild(dialog);
    XmAnyCallbackStruct ok{XmCR_OK, nullptr};
    XtCallCallbacks(dialog, XmNokCallback, &ok);
    CVTimerEnd(XtDisplay(dialog), 0);
  }
  XtAppAddTimeOut(AppContext, 20, answer_other_boxes, nullptr);
}

std::string joined(const std::vector<std::string> &boxes) {
  std::string out;
  for (const std::string &b : boxes) out += "[" + b + "]\n";
  return out;
}

// Every box shown while `save` ran, the report's text first.
std::vector<std::string> boxes_of(const std::function<void()> &save) {
  rwh::reports().clear();
  other_boxes().clear();
  save();
  std::vector<std::string> all = rwh::reports();
  for (const std::string &b : other_boxes()) all.push_back("other box: " + b);
  return all;
}

// Runs `save` with writes past `limit` bytes failing (EFBIG).
void under_limit(rlim_t limit, const std::function<void()> &save) {
  rlimit old{}, small{};
  getrlimit(RLIMIT_FSIZE, &old);
  small = old;
  small.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &small);
  save();
  setrlimit(RLIMIT_FSIZE, &old);
}

void set_immutable(const std::string &path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  close(fd);
}

// Why no file can be made in `dir` now; 0 when one can.
int why_no_new_file(const std::string &dir) {
  const std::string probe = dir + "/probe";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return errno;
  close(fd);
  unlink(probe.c_str());
  return 0;
}

struct SaveReports : ::testing::Test {
  testkit::TempDir dir;
  static void SetUpTestSuite() { XtAppAddTimeOut(AppContext, 20, answer_other_boxes, nullptr); }
  void SetUp() override {
    cvModifyPath(PK_VARIABLE, dir.path().c_str());
    cvModifyPath(PK_DATA, dir.path().c_str());
    cvModifyPath(PK_FORMAT, dir.path().c_str());
    flowkit::set("@BIG", std::string(20000, 'b'));
  }
};

TEST_F(SaveReports, VariableFilesPastTheFileSizeLimit) {
  const struct {
    const char *mode;
    const char *name;
    int bits;
  } modes[] = {{"all", "", 0},
               {"one variable", "@BIG", VARSAVE_ONE},
               {"update", "@BIG", VARSAVE_UPDATE},
               {"append", "@BIG", VARSAVE_ONE | VARSAVE_APPEND}};
  for (const auto &m : modes) {
    SCOPED_TRACE(m.mode);
    const std::string path = dir.file("keep.var");
    testkit::write_file(path, "@OLD\nkept\n");
    int result = -1;
    const std::vector<std::string> boxes = boxes_of([&] {
      under_limit(4096, [&] { result = RUNsave_vars(&VAR_TABLE, path.c_str(), m.name, m.bits, PK_VARIABLE); });
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(boxes.size(), 1u) << joined(boxes);
    EXPECT_EQ(boxes[0], "\nFile : " + path + "\n" + std::strerror(EFBIG));
    EXPECT_EQ(testkit::read_file(path), "@OLD\nkept\n");
  }
}

TEST_F(SaveReports, AppendIntoADirectoryThatTakesNoNewFile) {
  const std::string path = dir.file("keep.var");
  testkit::write_file(path, "@OLD\nkept\n");
  chmod(path.c_str(), 0444);
  chmod(dir.path().c_str(), 0555);
  // The modes do not stop root: the immutable flag does.
  if (why_no_new_file(dir.path()) == 0) {
    set_immutable(path, true);
    set_immutable(dir.path(), true);
  }
  const int why = why_no_new_file(dir.path());
  int result = -1;
  const std::vector<std::string> boxes = boxes_of(
      [&] { result = RUNsave_vars(&VAR_TABLE, path.c_str(), "@BIG", VARSAVE_ONE | VARSAVE_APPEND, PK_VARIABLE); });
  set_immutable(dir.path(), false);
  set_immutable(path, false);
  chmod(dir.path().c_str(), 0755);
  ASSERT_NE(why, 0) << "nothing stops this user from making a file";
  EXPECT_EQ(result, 0);
  ASSERT_EQ(boxes.size(), 1u) << joined(boxes);
  EXPECT_EQ(boxes[0], "\nFile : " + path + "\n" + std::strerror(why));
  EXPECT_EQ(testkit::read_file(path), "@OLD\nkept\n");
}

TEST_F(SaveReports, DatabaseCloseRewritePastTheFileSizeLimit) {
  testkit::write_file(dir.file("t.fmt"), "DBASE\nNAME,C,20,0\n");
  flowkit::Icons icons;
  auto db = [&](const std::string &command) { RUNdatabase_proc(0, icons.make(4, {flowkit::text(command)})); };
  db("CREATE t.dbf FROM t.fmt");
  db("USE t.dbf");
  for (const char *name : {"'OAK'", "'ELM'", "'ASH'"}) {
    db("ADD");
    db(std::string("REPLACE NAME WITH ") + name);
  }
  db("CLOSE");
  const std::string before = testkit::read_file(dir.file("t.dbf"));
  db("USE t.dbf");
  db("LOCATE NAME = 'OAK'");
  db("DELETE");
  // The rewrite without the deleted record meets the limit in its header.
  const std::vector<std::string> boxes = boxes_of([&] { under_limit(40, [&] { db("CLOSE"); }); });
  ASSERT_EQ(boxes.size(), 1u) << joined(boxes);
  EXPECT_EQ(boxes[0], "\nDatabase File : " + dir.file("t.dbf") + "\n" + std::strerror(EFBIG));
  // The file as DELETE left it: the deleted record still in it.
  std::string deleted = before;
  deleted[32 + 32 + 1] = '*';
  EXPECT_EQ(testkit::read_file(dir.file("t.dbf")).substr(32), deleted.substr(32));
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
