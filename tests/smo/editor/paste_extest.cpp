// The page editor while another client owns CLIPBOARD and PRIMARY and never
// answers: a person pastes into a dialog's text field every way there is,
// in quick succession, and closes the dialog before any paste has given
// up. The pastes give up and do nothing, the dialog closes, and the editor
// goes on answering its menus once every paste's time-out has passed.
#include "tests/smo/editor/editproc.h"
#include "tests/support/deafowner.h"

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

}  // namespace
