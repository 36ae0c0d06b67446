// The program from its command line: start-up, running QD files, the
// option scans and the failures of start-up, as a user sees them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "lib/i18n.h"
#include "tests/support/qdwriter.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"

using testkit::run;
using testkit::TempDir;

namespace {

std::string runshow() { return testkit::env("RUNSHOW_BIN"); }

// A QD file whose flow passes over a few icons and ends.
std::string small_qd(const TempDir &dir, const std::string &name) {
  qdw::File f = qdw::parse(
      "icon type=6 name=\"first\" next=2\n"
      "icon type=13 name=\"group\" next=none child=3\n"
      "icon type=6 name=\"inside\" next=none\n");
  std::string path = dir.file(name);
  testkit::write_file(path, qdw::write(f));
  return path;
}

}  // namespace

TEST(Startup, RunsFilesOneAfterTheOtherSilently) {
  TempDir dir;
  std::string a = small_qd(dir, "a.qd"), b = small_qd(dir, "my-demo.qd");
  auto r = run({runshow(), a, b});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(Startup, FileNamedRelativeToTheCurrentDirectory) {
  TempDir dir;
  small_qd(dir, "here.qd");
  auto r = run({runshow(), "here.qd"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(Startup, XOptionWordsAreSkippedWithTheirValue) {
  TempDir dir;
  std::string a = small_qd(dir, "a.qd");
  // "-D" and "-XRM" are not toolkit options; the scan skips them as pairs,
  // so "missing.qd" is never taken for a file.
  auto r = run({runshow(), "-D", "missing.qd", "-XRM", "also-missing.qd", "-install", "-LowerCase", a});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

// The UID library reports a file it cannot open in a fixed buffer that a
// long name overruns (the program died of it). Names longer than it takes
// never reach it: the path file's report of a spec that is too long, and
// start-up fails as without its interface files. Up to the limit the
// interface files are found and the program runs.
TEST(Startup, UidDirectoryTooLongForTheLibraryIsRefused) {
  TempDir dir;
  std::string rt = testkit::env("RUNSHOW_RUNTIME_DIR");
  std::string qd = small_qd(dir, "a.qd");
  // The longest name the library gets is the label file's.
  const std::string label = "/US/labelDefs.uid";
  auto uid_dir = [&](std::size_t length) {
    std::string d = dir.file("uid");
    d += '/' + std::string(length - d.size() - 1, 'u');
    return d;
  };
  struct Case {
    std::string uid;
    bool copied;   // the interface files are there
    int status;
  } cases[] = {
      {uid_dir(UID_NAME_MAX - label.size()), true, 0},
      {uid_dir(UID_NAME_MAX - label.size() + 1), true, 1},
      {uid_dir(235), false, 1},
      {dir.file(std::string(600, 'n')), false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.uid.size());
    if (c.copied) {
      std::filesystem::create_directories(c.uid);
      std::filesystem::copy(rt + "/uid", c.uid, std::filesystem::copy_options::recursive);
    }
    std::string pth = dir.file("p.pth");
    testkit::write_file(pth, "@_CV_SYSTEM_PATH\n" + rt + "/system\n@_UID_PATH\n" + c.uid + "\n");
    auto r = run({runshow(), qd}, dir.path(), {"BRV_PATHFILE=" + pth});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) continue;
    EXPECT_NE(r.err.find("\nFile or Directory Spec Too long: < " + c.uid + "/"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nCan't open DRM hierarchy\n"), std::string::npos) << r.err;
  }
}

TEST(Startup, ServerModeNeedsBothPipes) {
  TempDir dir;
  std::string a = small_qd(dir, "a.qd");
  for (auto args : std::vector<std::vector<std::string>>{
           {"-server", "-inpipe", "5", a},
           {"-SERVER", "-outpipe", "6", "-inpipe"},
       }) {
    args.insert(args.begin(), runshow());
    auto r = run(args);
    EXPECT_EQ(r.status, 1);
    // The system's own line, then how to give the pipes.
    const std::string first = "INPUT or OUTPUT pipes not passed as arguments. Exiting ...\n";
    ASSERT_EQ(r.out.substr(0, first.size()), first);
    const std::string hint = r.out.substr(first.size());
    for (const char *named : {"-server", "-inpipe N", "-outpipe M"})
      EXPECT_NE(hint.find(named), std::string::npos) << named << "\n" << hint;
  }
}

// Descriptors that are not open, or not open the right way, are refused
// at once, as missing ones are; each is named, with what is wrong with it.
TEST(Startup, ServerModeRefusesUnusableDescriptors) {
  // Here standard input is open for reading only, standard output for
  // writing only.
  const std::string in_closed = "INPUT pipe not open: descriptor 987 (-inpipe) is not open.";
  struct Case {
    std::vector<std::string> pipes;
    std::string out;
  } cases[] = {
      {{"-inpipe", "987", "-outpipe", "988"},
       in_closed + "\nOUTPUT pipe not open: descriptor 988 (-outpipe) is not open. Exiting ...\n"},
      {{"-inpipe", "987", "-outpipe", "1"}, in_closed + " Exiting ...\n"},
      {{"-inpipe", "0", "-outpipe", "988"}, "OUTPUT pipe not open: descriptor 988 (-outpipe) is not open. Exiting ...\n"},
      {{"-inpipe", "1", "-outpipe", "1"},
       "INPUT pipe not open for reading: descriptor 1 (-inpipe) is open for writing only. Exiting ...\n"},
      {{"-inpipe", "0", "-outpipe", "0"},
       "OUTPUT pipe not open for writing: descriptor 0 (-outpipe) is open for reading only. Exiting ...\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv{runshow(), "-server"};
    argv.insert(argv.end(), c.pipes.begin(), c.pipes.end());
    SCOPED_TRACE(c.pipes[1] + " " + c.pipes[3]);
    auto r = run(argv, "", {}, 10);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
  }
}

// When the parent goes, its end of the input pipe closes: server mode ends
// and the program with it.
TEST(Startup, ServerModeEndsWhenTheParentGoes) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  // The program's ends stay open across its exec; ours do not.
  ASSERT_EQ(fcntl(in[0], F_SETFD, 0), 0);
  ASSERT_EQ(fcntl(out[1], F_SETFD, 0), 0);
  pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {   // holds the writing end a moment, then exits
    usleep(500 * 1000);
    _exit(0);
  }
  close(in[1]);
  auto r = run({runshow(), "-server", "-inpipe", std::to_string(in[0]), "-outpipe", std::to_string(out[1])}, "",
               {}, 15);
  waitpid(parent, nullptr, 0);
  close(in[0]), close(out[0]), close(out[1]);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(Startup, MissingPathFileEndsTheProgram) {
  TempDir dir;
  auto r = run({runshow(), "x.qd"}, dir.path(), {"BRV_PATHFILE=" + dir.file("none.pth")});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("FATAL ERROR: Could not load " + dir.file("none.pth")), std::string::npos) << r.out;
}

TEST(Startup, MissingMessageFileIsAFailure) {
  TempDir dir;
  std::string rt = testkit::env("RUNSHOW_RUNTIME_DIR");
  std::string pth = dir.file("p.pth");
  testkit::write_file(pth, "@_CV_SYSTEM_PATH\n" + dir.path() + "\n@_UID_PATH\n" + rt + "/uid\n");
  auto r = run({runshow(), "x.qd"}, dir.path(), {"BRV_PATHFILE=" + pth});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\nFatal Error -> Unable to load Message file : " + dir.path() + "/cv_strings.slb\n"),
            std::string::npos)
      << r.out;
}

TEST(Startup, MissingInterfaceFilesIsAFailure) {
  TempDir dir;
  std::string rt = testkit::env("RUNSHOW_RUNTIME_DIR");
  std::string pth = dir.file("p.pth");
  testkit::write_file(pth, "@_CV_SYSTEM_PATH\n" + rt + "/system\n@_UID_PATH\n" + dir.path() + "\n");
  auto r = run({runshow(), "x.qd"}, dir.path(), {"BRV_PATHFILE=" + pth});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\nCan't open DRM hierarchy\n"), std::string::npos) << r.err;
}

namespace {

struct Placed {
  int x = -1, y = -1, width = -1, height = -1;
};

// The place and size of the visible window with this title once it shows;
// width -1 when none showed.
Placed window_placed(const std::string &title) {
  const std::string id = runkit::find_window(title, 40);
  if (id.empty()) return Placed{};
  auto g = runkit::xdo({"getwindowgeometry", "--shell", id});
  Placed p;
  std::istringstream in(g.out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int v = std::atoi(line.c_str() + eq + 1);
    if (key == "X") p.x = v;
    if (key == "Y") p.y = v;
    if (key == "WIDTH") p.width = v;
    if (key == "HEIGHT") p.height = v;
  }
  return p;
}

// Control+Shift+E in the window with this title ends the run.
void end_run_in(const std::string &title) { runkit::keys_to(title, runkit::ESCAPE_KEYS); }

std::string slot(const std::string &text) { return "slot text=\"" + text + "\"\n"; }

std::string window_icon(const std::string &rect, const std::string &title, const std::string &name,
                        const std::string &next) {
  return "icon type=120 name=\"" + name + "\" next=" + next + "\n" + slot(rect) + slot("") + slot(title) + slot("") +
         slot("WHITE") + slot(name);
}

}  // namespace

// -geometry gives the first run window of the program its size and place,
// whether the engine opens the default window or a window icon makes one;
// later windows keep their own. The screen is 1280x1024.
TEST(Startup, GeometryPlacesTheFirstRunWindow) {
  TempDir dir;
  const std::string wait = "icon type=85 name=\"wait\" next=none\n" + slot("600");
  const std::string plain = dir.file("plain.qd"), windows = dir.file("windows.qd");
  // A text written needs a run window: the engine opens the default one.
  testkit::write_file(plain, qdw::write(qdw::parse("icon type=97 name=\"write\" next=2\n" + slot("Hello") +
                                                   slot("10,10") + wait)));
  testkit::write_file(windows, qdw::write(qdw::parse(window_icon("100,100,300,200", "First", "first", "2") +
                                                     window_icon("500,400,200,150", "Second", "second", "3") +
                                                     wait)));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, Placed>> windows;
  } cases[] = {
      {{plain}, {{"Corvane Run Window", {0, 0, 1280, 1024}}}},
      {{"-geometry", "300x200+40+50", plain}, {{"Corvane Run Window", {40, 50, 300, 200}}}},
      {{"-geometry", "200x100-10-20", plain}, {{"Corvane Run Window", {1070, 904, 200, 100}}}},
      {{windows}, {{"First", {100, 100, 300, 200}}, {"Second", {500, 400, 200, 150}}}},
      {{"-geometry", "320x240+60+70", windows}, {{"First", {60, 70, 320, 240}}, {"Second", {500, 400, 200, 150}}}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv{runshow()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(argv.size() > 2 ? argv[2] : "no -geometry");
    auto result = std::async(std::launch::async, [&] { return run(argv, dir.path(), {}, 90); });
    for (const auto &[title, want] : c.windows) {
      SCOPED_TRACE(title);
      const Placed got = window_placed(title);
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
    }
    end_run_in(c.windows.back().first);
    auto r = result.get();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
}
