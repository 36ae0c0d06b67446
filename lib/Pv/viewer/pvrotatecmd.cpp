// The viewer's commands that turn, mirror or change the kind of the shown
// picture: quarter turns, mirroring (of the selection when there is one)
// and the switch between 8-bit and 24-bit form with its menu marks. The
// loaded, cropped and display pictures are turned or mirrored together; a
// buffer shared with another is changed only once.
#include <utility>

#include "lib/Pv/viewer/pvviewer.h"

void DoRotate(int dir) {
  if (!pic) return;
  RotatePic(pic, picType, &pWIDE, &pHIGH, dir);
  if (cpic && cpic != pic) {
    const int ox = cXOFF, oy = cYOFF, ow = cWIDE, oh = cHIGH;
    if (dir == 0) {
      cYOFF = ox;
      cXOFF = pWIDE - oy - oh;
    } else {
      cXOFF = oy;
      cYOFF = pHIGH - ox - ow;
    }
    RotatePic(cpic, picType, &cWIDE, &cHIGH, dir);
  } else {
    cWIDE = pWIDE;
    cHIGH = pHIGH;
  }
  if (epic && epic != cpic) {
    RotatePic(epic, picType, &eWIDE, &eHIGH, dir);
  } else {
    eWIDE = cWIDE;
    eHIGH = cHIGH;
  }
  if (DEBUG) {
    SetISTR(4, "%d x %d", pWIDE, pHIGH);
    SetISTR(6, "%.5g%% x %.5g%%  (%d x %d)", 100.0 * eWIDE / cWIDE, 100.0 * eHIGH / cHIGH, eWIDE, eHIGH);
  }
}

void Rotate(int dir) {
  if (HaveSelection()) EnableSelection(0);
  DoRotate(dir);
  CreateXImage();
  WRotate();
}

void FlipSelection(int axis) {
  if (!pic) return;
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  CropRect2Rect(&x, &y, &w, &h, 0, 0, pWIDE, pHIGH);
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  const int b = picType == PIC8 ? 1 : 3;
  auto px = [&](int xx, int yy) { return pic + (static_cast<size_t>(yy) * pWIDE + xx) * b; };
  if (axis == 0) {
    for (int yy = y; yy < y + h; ++yy)
      for (int j = 0; j < w / 2; ++j)
        for (int k = 0; k < b; ++k) std::swap(px(x + j, yy)[k], px(x + w - 1 - j, yy)[k]);
  } else {
    for (int xx = x; xx < x + w; ++xx)
      for (int i = 0; i < h / 2; ++i)
        for (int k = 0; k < b; ++k) std::swap(px(xx, y + i)[k], px(xx, y + h - 1 - i)[k]);
  }
  GenerateCpic();
  GenerateEpic(eWIDE, eHIGH);
}

void Flip(int axis) {
  if (HaveSelection()) {
    FlipSelection(axis);
    return;
  }
  FlipPic(pic, pWIDE, pHIGH, axis);
  if (cpic && cpic != pic) FlipPic(cpic, cWIDE, cHIGH, axis);
  if (epic && epic != cpic) FlipPic(epic, eWIDE, eHIGH, axis);
}

void Set824Menus(int mode) {
  if (mode == PIC8) {
    conv24MB.lit[PV_CONV24_8BIT] = 1;
    conv24MB.lit[PV_CONV24_24BIT] = 0;
    dispMB.dim[PV_DISP_NORMCOLORS] = 0;
    dispMB.dim[PV_DISP_PERFCOLORS] = dispMode != 0;
    dispMB.dim[PV_DISP_OWNCMAP] = dispMode != 0;
  } else if (mode == PIC24) {
    conv24MB.lit[PV_CONV24_8BIT] = 0;
    conv24MB.lit[PV_CONV24_24BIT] = 1;
    dispMB.dim[PV_DISP_NORMCOLORS] = 1;
    dispMB.dim[PV_DISP_PERFCOLORS] = 1;
    dispMB.dim[PV_DISP_OWNCMAP] = 1;
  } else {
    conv24MB.lit[PV_CONV24_8BIT] = 0;
    conv24MB.lit[PV_CONV24_24BIT] = 0;
  }
  if (mode == PIC8 || mode == PIC24) {
    epicMode = 0;
    SetEpicMode();
  }
  // The save dialog follows the picture type (Reduced Color is offered
  // for 8-bit pictures only); the colours row stays the user's.
  SetDirSaveMode(0, -1);
}

void Change824Mode(int mode) {
  if (mode == picType) return;
  Set824Menus(mode);
  if (!pic) {
    picType = mode;
    return;
  }
  byte *converted;
  if (mode == PIC24)
    converted = Conv8to24(pic, pWIDE, pHIGH, rorg, gorg, borg);
  else if (mode == PIC8)
    converted = Conv24to8(pic, pWIDE, pHIGH, ncols, rMap, gMap, bMap);
  else
    return;
  if (!converted) {
    FatalError("Ran out of memory in Change824Mode()\n");
    // The marks go back to the picture that stays.
    Set824Menus(picType);
    return;
  }
  const int w = pWIDE, h = pHIGH;
  PVdropImage();
  KillOldPics();
  pic = converted;
  pWIDE = w;
  pHIGH = h;
  picType = mode;
  Set824Menus(mode);
  InstallNewPic();
  PVsetColorsLine();
}
