// Start-up roads that open dialogs: no file given, and a file that cannot
// be loaded. A person answers the dialogs; xdotool does it here.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

using testkit::run;
using testkit::TempDir;

namespace {

std::string runshow() { return testkit::env("RUNSHOW_BIN"); }

// Waits for a visible window with this title, gives it the keyboard and
// presses a key in it, as a person would.
bool press_in_window(const std::string &title, const std::string &key, double timeout_s = 15) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(timeout_s * 1000));
  while (std::chrono::steady_clock::now() < deadline) {
    auto found = run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, "", {}, 5);
    if (found.status == 0 && !found.out.empty()) {
      std::string id = found.out.substr(0, found.out.find('\n'));
      run({"/usr/bin/xdotool", "windowfocus", "--sync", id}, "", {}, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      run({"/usr/bin/xdotool", "key", "--clearmodifiers", key}, "", {}, 5);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

TEST(StartupDialogs, NoFilePrintsTheVersionAndOffersTheDialog) {
  TempDir dir;
  auto result = std::async(std::launch::async, [&] { return run({runshow()}, dir.path(), {}, 40); });
  ASSERT_TRUE(press_in_window("\\* Quendal File Selection \\*", "Escape"));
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
  ASSERT_TRUE(press_in_window(" ", "Return"));
  ASSERT_TRUE(press_in_window("\\* Quendal File Selection \\*", "Escape"));
  auto r = result.get();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "\nfailed id check ...\n");
}
