// The picture buffer: an off-screen pixmap holding the last picture a
// picture record loaded, from which restores and sprites take their pixels.
#include "lib/msgfile.h"
#include "zoetra/player.h"
#include "zoetra/playutil.h"

namespace {

unsigned long background_pixel = 0;

// A new buffer is cleared to its background colour: restores and sprites
// that read it before a picture arrives (or after a straight picture draw,
// which resizes the buffer without filling it) show that colour instead of
// whatever the server's memory held.
void clear_buffer() {
  if (!ani::image_bkup_pm || !ani::draw_gc) return;
  XSetForeground(ani::display, ani::draw_gc, background_pixel);
  XFillRectangle(ani::display, ani::image_bkup_pm, ani::draw_gc, 0, 0, image_width, image_height);
}

}  // namespace

int image_bkup_pm_init(unsigned long background) {
  background_pixel = background;
  image_width = 100;
  image_height = 100;
  ani::image_bkup_pm = play_create_pixmap(image_width, image_height, static_cast<unsigned>(ani::dflt_depth));
  if (!ani::image_bkup_pm) {
    cv_error(63, "image_bkuppm", __LINE__);
    return 0;
  }
  clear_buffer();
  return 1;
}

void image_set_size(int width, int height) {
  auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  if (w == image_width && h == image_height) return;
  if (ani::image_bkup_pm) XFreePixmap(ani::display, ani::image_bkup_pm);
  ani::image_bkup_pm = 0;
  image_width = w;
  image_height = h;
  if (w && h) ani::image_bkup_pm = play_create_pixmap(w, h, static_cast<unsigned>(ani::dflt_depth));
  if (!ani::image_bkup_pm) cv_error(63, "image_bkuppm", __LINE__);
  clear_buffer();
}

void image_bkup_pm_quit() {
  if (ani::image_bkup_pm) XFreePixmap(ani::display, ani::image_bkup_pm);
  ani::image_bkup_pm = 0;
}
