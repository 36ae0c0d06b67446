// Rectangles and points given as icon parameters: a verb word that stands
// for a size of the current run window, or a list of numbers and variables.
#pragma once
#include <cstdint>

struct IcoPacket;

struct RunRect {
  std::int16_t x, y, width, height;
};

// Fill all four fields (the ones not given become 0) and return how many
// values were given, at most `count`.
int RUNparse_icondata(IcoPacket *icon, int slot, RunRect *rect, int count);
int RUNparse_mouse(const char *text, RunRect *rect, int count);
