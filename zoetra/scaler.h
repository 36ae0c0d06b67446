// Coordinate scaler: SmartObject pages keep positions in a virtual space of
// 32000 units each way, shown on a resolution set before a page is read.
#pragma once
#include <cstdint>

constexpr int SCALER_VIRTUAL = 32000;

void SetScalerRes(int horizontal, int vertical);
// Converts in place: to_virtual non-zero (its low byte) turns pixels into
// virtual units, zero virtual units into pixels. Null pointers are skipped.
void ScaleCoordPt(int to_virtual, std::int16_t *x, std::int16_t *y);
