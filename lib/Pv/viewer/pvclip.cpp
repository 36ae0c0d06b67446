// The viewer's picture clipboard: copy, cut, clear and paste of the selected
// area. A copied area travels as a clip block on the root window's
// "PV_CLIPBOARD" property, so another viewer on the display can paste it,
// or in the clip file ~/.pvclip when the property cannot be used.
//
// Clip block, little-endian: length (4, these included), width (2), height
// (2), flags (3), unused (3), 256 colour-table entries of red, green, blue
// (768), then width x height table indices row by row.
#include <X11/Xatom.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/regfile.h"
#include "lib/savefile.h"

int forceClipFile;


namespace {

constexpr char CLIPPROP[] = "PV_CLIPBOARD";
// Width and height are 16-bit fields: no honest block is longer than this.
constexpr unsigned long long MAXCLIP = PV_CLIP_HEAD + 65535ULL * 65535ULL;

unsigned getLen(const unsigned char *b) {
  return static_cast<unsigned>(b[0]) | static_cast<unsigned>(b[1]) << 8 | static_cast<unsigned>(b[2]) << 16 |
         static_cast<unsigned>(b[3]) << 24;
}
int getShort(const unsigned char *b) { return b[0] | b[1] << 8; }
void putLen(unsigned char *b, unsigned v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putShort(unsigned char *b, int v) {
  b[0] = static_cast<unsigned char>(v & 0xff);
  b[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}

const char *clipFileName() {
  static std::string name;
  if (name.empty()) {
    const char *home = getenv("HOME");
    name = std::string(home ? home : ".") + "/.pvclip";
  }
  return name.c_str();
}

std::string textf(const char *fmt, const char *a, const char *b = nullptr) {
  char buf[2048];
  if (b) snprintf(buf, sizeof buf, fmt, a, b);
  else snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

void deleteProperty() {
  Atom a = XInternAtom(theDisp, CLIPPROP, True);
  if (a != None) XDeleteProperty(theDisp, rootW, a);
}

// A block must hold its own header and every pixel its size promises: a
// length field any client can set is not trusted further than that.
bool blockSound(const unsigned char *b, unsigned long long have) {
  if (have < PV_CLIP_HEAD) return false;
  const unsigned long long need = PV_CLIP_HEAD + static_cast<unsigned long long>(getShort(b + 4)) * getShort(b + 6);
  return getLen(b) >= need && have >= need;
}

void refuseDamaged() { ErrPopUp("The clipboard holds a damaged picture block.", "\nShucks!"); }

unsigned char *readProperty(Atom prop) {
  Atom type;
  int fmt;
  unsigned long n, after;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(theDisp, rootW, prop, 0L, 1L, False, XA_STRING, &type, &fmt, &n, &after, &data) !=
          Success ||
      type != XA_STRING || fmt != 8 || n < 4) {
    if (data) XFree(data);
    return nullptr;
  }
  const unsigned len = getLen(data);
  XFree(data);
  if (len < PV_CLIP_HEAD || len > MAXCLIP || static_cast<long long>(len) > pvLimits.maxFileBytes) {
    refuseDamaged();
    return nullptr;
  }
  data = nullptr;
  if (XGetWindowProperty(theDisp, rootW, prop, 0L, static_cast<long>((len + 3) / 4), False, XA_STRING, &type, &fmt,
                         &n, &after, &data) != Success ||
      type != XA_STRING || fmt != 8) {
    if (data) XFree(data);
    return nullptr;
  }
  if (!blockSound(data, n)) {
    XFree(data);
    refuseDamaged();
    return nullptr;
  }
  auto *block = static_cast<unsigned char *>(malloc(len));
  if (!block) {
    XFree(data);
    ErrPopUp("Insufficient memory to retrieve clipboard!", "\nShucks!");
    return nullptr;
  }
  memcpy(block, data, len < n ? len : n);
  XFree(data);
  return block;
}

unsigned char *readFile() {
  const char *fname = clipFileName();
  // A regular file only: a FIFO at the name would hold the viewer up until
  // some writer came, and a device would be read for ever.
  FILE *fp = CVfopen_regular(fname);
  if (!fp) {
    const int e = errno;
    unlink(fname);
    ErrPopUp(textf("Can't read clipboard file '%s'\n\n  %s.", fname, strerror(e)).c_str(), "\nBletch!");
    return nullptr;
  }
  unsigned char lenb[4];
  if (fread(lenb, 1, 4, fp) != 4) {
    const int e = ferror(fp) ? errno : EIO;
    fclose(fp);
    unlink(fname);
    ErrPopUp(textf("Error occurred while reading clipboard file.\n\n  %s.", strerror(e)).c_str(), "\nGlork!");
    return nullptr;
  }
  const unsigned len = getLen(lenb);
  // The length field is only believed as far as the file reaches: a short
  // file claiming a huge block is refused before anything is allocated.
  struct stat st;
  const bool sized = fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode);
  if (len < PV_CLIP_HEAD || len > MAXCLIP || static_cast<long long>(len) > pvLimits.maxFileBytes || !sized ||
      static_cast<long long>(len) > static_cast<long long>(st.st_size)) {
    fclose(fp);
    unlink(fname);
    refuseDamaged();
    return nullptr;
  }
  auto *block = static_cast<unsigned char *>(malloc(len));
  if (!block) {
    fclose(fp);
    ErrPopUp("Insufficient memory to retrieve clipboard!", "\nShucks!");
    return nullptr;
  }
  memcpy(block, lenb, 4);
  const size_t got = fread(block + 4, 1, len - 4, fp);
  const int e = ferror(fp) ? errno : EIO;
  fclose(fp);
  if (got != len - 4) {
    free(block);
    unlink(fname);
    ErrPopUp(textf("Error occurred while reading clipboard file.\n\n  %s.", strerror(e)).c_str(), "\nNertz!");
    return nullptr;
  }
  if (!blockSound(block, len)) {
    free(block);
    unlink(fname);
    refuseDamaged();
    return nullptr;
  }
  return block;
}

// The clip file is replaced whole: written beside its place, synced, then
// renamed over it, so a reader never sees half a block. A write that fails
// leaves the clip that was there before.
void writeFile(const unsigned char *block, unsigned len) {
  const char *fname = clipFileName();
  CvSaveFile out(fname);
  if (out.failed()) {
    ErrPopUp(textf("Can't write clipboard file '%s'\n\n  %s.", fname, strerror(out.error())).c_str(), "\nBletch!");
    return;
  }
  out.write(block, len);
  if (!out.commit())
    ErrPopUp(textf("Error occurred while writing to clipboard file.\n\n  %s.", strerror(out.error())).c_str(),
             "\nGlork!");
}

// The selected area as a clip block: an 8-bit picture keeps its indices and
// map; a 24-bit one is reduced to at most 256 colours for the block.
unsigned char *takeSelection() {
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  CropRect2Rect(&x, &y, &w, &h, 0, 0, pWIDE, pHIGH);
  if (!pic || w < 1 || h < 1 || w > 65535 || h > 65535) return nullptr;
  const size_t n = static_cast<size_t>(w) * h, len = PV_CLIP_HEAD + n;
  if (len > 0xffffffffULL) return nullptr;
  auto *block = static_cast<unsigned char *>(calloc(len, 1));
  if (!block) {
    ErrPopUp("Error:  Unable to allocate memory for this operation.", "\nOk");
    return nullptr;
  }
  putLen(block, static_cast<unsigned>(len));
  putShort(block + 4, w);
  putShort(block + 6, h);
  unsigned char *table = block + 14, *px = block + PV_CLIP_HEAD;
  byte *sub = PVGetSubImage(pic, picType, pWIDE, pHIGH, x, y, w, h);
  if (!sub) {
    free(block);
    return nullptr;
  }
  if (picType == PIC8) {
    for (int i = 0; i < 256; ++i) table[i * 3] = rMap[i], table[i * 3 + 1] = gMap[i], table[i * 3 + 2] = bMap[i];
    memcpy(px, sub, n);
  } else {
    byte r[256] = {}, g[256] = {}, b[256] = {};
    byte *p8 = Conv24to8(sub, w, h, 256, r, g, b);
    if (!p8) {
      free(sub);
      free(block);
      return nullptr;
    }
    for (int i = 0; i < 256; ++i) table[i * 3] = r[i], table[i * 3 + 1] = g[i], table[i * 3 + 2] = b[i];
    memcpy(px, p8, n);
    free(p8);
  }
  free(sub);
  return block;
}

int nearestEntry(int r, int g, int b) {
  int best = 0;
  long bestd = -1;
  for (int i = 0; i < numcols || (numcols == 0 && i < 256); ++i) {
    const long d = (r - rMap[i]) * (r - rMap[i]) + (g - gMap[i]) * (g - gMap[i]) + (b - bMap[i]) * (b - bMap[i]);
    if (bestd < 0 || d < bestd) bestd = d, best = i;
  }
  return best;
}

// The block into the selection's top-left corner, clipped to the picture.
void pasteBlock(const unsigned char *block) {
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  const int bw = getShort(block + 4), bh = getShort(block + 6);
  const unsigned char *table = block + 14, *px = block + PV_CLIP_HEAD;
  for (int j = 0; j < bh && j < h; ++j) {
    const int py = y + j;
    if (py < 0 || py >= pHIGH) continue;
    for (int i = 0; i < bw && i < w; ++i) {
      const int pxx = x + i;
      if (pxx < 0 || pxx >= pWIDE) continue;
      const unsigned char *c = table + px[static_cast<size_t>(j) * bw + i] * 3;
      const size_t at = static_cast<size_t>(py) * pWIDE + pxx;
      if (picType == PIC24) {
        pic[at * 3] = c[0], pic[at * 3 + 1] = c[1], pic[at * 3 + 2] = c[2];
      } else {
        pic[at] = static_cast<byte>(nearestEntry(c[0], c[1], c[2]));
      }
    }
  }
  GenerateCpic();
  GenerateEpic(eWIDE, eHIGH);
  DrawEpic();
}

}  // namespace

void SaveToClip(const unsigned char *block) {
  if (!block) return;
  const unsigned len = getLen(block);
  if (forceClipFile) {
    deleteProperty();
  } else {
    Atom prop = XInternAtom(theDisp, CLIPPROP, False);
    xerrcode = 0;
    XChangeProperty(theDisp, rootW, prop, XA_STRING, 8, PropModeReplace, block, static_cast<int>(len));
    XSync(theDisp, False);
    if (!xerrcode) return;
    XDeleteProperty(theDisp, rootW, prop);
  }
  writeFile(block, len);
}

unsigned char *PVreadClipFile() { return readFile(); }

unsigned char *ReadClip() {
  if (forceClipFile) deleteProperty();
  Atom prop = XInternAtom(theDisp, CLIPPROP, True);
  if (prop != None) {
    Atom type;
    int fmt;
    unsigned long n, after;
    unsigned char *data = nullptr;
    const bool there = XGetWindowProperty(theDisp, rootW, prop, 0L, 1L, False, XA_STRING, &type, &fmt, &n, &after,
                                          &data) == Success &&
                       type == XA_STRING && fmt == 8 && n >= 1;
    if (data) XFree(data);
    if (there) return readProperty(prop);
  }
  return readFile();
}

int PasteAllowed() {
  if (useroot) return 0;
  if (!forceClipFile && XInternAtom(theDisp, CLIPPROP, True) != None) return 1;
  return access(clipFileName(), F_OK) == 0 ? 1 : 0;
}

int CutAllowed() { return but[BUT_CROP].active; }

void DoImgCopy() {
  if (!HaveSelection()) return;
  if (unsigned char *block = takeSelection()) {
    SaveToClip(block);
    free(block);
    FlashSelection(2);
    SetCursors(-1);
  }
}

void DoImgCut() {
  if (!HaveSelection()) return;
  FlashSelection(2);
  if (unsigned char *block = takeSelection()) {
    SaveToClip(block);
    free(block);
    ClearSelectionArea();
    SetCursors(-1);
  }
}

void DoImgClear() {
  if (!HaveSelection()) return;
  FlashSelection(2);
  ClearSelectionArea();
  SetCursors(-1);
}

void DoImgPaste() {
  if (!PasteAllowed()) {
    XBell(theDisp, 0);
    return;
  }
  unsigned char *block = ReadClip();
  if (!block) return;
  if (HaveSelection()) {
    pasteBlock(block);
  } else {
    const int w = getShort(block + 4), h = getShort(block + 6);
    if (w > 0 && h > 0) {
      PVsetSelRect(cXOFF + cWIDE / 2 - w / 2, cYOFF + cHIGH / 2 - h / 2, w, h);
      EnableSelection(1);
    }
  }
  free(block);
  SetCursors(-1);
}

void ClearSelectionArea() {
  if (!HaveSelection() || !pic) return;
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  CropRect2Rect(&x, &y, &w, &h, 0, 0, pWIDE, pHIGH);
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      const size_t at = static_cast<size_t>(j) * pWIDE + i;
      if (picType == PIC24) {
        pic[at * 3] = static_cast<byte>(clearR);
        pic[at * 3 + 1] = static_cast<byte>(clearG);
        pic[at * 3 + 2] = static_cast<byte>(clearB);
      } else {
        pic[at] = static_cast<byte>(editColor);
      }
    }
  GenerateCpic();
  GenerateEpic(eWIDE, eHIGH);
  DrawEpic();
}
