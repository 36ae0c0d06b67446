// The run time's boxes that it waits on, answered with Escape and with the
// window manager's close as a person answers them: each case reaches its
// box the way a user does (a file that is not there, a flow whose database
// has no record, a message box icon), answers it, and checks that the run
// goes on: the next box of the flow comes, the run ends with the status it
// should, the answer stored is the box's answer to Escape and the close.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "tests/support/qdwriter.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"
#include "tests/support/wmkit.h"

using testkit::run;
using testkit::TempDir;

namespace {

std::string runshow() { return testkit::env("RUNSHOW_BIN"); }

const std::string file_dialog = "\\* Quendal File Selection \\*";
const std::string report_box = " ";   // the report's title is a blank

// What the window manager sends when the user closes a window.
void send_close(unsigned long window) {
  Display *d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  wmkit::send_close(d, window);
  XCloseDisplay(d);
}

// Answers the window with a key ("Escape", "Return") or the close ("close");
// false when the window never came.
bool answer(const std::string &title, const std::string &how) {
  if (how != "close") return runkit::keys_to(title, how);
  const std::string id = runkit::find_window(title);
  if (id.empty()) return false;
  send_close(std::stoul(id));
  return true;
}

std::string quoted(const std::string &t) { return "slot text=\"" + t + "\"\n"; }

// A message box icon: message, caption, buttons (a verb), the variable
// that takes the answer.
std::string box_icon(int n, const std::string &next, const std::string &caption, int buttons,
                     const std::string &answer_var) {
  return "icon type=55 name=\"box" + std::to_string(n) + "\" next=" + next + "\n" + quoted("Go on?") +
         quoted(caption) + "slot id=" + std::to_string(buttons) + "\nslot id=0\n" + quoted(answer_var);
}

// The flow after the box under test: the answer saved into a file (save
// variables, one variable), then a box titled "After" that ends the run.
std::string then_save_and_after(int first, const std::string &var_file) {
  const std::string n = std::to_string(first);
  return "icon type=53 name=\"save\" next=" + std::to_string(first + 1) + "\n" + quoted(var_file) +
         "slot id=230\nslot var=\"@ANSWER\"\n" + box_icon(first + 1, "none", "After", 0, "");
}

struct Step {
  std::string window, how;   // how: a key, "close", or "*" for the gesture under test
};
struct Case {
  const char *what;
  std::vector<std::string> args;
  std::vector<Step> person;
  int status;
  std::string saved;   // what the answer file holds afterwards, when one is written
};

// The cases, in a directory of their files.
std::vector<Case> cases(const TempDir &dir) {
  const std::string fmt = dir.file("people.fmt");
  testkit::write_file(fmt, "dbase III format\nNAME,C,10,0\n");
  const std::string db = dir.file("db.qd");
  // An empty database in use, asked for its next record: no current record.
  testkit::write_file(db, qdw::write(qdw::parse(
                              "icon type=4 name=\"create\" next=2\n" +
                              quoted("CREATE " + dir.file("people.dbf") + " FROM " + fmt) +
                              "icon type=4 name=\"use\" next=3\n" + quoted("USE " + dir.file("people.dbf")) +
                              "icon type=4 name=\"next\" next=4\n" + quoted("NEXT") +
                              box_icon(4, "none", "After", 0, ""))));
  const std::string answers = dir.file("answer.var");
  auto ask = [&](const char *name, int buttons) {
    const std::string path = dir.file(name);
    testkit::write_file(path, qdw::write(qdw::parse(box_icon(1, "2", "Ask", buttons, "@ANSWER") +
                                                    then_save_and_after(2, answers))));
    return path;
  };
  const std::string ok_cancel = ask("okcancel.qd", 195), yes_no = ask("yesno.qd", 265),
                    yes_no_cancel = ask("yesnocancel.qd", 266);
  const std::string missing = dir.file("nothere.qd");
  return {
      {"the report of a file that is not there", {missing}, {{report_box, "*"}, {file_dialog, "Escape"}}, 1, ""},
      {"the file selection at a start without a file", {}, {{file_dialog, "*"}}, 0, ""},
      {"the file selection after a file that is not there",
       {missing},
       {{report_box, "Return"}, {file_dialog, "*"}},
       1,
       ""},
      {"the report of a database without a record", {db}, {{report_box, "*"}, {"After", "Return"}}, 0, ""},
      {"a message box icon of OK and Cancel", {ok_cancel}, {{"Ask", "*"}, {"After", "Return"}}, 0, "Cancel"},
      {"a message box icon of Yes, No and Cancel",
       {yes_no_cancel},
       {{"Ask", "*"}, {"After", "Return"}},
       0,
       "Cancel"},
      // Yes or No must be chosen: the box stays up for Return (Yes).
      {"a message box icon of Yes and No",
       {yes_no},
       {{"Ask", "*"}, {"Ask", "Return"}, {"After", "Return"}},
       0,
       "Yes"},
  };
}

void run_cases(const std::vector<std::string> &only = {}) {
  TempDir dir;
  for (const Case &c : cases(dir)) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.what) == only.end()) continue;
    for (const char *gesture : {"Escape", "close"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + gesture);
      std::remove(dir.file("answer.var").c_str());
      std::remove(dir.file("people.dbf").c_str());
      std::vector<std::string> argv{runshow()};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      auto result = std::async(std::launch::async, [&] { return run(argv, dir.path(), {}, 90); });
      for (const Step &step : c.person) {
        const std::string how = step.how == "*" ? gesture : step.how;
        EXPECT_TRUE(answer(step.window, how)) << "no window \"" << step.window << "\" for " << how;
      }
      auto r = result.get();
      EXPECT_FALSE(r.timed_out) << "the run waits for ever";
      EXPECT_EQ(r.status, c.status) << r.out << r.err;
      if (!c.saved.empty()) {
        const std::string saved = testkit::read_file(dir.file("answer.var"));
        EXPECT_NE(saved.find("\n" + c.saved), std::string::npos) << saved;
      }
    }
  }
}

}  // namespace

TEST(WaitedBoxes, EscapeAndTheCloseLetTheRunGoOn) { run_cases(); }

// The same for the reports under a window manager, where a person meets
// them: it frames the boxes and gives the keys where the pointer is.
TEST(WaitedBoxes, UnderAWindowManager) {
  wmkit::WindowManager wm;
  ASSERT_TRUE(wm.running());
  run_cases({"the report of a file that is not there", "the report of a database without a record",
             "a message box icon of OK and Cancel"});
}
