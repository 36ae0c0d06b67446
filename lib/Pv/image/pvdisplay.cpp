// The display picture: the loaded (or cropped) picture brought to the size
// it is shown at, raw, dithered or smoothed, and the bookkeeping of the
// picture buffers that may share one another's memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"

namespace {

// Display-menu rows of the display modes.
constexpr int DISP_RAW = 0, DISP_DITH = 1, DISP_SMOOTH = 2;

// Nearest-neighbour scaling of cpic to eWIDE x eHIGH; false when memory ran
// out (reported).
bool scale_nearest() {
  const int b = picType == PIC8 ? 1 : 3;
  const size_t rowbytes = static_cast<size_t>(eWIDE) * b;
  epic = static_cast<byte *>(malloc(rowbytes * static_cast<size_t>(eHIGH)));
  if (!epic) {
    FatalError("GenerateEpic():  unable to malloc 'epic'");
    return false;
  }
  int *cxarr = static_cast<int *>(malloc(sizeof(int) * static_cast<size_t>(eWIDE)));
  if (!cxarr) {
    FatalError("unable to allocate cxarr");
    free(epic);
    epic = nullptr;
    return false;
  }
  for (int x = 0; x < eWIDE; ++x) cxarr[x] = b * static_cast<int>(static_cast<int64_t>(x) * cWIDE / eWIDE);
  for (int y = 0; y < eHIGH; ++y) {
    const byte *src = cpic + static_cast<size_t>(static_cast<int64_t>(y) * cHIGH / eHIGH) * cWIDE * b;
    byte *dst = epic + static_cast<size_t>(y) * rowbytes;
    if (b == 1) {
      for (int x = 0; x < eWIDE; ++x) dst[x] = src[cxarr[x]];
    } else {
      for (int x = 0; x < eWIDE; ++x, dst += 3) {
        const byte *s = src + cxarr[x];
        dst[0] = s[0], dst[1] = s[1], dst[2] = s[2];
      }
    }
  }
  free(cxarr);
  return true;
}

}  // namespace

void FreeEpic() {
  if (egampic && egampic != epic) free(egampic);
  if (epic && epic != cpic) free(epic);
  egampic = nullptr;
  epic = nullptr;
}

void SetEpicMode() {
  switch (epicMode) {
    case 0:
      dispMB.dim[DISP_RAW] = 1;
      dispMB.dim[DISP_DITH] = (ncols <= 0 || picType == PIC24) ? 1 : 0;
      dispMB.dim[DISP_SMOOTH] = 0;
      break;
    case 1:
      dispMB.dim[DISP_RAW] = 0;
      dispMB.dim[DISP_DITH] = 1;
      dispMB.dim[DISP_SMOOTH] = 0;
      break;
    case 2:
      dispMB.dim[DISP_RAW] = 0;
      dispMB.dim[DISP_DITH] = 1;
      dispMB.dim[DISP_SMOOTH] = 1;
      break;
    default:
      break;
  }
}

void GenerateEpic(int width, int height) {
  FreeEpic();
  eWIDE = width;
  eHIGH = height;
  if (!cpic || eWIDE < 1 || eHIGH < 1 || cWIDE < 1 || cHIGH < 1) return;
  if (DEBUG)
    fprintf(stderr, "GenerateEpic(%d,%d) eSIZE=%d,%d cSIZE=%d,%d epicode=%d\n", width, height, eWIDE, eHIGH, cWIDE,
            cHIGH, epicMode);

  // On grey displays the colours shown are the greys of the map: dithering
  // the map's colours against them would turn a blue area black.
  byte grey[256];
  const byte *rm = rMap, *gm = gMap, *bm = bMap;
  if (mono && picType == PIC8) {
    for (int i = 0; i < 256; ++i) grey[i] = static_cast<byte>((11 * rMap[i] + 16 * gMap[i] + 5 * bMap[i]) >> 5);
    rm = gm = bm = grey;
  }

  if (epicMode == 2) {
    if (picType == PIC8)
      epic = SmoothResize(cpic, cWIDE, cHIGH, eWIDE, eHIGH, rm, gm, bm, rdisp, gdisp, bdisp, numcols);
    else
      epic = Smooth24(cpic, 1, cWIDE, cHIGH, eWIDE, eHIGH, nullptr, nullptr, nullptr);
    if (epic) return;
    epicMode = 0;
    SetEpicMode();
  }

  if (cWIDE == eWIDE && cHIGH == eHIGH)
    epic = cpic;
  else if (!scale_nearest())
    return;

  if (picType == PIC8 && epicMode == 1) {
    byte *d = DoColorDither(nullptr, epic, eWIDE, eHIGH, rm, gm, bm, rdisp, gdisp, bdisp, numcols);
    if (d) {
      FreeEpic();
      epic = d;
    } else {
      epicMode = 0;
      SetEpicMode();
    }
  }
  if (DEBUG || pvInteractive)
    SetISTR(6, "%.5g%% x %.5g%%  (%d x %d)", 100.0 * eWIDE / cWIDE, 100.0 * eHIGH / cHIGH, eWIDE, eHIGH);
}

void GenerateCpic() {
  if (!cpic || !pic || cpic == pic) return;
  const int b = picType == PIC8 ? 1 : 3;
  for (int i = 0; i < cHIGH; ++i)
    memcpy(cpic + static_cast<size_t>(i) * cWIDE * b,
           pic + (static_cast<size_t>(cYOFF + i) * pWIDE + static_cast<size_t>(cXOFF)) * b,
           static_cast<size_t>(cWIDE) * b);
}

// The viewer's resize. The viewer's selection rectangle and PostScript
// dialog would be told here; neither exists in this program.
void Resize(int width, int height) {
  if (DEBUG) fprintf(stderr, "Resize(%d,%d)  eSIZE=%d,%d  cSIZE=%d,%d\n", width, height, eWIDE, eHIGH, cWIDE, cHIGH);
  if (width < 1) width = 1;
  if (width > maxWIDE) width = maxWIDE;
  if (height < 1) height = 1;
  if (height > maxHIGH) height = maxHIGH;
  if (width == eWIDE && height == eHIGH && theImage) return;
  if (epicMode == 2) {
    epicMode = 0;
    SetEpicMode();
  }
  GenerateEpic(width, height);
  CreateXImage();
}

// After the viewer replaced pic: new colours, and the crop rectangle and the
// display size applied again.
void InstallNewPic() {
  FreeEpic();
  if (cpic && cpic != pic) free(cpic);
  cpic = nullptr;
  NewPicGetColors(0, 0);
  if (cXOFF < 0 || cYOFF < 0 || cWIDE < 1 || cHIGH < 1 || cXOFF + cWIDE > pWIDE || cYOFF + cHIGH > pHIGH) {
    cXOFF = cYOFF = 0;
    cWIDE = pWIDE;
    cHIGH = pHIGH;
  }
  if (cWIDE == pWIDE && cHIGH == pHIGH) {
    cpic = pic;
  } else {
    cpic = static_cast<byte *>(malloc(static_cast<size_t>(cWIDE) * cHIGH * (picType == PIC8 ? 1 : 3)));
    if (!cpic) {
      FatalError("unable to allocate cropped picture");
      cpic = pic;
      cXOFF = cYOFF = 0;
      cWIDE = pWIDE;
      cHIGH = pHIGH;
    } else {
      GenerateCpic();
    }
  }
  GenerateEpic(eWIDE, eHIGH);
  DrawEpic();
  HandleDispMode();
}

// The viewer's comment window would be refreshed here; it does not exist in
// this program.
void KillOldPics() {
  FreeEpic();
  if (cpic && cpic != pic) free(cpic);
  free(pic);
  pvDestroyImage(theImage);
  theImage = nullptr;
  cpic = epic = egampic = pic = nullptr;
  free(picComments);
  picComments = nullptr;
}

PvSelection pvSel;

void InitSelection() { memset(&pvSel, 0, sizeof pvSel); }
int HaveSelection() { return pvSel.on; }
int GetSelType() { return pvSel.type; }
void PVsetSelection(int x, int y, int w, int h) {
  pvSel.x = x;
  pvSel.y = y;
  pvSel.w = w;
  pvSel.h = h;
  pvSel.on = 1;
}
void GetSelRCoords(int *x, int *y, int *w, int *h) {
  *x = pvSel.x;
  *y = pvSel.y;
  *w = pvSel.w;
  *h = pvSel.h;
}

void CropRect2Rect(int *xp, int *yp, int *wp, int *hp, int bx, int by, int bw, int bh) {
  int x = *xp, y = *yp, x2 = x + *wp - 1, y2 = y + *hp - 1;
  const int bx2 = bx + bw - 1, by2 = by + bh - 1;
  auto clamp = [](int v, int lo, int hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
  };
  x = clamp(x, bx, bx2);
  x2 = clamp(x2, bx, bx2);
  y = clamp(y, by, by2);
  y2 = clamp(y2, by, by2);
  if (x2 < x) x2 = x;
  if (y2 < y) y2 = y;
  *xp = x;
  *yp = y;
  *wp = x2 - x + 1;
  *hp = y2 - y + 1;
}
