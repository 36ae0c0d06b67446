// The display icon: shows a picture, a drawn-object file, an animation, a
// smart-text page or a page of SmartObjects in the current run window.
#pragma once
#include "core/dispatch.h"
#include "lib/pvbridge.h"

// Content kinds: verb ids of slot 0.
enum : int {
  DISPLAY_NOTHING = 0,
  DISPLAY_ANIMATION = 102,
  DISPLAY_BY_EXTENSION = 107,   // the kind comes from the file's extension
  DISPLAY_TEXT_PAGE = 235,
  DISPLAY_DRAWN_OBJECTS = 357,
};

// The mode text's working copy holds this many characters.
constexpr int DISPLAY_MODE_MAX = 127;
// Each word RUNparse_effects writes needs this many bytes.
constexpr int EFFECT_WORD_SIZE = DISPLAY_MODE_MAX + 1;

IcoHandle RUNdisplay_proc(CvHandle first, IcoPacket *icon);   // type 1

// Splits an effect text at commas into effect, direction and speed words; a
// missing or empty field is "NONE". White space is kept.
void RUNparse_effects(const char *text, char *effect, char *direction, char *speed);
// Shows a pixmap in the current window in the given mode and frees it.
void display_pixmap(const char *mode, PixRec *picture, int x, int y);
// 1 when shown, 0 on failure.
int display_drawn_objects(const char *path, const char *mode, int x, int y);
// 1 when shown (or a SmartObject page was tried), 0 when a smart-text page
// was not drawn.
int display_text_page(const char *path, const char *page, int x, int y);
// 1 when the file is a SmartObject page file.
int is_page_file(const char *path);
// Publishes the areas of the current window's static objects in
// @_TEXT_AREAS and @_NUM_AREAS.
void set_static_areas();
