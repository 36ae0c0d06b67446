// Save dispatch and the save picture: which picture a save writes (display
// or normal size, whole or selected area) in which colours, and the writer
// each format row calls.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/image/pvtools.h"

// A save runs from DoSave through GenSavePic to a format's writer: the source pixels are picked
// first, then the colour maps, and a SaveSource carries the buffer along with whether it must be
// freed. Source, selection and colours are read from the shared saveChoice, so it must be set
// before a save or a size query. The maps handed out belong to the viewer or are static tables
// here, so callers must not free them. A stream from OpenOutFile has to end in CloseOutFile, which
// decides whether the save counts.
PvSaveChoice saveChoice;
// DoSave refuses a format of these three unless both its saveParams and dialog are set.
PvFormatDialog jpegDialogHooks, tiffDialogHooks, psDialogHooks;

namespace {

// Maps of a black-and-white save (entry 0 black, entry 1 white) and of a
// grey save of a dithered display; whole tables so that any index is safe.
byte bwR[256], bwG[256], bwB[256];
byte greyMap[256];
// The maps of a grey save for a writer that takes no colours choice.
byte writerGrey[256];

// Unless owned is set, pic is borrowed from the viewer and must be neither freed nor changed.
struct SaveSource {
  byte *pic;
  int type, w, h;
  bool owned;  // allocated for this save
};

// Source and selection: GenSavePic's first two steps. With `copy` false
// nothing is allocated (GetSaveSize); `pic` is then not to be used.
bool PickSaveSource(SaveSource *s, bool copy) {
  s->type = picType;
  s->owned = false;
  if (saveChoice.normalSize) {
    s->pic = cpic;
    s->w = cWIDE;
    s->h = cHIGH;
  } else {
    s->pic = epic;
    s->w = eWIDE;
    s->h = eHIGH;
  }
  if (!saveChoice.selectedArea || !HaveSelection()) return true;
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  if (saveChoice.normalSize) {
    // The selection is measured on pic, not on cpic, so x2 and y2 (one past the last pixel) are
    // clipped to pWIDE and pHIGH. With x = -5 and w = 20, x2 is 15 and x becomes 0, leaving a
    // width of 15.
    int x2 = x + w, y2 = y + h;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x2 > pWIDE) x2 = pWIDE;
    if (y2 > pHIGH) y2 = pHIGH;
    if (x2 <= x || y2 <= y) return true;  // nothing of it on the picture: the whole one
    // A selection of the whole of pic is lent without a copy; pic and its size replace the cpic
    // values set above.
    if (x == 0 && y == 0 && x2 == pWIDE && y2 == pHIGH) {
      s->pic = pic;
      s->w = pWIDE;
      s->h = pHIGH;
      return true;
    }
    s->w = x2 - x;
    s->h = y2 - y;
    if (!copy) return true;
    s->pic = PVGetSubImage(pic, picType, pWIDE, pHIGH, x, y, s->w, s->h);
    // Set even when the copy failed: pic is then null, and the caller's free does nothing.
    s->owned = true;
    return s->pic != nullptr;
  }
  // Both corners are converted and the size is taken from their difference after clipping. Corners
  // at -3 and 40 give a width of 40.
  int ex, ey, ex2, ey2;
  CoordP2E(x, y, &ex, &ey);
  CoordP2E(x + w, y + h, &ex2, &ey2);
  if (ex < 0) ex = 0;
  if (ey < 0) ey = 0;
  if (ex2 > eWIDE) ex2 = eWIDE;
  if (ey2 > eHIGH) ey2 = eHIGH;
  if (ex2 <= ex || ey2 <= ey) return true;
  if (ex == 0 && ey == 0 && ex2 == eWIDE && ey2 == eHIGH) return true;
  s->w = ex2 - ex;
  s->h = ey2 - ey;
  if (!copy) return true;
  s->pic = PVGetSubImage(epic, picType, eWIDE, eHIGH, ex, ey, s->w, s->h);
  s->owned = true;
  return s->pic != nullptr;
}

// Replaces the source by a new picture of its own.
void takeNew(SaveSource *s, byte *np) {
  // The new picture must be finished before this call, since it is usually computed from the
  // buffer freed here.
  if (s->owned) free(s->pic);
  s->pic = np;
  s->owned = true;
}

// The colours choice applied to the source; false when memory ran out.
bool ConvertSaveColors(SaveSource *s, int colors, int *nc, byte **rm, byte **gm, byte **bm) {
  *nc = numcols;
  *rm = rMap;
  *gm = gMap;
  *bm = bMap;
  if (s->type == PIC24) {
    if (colors != F_BWDITHER) return true;
    // The curves go in before dithering because the result is PIC8, which GenSavePic's later
    // 24-bit step passes by. A null result means the unadjusted pixels are dithered.
    byte *g = GammifyPic24(s->pic, s->w, s->h);
    byte *d = FSDither(g ? g : s->pic, PIC24, s->w, s->h, nullptr, nullptr, nullptr, 0, 1);
    free(g);
    if (!d) {
      FatalError("unable to malloc dithered picture (DoSave)");
      return false;
    }
    takeNew(s, d);
    s->type = PIC8;
    *nc = 2;
    bwR[0] = bwG[0] = bwB[0] = 0;
    bwR[1] = bwG[1] = bwB[1] = 255;
    *rm = bwR;
    *gm = bwG;
    *bm = bwB;
    return true;
  }
  if (colors == F_REDUCED) {
    *rm = rdisp;
    *gm = gdisp;
    *bm = bdisp;
  }
  if (epicMode == 1 || epicMode == 2) {
    if (colors == F_FULLCOLOR) {
      *rm = rdisp;
      *gm = gdisp;
      *bm = bdisp;
    } else if (colors == F_GREYSCALE) {
      for (int i = 0; i < 256; i++) greyMap[i] = static_cast<byte>(PVgrey(rdisp[i], gdisp[i], bdisp[i]));
      *rm = *gm = *bm = greyMap;
    }
  }
  // Reduced colours with ncols at 0 are dithered like a black-and-white save. A picture that
  // already has two colours keeps its pixels and the maps chosen above. The dither reads rMap,
  // gMap and bMap, whatever maps were chosen before.
  if ((colors == F_BWDITHER || (colors == F_REDUCED && ncols == 0)) && *nc != 2) {
    byte *d = FSDither(s->pic, PIC8, s->w, s->h, rMap, gMap, bMap, 0, 1);
    if (!d) {
      FatalError("unable to malloc dithered picture (DoSave)");
      return false;
    }
    takeNew(s, d);
    *nc = 2;
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in the lowest eight; the cast drops the
    // rest. 0x123456 gives 0x12, 0x34 and 0x56.
    bwR[0] = static_cast<byte>(blkRGB >> 16);
    bwG[0] = static_cast<byte>(blkRGB >> 8);
    bwB[0] = static_cast<byte>(blkRGB);
    bwR[1] = static_cast<byte>(whtRGB >> 16);
    bwG[1] = static_cast<byte>(whtRGB >> 8);
    bwB[1] = static_cast<byte>(whtRGB);
    *rm = bwR;
    *gm = bwG;
    *bm = bwB;
  }
  return true;
}

// Suffixes a format row gives a name; PBM rows by the colours row.
const char *const formatSuffix[F_MAXFMTS] = {"gif", "jpg", "tif", "ps",  "ppm", "ppm", "xbm", "xpm",
                                             "bmp", "ras", "rgb", "tga", "fts", "pm",  nullptr, nullptr};
// The only suffixes that are replaced.
const char *const pictureSuffixes[] = {"gif", "pm",  "pbm", "pgm", "ppm", "pnm",  "bm",   "xbm",
                                       "ras", "bmp", "ps",  "eps", "rgb", "tga",  "xpm",  "fits",
                                       "fts", "jpg", "jpeg", "jfif", "tif", "tiff"};

}  // namespace

// Returns null when there is nothing to save or memory ran out; ptype, w and h are then not set.
// Otherwise the caller frees the picture only if *freeme is 1, as at 0 it is the viewer's own
// buffer.
byte *GenSavePic(int *ptype, int *w, int *h, int *freeme, int *nc, byte **rmap, byte **gmap, byte **bmap) {
  SaveSource s{};
  *freeme = 0;
  if (!PickSaveSource(&s, true) || !s.pic || s.w < 1 || s.h < 1) {
    if (s.owned) free(s.pic);
    return nullptr;
  }
  if (!ConvertSaveColors(&s, saveChoice.colors, nc, rmap, gmap, bmap)) {
    if (s.owned) free(s.pic);
    return nullptr;
  }
  // The colour editor's curves reach 24-bit saves here.
  if (s.type == PIC24)
    if (byte *g = GammifyPic24(s.pic, s.w, s.h)) takeNew(&s, g);
  *ptype = s.type;
  *w = s.w;
  *h = s.h;
  *freeme = s.owned ? 1 : 0;
  return s.pic;
}

// Uses the same clipping as GenSavePic, so both agree on the size. The result of PickSaveSource is
// ignored because it can fail only when copying.
void GetSaveSize(int *w, int *h) {
  SaveSource s{};
  PickSaveSource(&s, false);
  *w = s.w;
  *h = s.h;
}

// Gives the name back unchanged when the format has no suffix, the name has no dot or its suffix
// is not a known one. For a gif row, "a.jpeg" becomes "a.gif" while "a.tar" stays.
std::string FixSaveSuffix(const char *name, int format, int colors) {
  std::string n = name ? name : "";
  if (format < 0 || format >= F_MAXFMTS || !formatSuffix[format]) return n;
  // The search covers the whole path, so "/a.b/pic" yields "b/pic", which matches no known suffix
  // and is left alone.
  const size_t dot = n.rfind('.');
  if (dot == std::string::npos) return n;
  const std::string old = n.substr(dot + 1);
  std::string lower = old;
  for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  bool known = false;
  for (const char *sfx : pictureSuffixes) known = known || lower == sfx;
  if (!known) return n;
  std::string sfx = formatSuffix[format];
  if (format == F_PBMRAW || format == F_PBMASCII)
    sfx = colors == F_GREYSCALE ? "pgm" : colors == F_BWDITHER ? "pbm" : "ppm";
  // The new suffix follows the case of the old one: for gif, "JPG" gives "GIF", "Jpg" gives "Gif",
  // and "jPG" gives "gif".
  bool hasLower = false;
  for (char c : old) hasLower = hasLower || islower(static_cast<unsigned char>(c));
  if (!hasLower) {
    for (char &c : sfx) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  } else if (isupper(static_cast<unsigned char>(old[0]))) {
    sfx[0] = static_cast<char>(toupper(static_cast<unsigned char>(sfx[0])));
  }
  return n.substr(0, dot + 1) + sfx;
}

// Returns -1 when no output was opened, which includes a declined overwrite, and otherwise the
// result of CloseOutFile. The picture's colours come from saveChoice; the colors argument only
// reaches the writer.
int SaveTIFFFile(const char *name, int colors, int compressionRow) {
  FILE *fp = OpenOutFile(name);
  if (!fp) return -1;
  int ptype, w, h, freeme, nc;
  byte *rmap, *gmap, *bmap;
  byte *pic = GenSavePic(&ptype, &w, &h, &freeme, &nc, &rmap, &gmap, &bmap);
  // The output is already open here, so a missing picture must still be closed as an error to drop
  // the temporary file.
  if (!pic) return CloseOutFile(fp, name, 1);
  if (colors == F_REDUCED) colors = F_FULLCOLOR;
  const int err = WriteTIFF(fp, pic, ptype, w, h, rmap, gmap, bmap, nc, colors, outFileName.c_str(),
                            TIFFCompressionCode(compressionRow), picComments);
  if (freeme) free(pic);
  return CloseOutFile(fp, name, err);
}

// Returns 0 on success, -1 for an invalid choice, an unavailable dialog or an output that was not
// opened, and otherwise a nonzero code from the failed step. For the dialog formats 0 means only
// that the hooks were called, not that a file was written.
int DoSave(const char *fullname) {
  const int fmt = saveChoice.format;
  int colors = saveChoice.colors;
  if (fmt < 0 || fmt >= F_MAXFMTS || fmt == F_DELIM1 || colors < F_FULLCOLOR || colors > F_REDUCED) {
    fprintf(stderr, "pv: no 'checked' format or color.  shouldn't happen!\n");
    return -1;
  }
  if (fmt == F_FILELIST) {
    FILE *fp = OpenOutFile(fullname);
    if (!fp) return -1;
    for (int i = 0; namelist && i < numnames; i++) {
      if (!namelist[i]) continue;
      // Relative names get initdir in front, so the list does not depend on the directory it is
      // read from.
      if (namelist[i][0] == '/')
        fprintf(fp, "%s\n", namelist[i]);
      else
        fprintf(fp, "%s/%s\n", initdir, namelist[i]);
    }
    // The stream's error state has to be read before CloseOutFile closes it.
    const int err = ferror(fp) ? 1 : 0;
    const int r = CloseOutFile(fp, fullname, err);
    if (r == 0 && !outFilePiped) PVCreatedFile(fullname);
    return err ? err : r;
  }
  if (fmt == F_JPEG || fmt == F_TIFF || fmt == F_PS) {
    const PvFormatDialog &d = fmt == F_JPEG ? jpegDialogHooks : fmt == F_TIFF ? tiffDialogHooks : psDialogHooks;
    if (!d.saveParams || !d.dialog) {
      FatalError("this format is saved through a dialog that is not available");
      return -1;
    }
    d.saveParams(fullname, colors);
    d.dialog(1);
    return 0;
  }

  int ptype, w, h, freeme, nc;
  byte *rmap, *gmap, *bmap;
  // The picture is made before the output is opened, so a failure here asks no overwrite question
  // and leaves no temporary file.
  byte *pic = GenSavePic(&ptype, &w, &h, &freeme, &nc, &rmap, &gmap, &bmap);
  if (!pic) return 1;
  FILE *fp = OpenOutFile(fullname);
  if (!fp) {
    if (freeme) free(pic);
    return -1;
  }
  // GenSavePic has already applied the reduced maps or the dither, so the writer is told to write
  // the colours as they come.
  if (colors == F_REDUCED) colors = F_FULLCOLOR;
  // The Targa writer takes no colours choice: a grey save hands it grey.
  if (fmt == F_TARGA && colors == F_GREYSCALE) {
    if (ptype == PIC8) {
      // Only the map needs greying for 8-bit pixels. It goes to a table of its own because rmap
      // may be the viewer's map.
      for (int i = 0; i < 256; i++) writerGrey[i] = static_cast<byte>(PVgrey(rmap[i], gmap[i], bmap[i]));
      rmap = gmap = bmap = writerGrey;
    } else if (byte *g = static_cast<byte *>(malloc(static_cast<size_t>(w) * h * 3))) {
      // The count is taken in size_t: 50000 by 50000 pixels is 2500000000, beyond a 32-bit int.
      // The grey goes to a new buffer because pic may be the viewer's.
      for (size_t i = 0; i < static_cast<size_t>(w) * h; i++)
        g[i * 3] = g[i * 3 + 1] = g[i * 3 + 2] = static_cast<byte>(PVgrey(pic[i * 3], pic[i * 3 + 1], pic[i * 3 + 2]));
      if (freeme) free(pic);
      pic = g;
      freeme = 1;
    } else {
      FatalError("unable to malloc grey picture (DoSave)");
      if (freeme) free(pic);
      return CloseOutFile(fp, fullname, 1);
    }
  }
  // A format without a case below stays at 1, so CloseOutFile treats it as failed and keeps the
  // old file.
  int rv = 1;
  switch (fmt) {
    case F_GIF: rv = WriteGIF(fp, pic, ptype, w, h, rmap, gmap, bmap, nc, colors, picComments); break;
    case F_PBMRAW: rv = WritePBM(fp, pic, ptype, w, h, rmap, gmap, bmap, nc, colors, 1, picComments); break;
    case F_PBMASCII: rv = WritePBM(fp, pic, ptype, w, h, rmap, gmap, bmap, nc, colors, 0, picComments); break;
    case F_XBM: rv = WriteXBM(fp, pic, w, h, rmap, gmap, bmap, fullname); break;
    case F_XPM: rv = WriteXPM(fp, pic, ptype, w, h, rmap, gmap, bmap, nc, colors, fullname); break;
    case F_BMP: rv = WriteBMP(fp, pic, ptype, w, h, rmap, gmap, bmap, nc, colors); break;
    case F_SUNRAS: rv = WriteSunRas(fp, pic, ptype, w, h, rmap, gmap, bmap, nc, colors); break;
    case F_IRIS: rv = WriteIRIS(fp, pic, ptype, w, h, rmap, gmap, bmap, nc, colors); break;
    case F_TARGA: rv = WriteTarga(fp, pic, ptype, w, h, rmap, gmap, bmap); break;
    case F_FITS: rv = WriteFITS(fp, pic, ptype, w, h, rmap, gmap, bmap, nc, picComments); break;
    case F_PM: rv = WritePM(fp, pic, ptype, w, h, rmap, gmap, bmap, nc, colors, picComments); break;
  }
  const int r = CloseOutFile(fp, fullname, rv);
  // A piped save leaves no file called fullname, so nothing is announced or listed for it.
  if (r == 0 && !outFilePiped) {
    PVCreatedFile(fullname);
    StickInCtrlList();
  }
  if (freeme) free(pic);
  // The writer's own code takes precedence over the 1 that CloseOutFile returns for the same
  // failure.
  return rv ? rv : r;
}
