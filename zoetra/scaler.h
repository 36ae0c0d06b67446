// Coordinate scaler: SmartObject pages keep positions in a virtual space of
// 32000 units each way, shown on a resolution set before a page is read.
#pragma once
#include <cstdint>

constexpr int SCALER_VIRTUAL = 32000;

void SetScalerRes(int horizontal, int vertical);
// Converts in place: to_virtual non-zero (its low byte) turns pixels into
// virtual units, zero virtual units into pixels. Null pointers are skipped.
void ScaleCoordPt(int to_virtual, std::int16_t *x, std::int16_t *y);
// The decimal text of a value in a static buffer that the next call
// overwrites; *length (when given) gets its length, sign included.
const char *cvCOORDtoa(std::int16_t value, int *length);
// Converts every number of the text in place, alternately as x and y; a
// word that is not a number is copied and, unless keep_alternation is set,
// counts as a coordinate. 0 when no working buffer can be had. The text
// must have room for the longer result (up to four times its length).
int ScaleCoordStr(int to_virtual, char *text, int keep_alternation);
