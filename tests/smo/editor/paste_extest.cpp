// The page editor while another client owns CLIPBOARD and PRIMARY and never
// answers, or answers late: a person pastes into a dialog's text field, in
// quick succession, and closes the dialog before any paste is over. The
// pastes give up or end, the dialog closes, and the editor goes on
// answering its menus once every paste's time-out has passed.
#include "tests/smo/editor/editproc.h"
#include "tests/support/deafowner.h"
#include "tests/support/wmkit.h"

namespace {

using namespace editproc;

// The time a paste waits for an answer, given to the editor's toolkit.
constexpr int kSelectionTimeoutMs = 2000;

TEST_F(InTempDir, PastesFromAnOwnerThatNeverAnswersLeaveTheEditorRunning) {
  deafowner::Owner owner;
  ASSERT_TRUE(owner.ready());
  Editor editor(dir.path());
  editor.start({"-xrm", "*selectionTimeout: " + std::to_string(kSelectionTimeoutMs)});
  ASSERT_TRUE(editor.wait_title("SmartObject - untitled"));
  ASSERT_TRUE(editor.choose({kFileMenu, file_entry(F_SAVEAS)}));
  ASSERT_TRUE(editor.wait_shows("Save As"));
  // The middle button, Control+V and Shift+Insert, then Escape, each while
  // the pastes before it may still be waiting.
  const Point f = kFileSelection;
  xdo({"mousemove", std::to_string(f.x), std::to_string(f.y), "click", "2", "sleep", "0.3", "key", "ctrl+v", "sleep",
       "0.3", "key", "shift+Insert", "sleep", "0.3", "key", "Escape"});
  EXPECT_TRUE(editor.wait_gone("Save As"));
  // Until each paste's time-out has passed, a paste may still be waiting
  // on widgets of the dialog; the editor takes the time-outs before the
  // clicks that come after them.
  sleep_ms(4 * kSelectionTimeoutMs);
  ASSERT_EQ(editor.wait_exit(200), -1) << "the editor ended";
  ASSERT_TRUE(editor.choose({kFileMenu, file_entry(F_SAVEAS)}));
  ASSERT_TRUE(editor.wait_shows("Save As"));
  xdo({"mousemove", std::to_string(f.x), std::to_string(f.y), "key", "Escape"});
  EXPECT_TRUE(editor.wait_gone("Save As"));
  EXPECT_EQ(editor.wait_exit(200), -1) << "the editor ended";
}

// ---- A file selection closed by the window manager while a paste runs

// The window of that name on the screen, at any depth (a window manager
// puts the programs' windows into frames of its own); 0 when none shows.
Window named_window(Display *d, Window w, const std::string &name) {
  char *n = nullptr;
  XWindowAttributes wa;
  if (XFetchName(d, w, &n) && n) {
    const bool hit = name == n && XGetWindowAttributes(d, w, &wa) && wa.map_state == IsViewable;
    XFree(n);
    if (hit) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = named_window(d, kids[i], name);
    if (kids) XFree(kids);
  }
  return found;
}
Window named_window(Display *d, const std::string &name) { return named_window(d, DefaultRootWindow(d), name); }

// Where the window's top left corner is on the screen.
Point origin_of(Display *d, Window w) {
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y};
}

// A busy owner's answers come this late, within the time a paste waits.
constexpr int kLateAnswerMs = 1200;

// How the person closes the box: each way takes it down while its text
// field may still have a request out.
enum class Close { kWindowManager, kEscape, kCancelButton };
const char *way_name(Close c) {
  return c == Close::kWindowManager ? "the window manager" : c == Close::kEscape ? "Escape" : "Cancel";
}

struct FileBox {
  const char *title;
  int entry;   // in the File menu
  Close way;
};

// The Selection field, where it stands in the box, and the Cancel button,
// from the box's bottom right corner (the box is as wide as its title).
constexpr Point kBoxSelection{126, 282}, kBoxCancelFromCorner{44, 31};

// The middle button and Shift+Insert paste into the box's Selection field
// while another client owns the selections and answers late; the close (by
// the window manager, Escape or Cancel) comes at once, before the answers.
// Motif asks again as each answer comes (the selection's targets first,
// then the text): the box must stay until every request it made is over,
// for the toolkit calls back into the asking field with the answer or the
// time-out. The editor lives on, answers its menus and ends as it should.
TEST_F(InTempDir, AFileSelectionClosedDuringAPasteFromALateOwnerGoesOnlyOnceThePasteIsOver) {
  wmkit::WindowManager wm;
  ASSERT_TRUE(wm.running());
  deafowner::Owner owner({"--answer", std::to_string(kLateAnswerMs), "--report"});
  ASSERT_TRUE(owner.ready());
  Editor editor(dir.path());
  editor.start({"-xrm", "*selectionTimeout: " + std::to_string(kSelectionTimeoutMs)});
  Display *d = editor.display();
  Window main = 0;
  ASSERT_TRUE(wait_until([&] { return (main = named_window(d, "SmartObject - untitled")) != 0; }));
  const FileBox boxes[] = {{"Open", F_OPEN, Close::kWindowManager},
                           {"Save As", F_SAVEAS, Close::kEscape},
                           {"Set Path From File", F_SETPATH, Close::kCancelButton},
                           {"Open", F_OPEN, Close::kCancelButton},
                           {"Save As", F_SAVEAS, Close::kWindowManager}};
  for (const FileBox &b : boxes) {
    SCOPED_TRACE(std::string(b.title) + " closed by " + way_name(b.way));
    // The frame the window manager gave the main window moves everything.
    const Point at = origin_of(d, main);
    const auto on_main = [&](Point p) { return Point{at.x + p.x, at.y + p.y}; };
    ASSERT_TRUE(editor.choose({on_main(kFileMenu), on_main(file_entry(b.entry))}));
    Window box = 0;
    ASSERT_TRUE(wait_until([&] { return (box = named_window(d, b.title)) != 0; }));
    const Point corner = origin_of(d, box);
    const Point field{corner.x + kBoxSelection.x, corner.y + kBoxSelection.y};
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(d, box, &wa));
    const Point cancel{corner.x + wa.width - kBoxCancelFromCorner.x, corner.y + wa.height - kBoxCancelFromCorner.y};
    std::vector<std::string> gesture = {"mousemove", std::to_string(field.x), std::to_string(field.y),
                                        "click",     "2",                     "key",
                                        "shift+Insert"};
    if (b.way == Close::kEscape) gesture.insert(gesture.end(), {"key", "Escape"});
    if (b.way == Close::kCancelButton)
      gesture.insert(gesture.end(), {"mousemove", std::to_string(cancel.x), std::to_string(cancel.y), "click", "1"});
    xdo(gesture);
    if (b.way == Close::kWindowManager) wmkit::send_close(d, box);
    EXPECT_TRUE(wait_until([&] { return named_window(d, b.title) == 0; })) << "the box is still up";
    // Every answer and time-out has come by now; the editor takes them
    // before the clicks that come after.
    sleep_ms(4 * kSelectionTimeoutMs);
    int answered = 0;
    for (const std::string &l : owner.lines()) {
      EXPECT_EQ(l.rfind("gone ", 0), std::string::npos) << "an answer found its asking window gone: " << l;
      answered += l.rfind("answered ", 0) == 0;
    }
    EXPECT_GT(answered, 0) << "the pastes asked nothing";
    ASSERT_EQ(editor.wait_exit(0), -1) << "the editor ended";
  }
  // It still answers its menus, and ends as it should.
  const Point at = origin_of(d, main);
  ASSERT_TRUE(editor.choose({Point{at.x + kFileMenu.x, at.y + kFileMenu.y},
                             Point{at.x + file_entry(F_EXIT).x, at.y + file_entry(F_EXIT).y}}));
  EXPECT_EQ(editor.wait_exit(kPatience), 0);
}

}  // namespace
