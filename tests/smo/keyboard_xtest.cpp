// A Keyboard object inside the run time, with keys that xdotool strikes in
// the run window: a key of its list is reported by the object, and goes on
// to the window's own key handling only when the object passes keys on.
#include "tests/icons/rwharness.h"

#include <X11/keysym.h>

#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "tests/smo/pagekit.h"
#include "tests/support/pagewriter.h"

using rwh::Flow;
using rwh::run_flow;
namespace pw = pagewriter;

namespace {

constexpr int TAG_PASS_ON = 4145;
constexpr int TAG_KEY_DOWN = 4058, TAG_KEY_UP = 4062;
constexpr int POS_LAST_KEY = 10;

// The object's events of `message` in the queue.
int queued(int message) {
  int n = 0;
  for (int i = 0; const SmoObjEvent *e = CV_QueuedEvent(i); ++i) n += e->message == message;
  return n;
}

TEST(KeyboardObject, PassOnDecidesWhetherAListedKeyReachesTheWindow) {
  for (const bool pass_on : {false, true}) {
    SCOPED_TRACE(pass_on ? "passed on" : "kept");
    const pw::Object keys =
        pw::placed("Keyboard", "keys", 0, 0, 0, 0,
                   {pw::text(TAG_KEY_LIST, "Q"), pw::boolean(TAG_PASS_ON, pass_on), pw::boolean(TAG_KEY_DOWN, true),
                    pw::boolean(TAG_KEY_UP, true)});
    const std::string path = pagekit::page_file(pass_on ? "passon.smt" : "keep.smt", "Keys", 0xc000, 0xc000,
                                                0xc000, {keys});
    bool probed = false;
    rwh::probe() = [&](const std::string &, IcoPacket *) {
      probed = true;
      RunWindow &w = rwins[CURRENT_WINDOW];
      SmoObject *obj = pagekit::find(w, "keys");
      ASSERT_NE(obj, nullptr);
      rwh::point_into_window();
      CV_FlushQueue();
      w.last_key = 0;
      rwh::xdo({"key", "q"});
      // The release comes after the press: once the object has reported
      // it, the press has been through every handler of the window.
      ASSERT_TRUE(rwh::pump_until([] { return queued(EV_KEY_UP) == 1; }, 30000)) << "the object saw no q";
      EXPECT_EQ(queued(EV_KEY_DOWN), 1);
      EXPECT_STREQ(SMOvalText(obj, POS_LAST_KEY), "Q");
      EXPECT_EQ(w.last_key, pass_on ? static_cast<std::int32_t>(XK_q) : 0) << "what the window's own handling saw";

      // A key not in the list reaches the window either way, unreported.
      CV_FlushQueue();
      rwh::xdo({"key", "z"});
      EXPECT_TRUE(rwh::pump_until([&] { return w.last_key == static_cast<std::int32_t>(XK_z); }, 30000));
      EXPECT_EQ(queued(EV_KEY_DOWN) + queued(EV_KEY_UP), 0);
      EXPECT_STREQ(SMOvalText(obj, POS_LAST_KEY), "Q");
    };
    Flow f;
    f.create("keywin", "100,100,400,300");
    f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Keys")});
    f.probe("strike");
    run_flow(f);
    EXPECT_TRUE(probed);
    EXPECT_TRUE(rwh::reports().empty());
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
