// Transition effects: the words that name one, and showing new content
// through it.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>

#include "lib/i18n.h"

// One display transition. The caller fills the rectangle, the drawables and
// the colour; translate_effects the first four fields.
struct EffectSpec {
  std::int16_t effect;      // 0 to 11
  std::int16_t direction;   // 0 to 10
  std::int32_t speed;       // step size; 1 by default
  std::int32_t duration;    // pacing time in milliseconds; 0 no waits
  Pixmap source;            // the new content; 0 when filling
  XColor fill_color;        // only its pixel is used
  std::int16_t src_x, src_y;
  Drawable target;          // where the transition is shown; 0 shows nothing
  Drawable target2;         // receives the whole new content afterwards; 0 none
  std::int16_t dst_x, dst_y;
  std::uint16_t width, height;
  std::uint8_t fill;        // 1 fill with the colour, 0 copy from the source
};

// The plain copy, and the effect every word no table knows gives.
constexpr int EFFECT_COPY = 7;
// The direction no effect uses.
constexpr int EFFECT_NO_DIRECTION = 10;

// The words of the message file that name effects, directions, speeds and
// durations, each table ended by a row numbered 0; filled on the first
// translate_effects and kept. The flag stays set until then.
extern MsgKeywordRow effect_words[13];
extern MsgKeywordRow direction_words[12];
extern MsgKeywordRow speed_words[8];
extern MsgKeywordRow duration_words[8];
extern unsigned char effect_words_unloaded;

// Sets effect, direction, speed and duration from the words (the speed word
// may be null; the others are texts, empty for none).
void translate_effects(const char *effect, const char *direction, const char *speed, const char *fourth,
                       EffectSpec *spec);
// Shows the EffectSpec's content on its target, stopping early when *abort turns
// non-zero (null: never); the whole content always ends on the second
// target. 1 when the effect ran to its end, 0 when stopped or refused.
int do_effect(Display *display, GC gc, volatile int *abort, EffectSpec *spec);
// Non-zero while a pacing time-out of do_effect is registered (never once
// do_effect has returned).
int effect_pacing_pending();
