// Transition effects. The effect words and the stepped effects come with
// the effects issue; until then every transition is the plain copy, which
// is what an effect word no table knows gives anyway.
#include "zoetra/effect.h"

#include <X11/Intrinsic.h>

#include "lib/display.h"

void translate_effects(const char *, const char *, const char *, const char *, EffectSpec *spec) {
  if (!spec) return;
  spec->direction = 0;
  spec->effect = EFFECT_COPY;
  spec->speed = 1;
  spec->duration = 0;
}

namespace {

struct EffectRun {
  Display *display;
  GC gc;
  volatile int *abort;
  XtAppContext app;
  const EffectSpec *spec;
};

void put(const EffectRun &r, Drawable to, int dx, int dy, unsigned w, unsigned h) {
  const EffectSpec &s = *r.spec;
  if (s.fill)
    XFillRectangle(r.display, to, r.gc, s.dst_x + dx, s.dst_y + dy, w, h);
  else
    XCopyArea(r.display, s.source, to, r.gc, s.src_x + dx, s.src_y + dy, w, h, s.dst_x + dx, s.dst_y + dy);
}

// Expose events and the user's stop key are served after every drawing step.
void pump(const EffectRun &r) {
  if (!r.app) return;
  while (!*r.abort && XEventsQueued(r.display, QueuedAfterFlush) > 0) XtAppProcessEvent(r.app, XtIMAll);
}

int effect_copy(const EffectRun &r) {
  put(r, r.spec->target, 0, 0, r.spec->width, r.spec->height);
  pump(r);
  return 1;
}

}  // namespace

int do_effect(Display *display, GC gc, volatile int *abort, EffectSpec *spec) {
  static volatile int never = 0;
  if (!display || !spec) return 0;
  CliNodeInfo *info = CLIGetNodeInfo(display);
  EffectRun r{display, gc, abort ? abort : &never, info ? info->app : nullptr, spec};
  if (!spec->target || (!spec->fill && !spec->source)) return 0;
  if (spec->fill) XSetForeground(display, gc, spec->fill_color.pixel);
  pump(r);
  int result = effect_copy(r);
  if (!result) {
    put(r, spec->target, 0, 0, spec->width, spec->height);
    pump(r);
  }
  if (spec->target2) {
    put(r, spec->target2, 0, 0, spec->width, spec->height);
    pump(r);
  }
  return result;
}
