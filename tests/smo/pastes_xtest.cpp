// Text fields of a page in the run time while another client owns CLIPBOARD
// and PRIMARY and never answers: a person pastes with the middle button and
// with Shift+Insert, and the flow goes on past the page before the owner's
// time is up. The requests left outstanding time out after the fields are
// gone, and the run time lives on.
#include "tests/core/qdflow.h"
// After the harness (it includes gtest before Xlib).
#include <Xm/Text.h>

#include "smo/smotags.h"
#include "tests/smo/pagekit.h"
#include "tests/support/deafowner.h"
#include "tests/support/pagewriter.h"

namespace pw = pagewriter;

namespace {

constexpr std::uint16_t T_DISPLAY = 1, T_WINDOW = 120, T_EVENTS = 36;
// The time a request waits for an answer, given to the toolkit.
constexpr unsigned long kSelectionTimeoutMs = 3000;

TEST(PagePastes, RequestsLeftUnansweredOutliveTheirFieldsHarmlessly) {
  deafowner::Owner owner;
  ASSERT_TRUE(owner.ready());
  unsigned long was = 0;
  const std::string path = pagekit::page_file(
      "Paste.smt", "Paste", 0xE000, 0xE000, 0xE000,
      {pw::placed("MotifText", "field", 20, 20, 200, 36, {pw::word(TAG_EDIT_MODE, 6114)}),
       pw::placed("ScrolledMotifText", "notes", 20, 80, 240, 120, {pw::text(TAG_VALUE, "notes")})});
  // A run window, the page, the person's cue, and an event wait that runs
  // out (after a second) long before the owner's time is up.
  Flow f;
  const int window = f.add(T_WINDOW, {T("100,100,600,400"), T(""), T("Paste"), T(""), T("WHITE"), T("pastewin")});
  const int page = f.add(T_DISPLAY, {W(235), T(path), T("0,0"), T("Paste")});
  const int cue = f.add(rwh::T_PROBE, {});
  const int wait = f.add(T_EVENTS, {W(261), T("1")});
  f[window].next = static_cast<std::uint16_t>(page);
  f[page].next = static_cast<std::uint16_t>(cue);
  f[cue].next = static_cast<std::uint16_t>(wait);
  f[cue].name = "act";
  pid_t person = -1;
  run_proc_table[rwh::T_PROBE] = {rwh::probe_handler, 0};
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    SmoObject *field = pagekit::find(w, "field"), *notes = pagekit::find(w, "notes");
    if (!field || !notes) return;
    was = XtAppGetSelectionTimeout(AppContext);
    XtAppSetSelectionTimeout(AppContext, kSelectionTimeoutMs);
    auto at = [](Widget wid) {
      int x = 0, y = 0;
      Window child;
      XTranslateCoordinates(XtDisplay(wid), XtWindow(wid), DefaultRootWindow(XtDisplay(wid)), 10, 10, &x, &y, &child);
      return std::vector<std::string>{std::to_string(x), std::to_string(y)};
    };
    const auto a = at(field->widgets[0]), b = at(notes->widgets[1]);
    person = rwh::xdo_later({"mousemove", a[0], a[1], "click", "2", "key", "shift+Insert", "mousemove", b[0], b[1],
                             "click", "2", "key", "shift+Insert"});
  };
  run_course(f, "paste.qd");
  rwh::probe() = nullptr;
  rwh::reap(person);
  ASSERT_GT(person, 0) << "the page's fields were not found";
  // The fields are gone; what they asked times out now.
  rwh::pump(static_cast<int>(4 * kSelectionTimeoutMs));
  if (was) XtAppSetSelectionTimeout(AppContext, was);
  SUCCEED() << "the run time outlived the requests";
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
