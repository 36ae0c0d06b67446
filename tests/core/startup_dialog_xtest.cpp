// Start-up roads that open dialogs: no file given, and a file that cannot
// be loaded; and the status each way of ending gives a calling script. A
// person answers the dialogs and presses the keys; xdotool does it here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <string>

#include "tests/support/qdwriter.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"

using testkit::run;
using testkit::TempDir;

namespace {

std::string runshow() { return testkit::env("RUNSHOW_BIN"); }

// Waits for a visible window with this title, gives it the keyboard,
// replaces what its text field holds by `text` and presses Return.
bool type_in_window(const std::string &title, const std::string &text, double timeout_s = 15) {
  const std::string id = runkit::find_window(title, timeout_s);
  if (id.empty()) return false;
  runkit::point_at(id);
  // The field's whole text selected (Motif's select-all), then typed over.
  runkit::xdo({"key", "--clearmodifiers", "ctrl+slash"});
  runkit::xdo({"type", "--clearmodifiers", "--delay", "20", text}, "", 30);
  runkit::xdo({"key", "--clearmodifiers", "Return"});
  return true;
}

const std::string file_dialog = "\\* Quendal File Selection \\*";
const std::string report_box = " ";   // the message dialog's title is a blank

std::string quoted(const std::string &t) { return "slot text=\"" + t + "\"\n"; }

}  // namespace

// How each way of ending tells a calling script whether the application
// ran: a run that ends by itself, by the flow's own exit or by the escape
// key ends with 0; an application that could not be loaded ends with 1
// unless the dialog that follows runs another; cancelling the dialog of a
// start without a file is no failure.
TEST(StartupDialogs, ExitStatusTellsWhetherTheApplicationRan) {
  TempDir dir;
  const std::string good = dir.file("good.qd");
  testkit::write_file(good, qdw::write(qdw::parse("icon type=6 name=\"only\" next=none\n")));
  // The flow's own end: an exit icon that stops the application before a
  // pause that would outlast the test.
  const std::string quits = dir.file("quits.qd");
  testkit::write_file(quits, qdw::write(qdw::parse("icon type=89 name=\"quit\" next=2\nslot id=123\n"
                                                   "icon type=85 name=\"never\" next=none\n" +
                                                   quoted("600"))));
  // A window and a pause that only the escape key ends.
  const std::string waits = dir.file("waits.qd");
  testkit::write_file(waits, qdw::write(qdw::parse("icon type=120 name=\"create\" next=2\n" +
                                                   quoted("100,100,300,200") + quoted("") + quoted("Escape Me") +
                                                   quoted("") + quoted("WHITE") + quoted("w") +
                                                   "icon type=85 name=\"pause\" next=none\n" + quoted("600"))));
  const std::string missing = dir.file("missing.qd");
  // A name that is no file that can be read.
  const std::string folder = dir.file("folder.qd");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

  struct Step {
    std::string window;
    std::string key;    // a key pressed in it, or
    std::string text;   // a name typed into it
  };
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::vector<Step> person;
    int status;
  } cases[] = {
      {"a file that runs to its end", {good}, {}, 0},
      {"a flow that ends itself with an exit icon", {quits}, {}, 0},
      {"a run ended by Control+Shift+E", {waits}, {{"Escape Me", "ctrl+shift+e", ""}}, 0},
      {"a missing file, the dialog cancelled", {missing}, {{report_box, "Return", ""}, {file_dialog, "Escape", ""}}, 1},
      {"a directory for a file, the dialog cancelled",
       {folder},
       {{report_box, "Return", ""}, {file_dialog, "Escape", ""}},
       1},
      {"a missing file, the dialog runs another",
       {missing},
       {{report_box, "Return", ""}, {file_dialog, "", good}},
       0},
      {"a missing file among good ones", {good, missing, good}, {{report_box, "Return", ""}, {file_dialog, "Escape", ""}}, 1},
      {"no file, the dialog cancelled", {}, {{file_dialog, "Escape", ""}}, 0},
      {"no file, the dialog runs one", {}, {{file_dialog, "", good}}, 0},
      {"no file, a wrong name typed into the dialog",
       {},
       {{file_dialog, "", dir.file("nosuch.qd")}, {report_box, "Return", ""}},
       1},
      {"-video, the dialog cancelled", {"-video"}, {{file_dialog, "Escape", ""}}, 1},
      {"-video, the dialog runs one", {"-video"}, {{file_dialog, "", good}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv{runshow()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = std::async(std::launch::async, [&] { return run(argv, dir.path(), {}, 60); });
    for (const Step &step : c.person) {
      const bool done =
          step.text.empty() ? runkit::keys_to(step.window, step.key, 40) : type_in_window(step.window, step.text, 40);
      EXPECT_TRUE(done) << "no window \"" << step.window << "\"";
    }
    auto r = result.get();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
  }
}

TEST(StartupDialogs, NoFilePrintsTheVersionAndOffersTheDialog) {
  TempDir dir;
  auto result = std::async(std::launch::async, [&] { return run({runshow()}, dir.path(), {}, 40); });
  ASSERT_TRUE(runkit::keys_to(file_dialog, "Escape", 15));
  auto r = result.get();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\n* Corvane Presentation Program *\n\n             Version 6.01.05\n\nUsage :  runshow Quendal.qd \n");
}

TEST(StartupDialogs, AFileThatCannotBeLoadedIsReportedThenTheDialogOpens) {
  TempDir dir;
  std::string bad = dir.file("broken.qd");
  // A whole, well-formed header whose only fault is the identification.
  qdw::File f = qdw::parse("file ident=NOTMINE\nicon type=6\n");
  testkit::write_file(bad, qdw::write(f));
  auto result = std::async(std::launch::async, [&] { return run({runshow(), bad}, dir.path(), {}, 40); });
  // The report comes first, in the message dialog (its title is a blank).
  ASSERT_TRUE(runkit::keys_to(report_box, "Return", 15));
  ASSERT_TRUE(runkit::keys_to(file_dialog, "Escape", 15));
  auto r = result.get();
  EXPECT_FALSE(r.timed_out);
  // Nothing ran in its place: the status tells a calling script so.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // The identification's report names the file.
  EXPECT_EQ(r.out, "\nfailed id check ...\n" + bad + ": not a QD file (it does not start with a QD identification)\n");
}
