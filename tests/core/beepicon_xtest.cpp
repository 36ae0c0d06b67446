// The beep icon rings the bell at its volume: a second client of the server
// reads the loudness of each ring from XKB bell notifications.
#include "tests/core/qdflow.h"

#include <X11/XKBlib.h>

namespace {

constexpr std::uint16_t T_BEEP = 3;

TEST(BeepIcon, RingsAtItsVolume) {
  int event_base = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
  Display *listener = XkbOpenDisplay(nullptr, &event_base, &error_base, &major, &minor, &reason);
  ASSERT_NE(listener, nullptr) << "no XKB: " << reason;
  XkbSelectEvents(listener, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(listener, False);

  const struct {
    qdw::Slot slot;
    int volume;
  } cases[] = {
      {W(161), 100}, {W(182), -25}, {T("150"), 0}, {T("-101"), 0}, {T("-30"), -30}, {T("100"), 100}, {T(""), 0},
  };
  Flow f;
  for (const auto &c : cases) f.add(T_BEEP, {c.slot});
  for (std::size_t i = 1; i < f.file.icons.size(); ++i) f[static_cast<int>(i)].next = static_cast<std::uint16_t>(i + 1);
  run_course(f);

  std::vector<int> heard;
  // A guard of seconds: the bells have rung before the run ended, and
  // only their notices are still on their way.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (heard.size() < std::size(cases) && std::chrono::steady_clock::now() < until) {
    while (XPending(listener)) {
      XEvent ev;
      XNextEvent(listener, &ev);
      auto *xkb = reinterpret_cast<XkbEvent *>(&ev);
      if (ev.type == event_base && xkb->any.xkb_type == XkbBellNotify) heard.push_back(xkb->bell.percent);
    }
    usleep(5000);
  }
  // The server reports the loudness a volume gives from its base loudness.
  XKeyboardState kb;
  XGetKeyboardControl(listener, &kb);
  const int base = kb.bell_percent;
  std::vector<int> want;
  for (const auto &c : cases)
    want.push_back(c.volume >= 0 ? base - base * c.volume / 100 + c.volume : base + base * c.volume / 100);
  EXPECT_EQ(heard, want);
  XCloseDisplay(listener);
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
