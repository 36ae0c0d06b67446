// The page editor's own editing entry points and object menus, linked in
// place of the run time's fatal ones: none of them ends the program. The
// link-or-embed question answers link, the True/False question is asked
// through the Yes/No box (no box without a display: False).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "smo/defclass.h"
#include "smo/editentry.h"
#include "smo/smoclasses.h"
#include "tests/support/testkit.h"

namespace {

int linked = -1;
void ok_cb(SmoObject *, int link) { linked = link; }
void cancel_cb(SmoObject *) { linked = -2; }

TEST(EditorEditEntries, NoneEndsTheEditor) {
  const std::vector<std::function<void()>> entries = {
      [] { SMOdisplayBlockStyle(nullptr); },
      [] { SMOsetDefBlockStyle(nullptr); },
      [] { SMOcreateObjectTypeDialog(nullptr); },
      [] { SMOsetLinkOrEmbed(nullptr, ok_cb, cancel_cb); },
      [] { WyseDisplayPopup(nullptr, nullptr); },
      [] { WyseHijackEditMenu(nullptr); },
      [] { WyseSetCutPasteMenu(nullptr, 1, 1); },
      [] { WyseReleaseEditMenu(nullptr); },
      [] { WyseEditCb(nullptr, nullptr, nullptr); },
      [] { SMOsetPropListEntrys(nullptr, 0); },
      [] { SMOpropLST(nullptr, nullptr, nullptr); },
      [] { SMOsetPropEdTextField(nullptr, 0); },
      [] { SMOupdateList(nullptr, 0); },
      [] { SMOAskTrueFalse("Really?"); },
      [] { SMOdefaultOBJMenu(nullptr, 1, nullptr); },
      [] { SMOdefaultOBJMenu(nullptr, 2, nullptr); },
      [] { SMOdefaultOBJMenu(nullptr, 3, nullptr); },
      [] { SMObackMenu(nullptr, 0, nullptr); },
      [] { SMObackMenu(nullptr, 1, nullptr); },
      [] { SMObackMenu(nullptr, 2, nullptr); },
  };
  ASSERT_EQ(entries.size(), 20u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const testkit::RunResult r = testkit::run_in_child([&] {
      entries[i]();
      return 7;   // the entry came back
    }, 5);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out.find("Fatal internal error"), std::string::npos);
    EXPECT_EQ(r.err.find("Fatal error"), std::string::npos);
  }
}

TEST(EditorEditEntries, LinkOrEmbedAnswersLink) {
  linked = -1;
  SMOsetLinkOrEmbed(nullptr, ok_cb, cancel_cb);
  EXPECT_EQ(linked, 1);
  EXPECT_EQ(SMOAskTrueFalse("Really?"), 0);
}

}  // namespace
