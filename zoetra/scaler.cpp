// Coordinate scaler.
#include "zoetra/scaler.h"

namespace {

std::int16_t res_x = 1024, res_y = 864;

// Rounds half up on the first decimal of a positive result; the second
// decimal is dropped first, and negative results are truncated, as stored
// pages expect.
std::int16_t scale(std::int16_t v, std::int32_t from, std::int32_t to) {
  if (v == 0 || from == 0) return 0;
  std::int32_t q = static_cast<std::int32_t>(v) * to * 10 / from;
  std::int32_t r = q / 10 + (q % 10 >= 5 ? 1 : 0);
  return static_cast<std::int16_t>(r);
}

}  // namespace

void SetScalerRes(int horizontal, int vertical) {
  res_x = static_cast<std::int16_t>(horizontal);
  res_y = static_cast<std::int16_t>(vertical);
}

void ScaleCoordPt(int to_virtual, std::int16_t *x, std::int16_t *y) {
  bool up = (to_virtual & 0xff) != 0;
  if (x) *x = up ? scale(*x, res_x, SCALER_VIRTUAL) : scale(*x, SCALER_VIRTUAL, res_x);
  if (y) *y = up ? scale(*y, res_y, SCALER_VIRTUAL) : scale(*y, SCALER_VIRTUAL, res_y);
}
