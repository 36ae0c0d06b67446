// The page editor's Motif drags dropped on another program that asks for
// the value late (tests/support/latedrop). The person closes the dialog
// dragged from with Escape before the value was asked for: the dragged
// widget must still be there to give its value, and the dialog closes once
// the transfer is over. Or the person takes up a second item of the same
// list meanwhile: a list keeps the items of one drag at a time, so the
// second drag waits until the first is over.
#include <poll.h>

#include <functional>

#include "tests/smo/editor/editproc.h"
#include "tests/support/pagewriter.h"

namespace {

using namespace editproc;

// How late the other program asks for a dropped value.
constexpr int kLateMs = 1500;
// Where its window stands, and the half of it that takes drops.
constexpr Point kTakerAt{900, 100}, kTakerDrop{1050, 150};

// latedrop, started and awaited until it shows; its report lines read as
// they come.
class Taker {
 public:
  explicit Taker(int late_ms = kLateMs) {
    const std::string bin = testkit::env("LATEDROP_BIN");
    int out[2];
    if (bin.empty() || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      const std::string late = std::to_string(late_ms), x = std::to_string(kTakerAt.x), y = std::to_string(kTakerAt.y);
      execl(bin.c_str(), bin.c_str(), late.c_str(), x.c_str(), y.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(out[1]);
    fd_ = out[0];
    ready_ = line() == "ready";
  }
  ~Taker() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool ready() const { return ready_; }
  // The next line it prints; "" when none comes (the limit guards a hang).
  std::string line() {
    std::string s;
    char c = 0;
    pollfd p{fd_, POLLIN, 0};
    while (fd_ >= 0 && poll(&p, 1, kPatience) == 1 && read(fd_, &c, 1) == 1 && c != '\n') s += c;
    return s;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool ready_ = false;
};

struct Case {
  const char *what;
  Point from;             // where the middle button takes the drag up, in the Save As dialog
  const char *expected;   // the dropped text ends so
};

// The file selection's "Selection" label (a gadget of Motif's) and the
// first entry of its Directories list (the directory itself, "/.").
const Case kCases[] = {
    {"the label of the selection field", {331, 422}, "Selection"},
    {"an entry of the directory list", {340, 262}, "/."},
};

TEST_F(InTempDir, AWidgetDraggedFromKeepsItsValueUntilADropIsTaken) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Taker taker;
    ASSERT_TRUE(taker.ready());
    Editor editor(dir.path());
    editor.start({});
    ASSERT_TRUE(editor.wait_title("SmartObject - untitled"));
    ASSERT_TRUE(editor.choose({kFileMenu, file_entry(F_SAVEAS)}));
    ASSERT_TRUE(editor.wait_shows("Save As"));
    const auto x = [](Point p) { return std::to_string(p.x); };
    const auto y = [](Point p) { return std::to_string(p.y); };
    const Point past{c.from.x + 40, c.from.y + 20};
    // Escape while the other program has yet to ask for the value.
    const std::vector<std::string> drag = {
        "mousemove", x(c.from),       y(c.from),       "sleep", "0.2",      "mousedown", "2",     "sleep",
        "0.2",       "mousemove",     x(past),         y(past), "sleep",    "0.2",       "mousemove", x(kTakerDrop),
        y(kTakerDrop), "sleep",       "0.3",           "mouseup", "2",      "sleep",     "0.2",   "mousemove",
        x(kFileSelection), y(kFileSelection), "sleep", "0.2",   "key",      "Escape"};
    xdo(drag);
    const std::string dropped = taker.line();
    ASSERT_EQ(dropped.rfind("dropped ", 0), 0u) << dropped;
    const std::string text = dropped.substr(8);
    const std::string want = c.expected;
    EXPECT_TRUE(text.size() >= want.size() && text.compare(text.size() - want.size(), want.size(), want) == 0)
        << "dropped \"" << text << "\"";
    EXPECT_TRUE(editor.wait_gone("Save As"));
    EXPECT_EQ(editor.wait_exit(500), -1) << "the editor ended";
    // It still answers its menus.
    ASSERT_TRUE(editor.choose({kFileMenu, file_entry(F_SAVEAS)}));
    EXPECT_TRUE(editor.wait_shows("Save As"));
  }
}

struct TwoDrags {
  const char *what;
  std::function<bool(Editor &)> open;   // brings the list up
  Point first, second;                  // the items taken up, in one list
  const char *expected;                 // the first drop's text ends so
};

// Nothing takes drops there, in the editor's page area: the second drag
// goes nowhere.
constexpr Point kNowhere{600, 600};

// A page whose list object shows four names, its first two at the points
// below (the page area starts under the ribbon).
const Point kApple{105, 170}, kBanana{105, 186};
std::string list_page() {
  namespace pw = pagewriter;
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.width = bg.height = 32000;
  return pw::page_file({{"Lists", {bg, pw::placed("List", "fruit", 100, 100, 200, 120,
                                                   {pw::text(4082, "Apple;Banana;Cherry;Damson")})}}});
}

TEST_F(InTempDir, ASecondDragFromAListWaitsUntilTheFirstDropIsOver) {
  const std::string page = file("lists.smt");
  testkit::write_file(page, list_page());
  const TwoDrags cases[] = {
      {"the page's list object", [](Editor &) { return true; }, kApple, kBanana, "Apple"},
      // The directories "." and ".." of the file selection's list.
      {"the directory list of File > Save As",
       [](Editor &e) { return e.choose({kFileMenu, file_entry(F_SAVEAS)}) && e.wait_shows("Save As"); },
       {310, 262}, {310, 277}, "/."},
  };
  for (const TwoDrags &c : cases) {
    SCOPED_TRACE(c.what);
    // Late enough that the second drag comes before it asks on a busy
    // machine too.
    Taker taker(3 * kLateMs);
    ASSERT_TRUE(taker.ready());
    Editor editor(dir.path());
    editor.start({page});
    ASSERT_TRUE(editor.wait_title("SmartObject - " + page));
    ASSERT_TRUE(c.open(editor));
    const auto s = [](int n) { return std::to_string(n); };
    // The first item dropped on the late program; the second taken up at
    // once and dropped where nothing takes it, before the late program has
    // asked for the first.
    xdo({"mousemove", s(c.first.x),    s(c.first.y),    "sleep",     "0.2", "mousedown", "2",   "sleep",
         "0.2",       "mousemove",     s(c.first.x + 40), s(c.first.y + 30), "sleep",   "0.2", "mousemove",
         s(kTakerDrop.x), s(kTakerDrop.y), "sleep", "0.3", "mouseup",   "2",   "sleep",     "0.2", "mousemove",
         s(c.second.x), s(c.second.y), "sleep",     "0.2", "mousedown", "2",   "sleep",     "0.2", "mousemove",
         s(c.second.x + 40), s(c.second.y + 30), "sleep", "0.2", "mousemove", s(kNowhere.x), s(kNowhere.y),
         "sleep",     "0.3",           "mouseup",       "2"});
    const std::string dropped = taker.line();
    ASSERT_EQ(dropped.rfind("dropped ", 0), 0u) << dropped;
    const std::string text = dropped.substr(8);
    const std::string want = c.expected;
    EXPECT_TRUE(text.size() >= want.size() && text.compare(text.size() - want.size(), want.size(), want) == 0)
        << "the first drop got \"" << text << "\"";
    // The editor has taken the second drag and still answers: Escape closes
    // the box, and File > Exit ends it as it should.
    xdo({"mousemove", "400", "300", "key", "Escape"});
    EXPECT_TRUE(editor.wait_gone("Save As"));
    if (editor.choose({kFileMenu, file_entry(F_EXIT)})) {
      EXPECT_EQ(editor.wait_exit(kPatience), 0);
    }
  }
}

}  // namespace
