// A terminal's thousands of selected lines pasted with the middle button
// into the Selection and Filter of the editor's file selection boxes (File >
// Open, Set Path From File, Save As): each paste is refused with the bell,
// and the editor goes on with its unsaved page, which Save As then writes.
// Before, the first such paste ended the editor (BadLength for X_PolyText8,
// status 1) and the page was lost.
#include "tests/smo/editor/editproc.h"
#include "tests/support/bells.h"
#include "tests/support/deafowner.h"
#include "tests/support/pagereader.h"

namespace {

using namespace editproc;

// The Filter field of a box centred on the main window, above its
// Selection (kFileSelection) by the box's lists.
constexpr Point kFileFilter{kFileSelection.x, kFileSelection.y - 224};

TEST_F(InTempDir, ABigPasteIntoAFileBoxIsRefusedAndTheUnsavedPageIsKept) {
  deafowner::Owner owner({"--text-bytes", std::to_string(400 * 1024)});
  ASSERT_TRUE(owner.ready());
  Editor editor(dir.path());
  editor.start({});
  ASSERT_TRUE(editor.wait_title("SmartObject - untitled"));
  struct Box {
    const char *title;
    int entry;
    bool page_first;   // an unsaved page is made before (Open would ask to save it)
  } const boxes[] = {
      {"Open", F_OPEN, false},
      {"Set Path From File", F_SETPATH, true},
      {"Save As", F_SAVEAS, false},
  };
  for (const Box &b : boxes) {
    SCOPED_TRACE(b.title);
    if (b.page_first) {
      ASSERT_TRUE(editor.choose({kPageMenu, kNewPage}));
      ASSERT_TRUE(editor.wait_shows("New Page"));
      retype(kPageNameField, "Kept");
      ASSERT_TRUE(editor.wait_gone("New Page"));
    }
    ASSERT_TRUE(editor.choose({kFileMenu, file_entry(b.entry)}));
    ASSERT_TRUE(editor.wait_shows(b.title));
    bells::Bells bells;
    int rung = 0;
    for (Point field : {kFileSelection, kFileFilter}) {
      xdo({"mousemove", std::to_string(field.x), std::to_string(field.y), "click", "2"});
      EXPECT_TRUE(wait_until([&] { return bells.rung() > rung || editor.wait_exit(0) != -1; }))
          << "the paste was not refused";
      rung = bells.rung();
      ASSERT_EQ(editor.wait_exit(0), -1) << "the editor ended";
    }
    xdo({"mousemove", std::to_string(kFileSelection.x), std::to_string(kFileSelection.y), "key", "Escape"});
    ASSERT_TRUE(editor.wait_gone(b.title));
  }
  // The page made before is all there: Save As writes it.
  ASSERT_TRUE(editor.choose({kFileMenu, file_entry(F_SAVEAS)}));
  ASSERT_TRUE(editor.wait_shows("Save As"));
  retype(kFileSelection, file("kept.smt"));
  ASSERT_TRUE(wait_until([&] { return testkit::file_exists(file("kept.smt")); })) << "nothing was saved";
  std::vector<pagereader::Page> pages;
  std::string error;
  ASSERT_TRUE(wait_until([&] { return pagereader::read(testkit::read_file(file("kept.smt")), pages, error); }))
      << error;
  EXPECT_NE(std::find_if(pages.begin(), pages.end(), [](const pagereader::Page &p) { return p.name == "Kept"; }),
            pages.end());
  ASSERT_TRUE(editor.choose({kFileMenu, file_entry(F_EXIT)}));
  EXPECT_EQ(editor.wait_exit(kPatience), 0);
}

}  // namespace
