// The presentation program's editing entry points: each of the fourteen
// ends the program with status -1 after its one line, since reaching a page
// editor's dialog there is an internal fault.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "smo/editentry.h"
#include "tests/support/testkit.h"

namespace {

// Pairs a name for the failure trace with a call wrapped to take no arguments, so that entry
// points with different signatures fit in one table.
struct Entry {
  const char *name;
  std::function<void()> call;
};

// The two empty callbacks only give SMOsetLinkOrEmbed something other than null to take; they
// print nothing that could mix with the expected line.
void ok_cb(SmoObject *, int) {}
void cancel_cb(SmoObject *) {}

TEST(RunTimeEditEntries, EveryOneEndsTheProgram) {
  const std::vector<Entry> entries = {
      {"SMOdisplayBlockStyle", [] { SMOdisplayBlockStyle(nullptr); }},
      {"SMOsetDefBlockStyle", [] { SMOsetDefBlockStyle(nullptr); }},
      {"SMOcreateObjectTypeDialog", [] { SMOcreateObjectTypeDialog(nullptr); }},
      {"SMOsetLinkOrEmbed", [] { SMOsetLinkOrEmbed(nullptr, ok_cb, cancel_cb); }},
      {"WyseDisplayPopup", [] { WyseDisplayPopup(nullptr, nullptr); }},
      {"WyseHijackEditMenu", [] { WyseHijackEditMenu(nullptr); }},
      {"WyseSetCutPasteMenu", [] { WyseSetCutPasteMenu(nullptr, 1, 1); }},
      {"WyseReleaseEditMenu", [] { WyseReleaseEditMenu(nullptr); }},
      {"WyseEditCb", [] { WyseEditCb(nullptr, nullptr, nullptr); }},
      {"SMOsetPropListEntrys", [] { SMOsetPropListEntrys(nullptr, 0); }},
      {"SMOpropLST", [] { SMOpropLST(nullptr, nullptr, nullptr); }},
      {"SMOsetPropEdTextField", [] { SMOsetPropEdTextField(nullptr, 0); }},
      {"SMOupdateList", [] { SMOupdateList(nullptr, 0); }},
      {"SMOAskTrueFalse", [] { SMOAskTrueFalse("Really?"); }},
  };
  // An entry dropped from the table fails here instead of going untested.
  ASSERT_EQ(entries.size(), 14u);
  for (const Entry &e : entries) {
    SCOPED_TRACE(e.name);
    // The call ends its process, so it runs in a child and the loop goes on to the next entry.
    // Were it to return, the child would give 0 and fail the status check.
    const testkit::RunResult r = testkit::run_in_child([&] {
      e.call();
      return 0;   // never reached
    }, 5);
    EXPECT_FALSE(r.timed_out);
    // A process's exit status keeps the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "Fatal internal error. CV in SMO UI\n");
  }
}

}  // namespace
