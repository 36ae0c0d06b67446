// PostScript writer: Encapsulated PostScript of the save picture placed on
// the page as the PostScript dialog sets it; hexadecimal data for image or
// colorimage, run-length coded through a colour map for 8-bit pictures when
// asked, and an optional 1-bit EPSI preview.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <new>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/formats/pvwbuf.h"
#include "lib/Pv/image/pvtools.h"

// Turns a picture and a page layout into a complete PostScript file. writePS opens the output,
// obtains the picture and hands both to WritePS, which wraps writePSData so that exhausted memory
// becomes an error return. writePSData writes header, optional preview, page setup and an image
// operator, and the pixel data must follow that operator directly because the PostScript reads it
// from the file being executed. Text goes straight to the FILE while pixel data pass through a
// PvOutBuf on the same FILE, so the buffer has to be flushed before more text is written.
const double psPaperSizes[PS_NPAPERS][2] = {
    {8.5, 11.0}, {8.268, 11.693}, {7.205, 10.118}, {11.693, 16.535},
    {8.5, 14.0}, {11.0, 17.0},    {3.875, 4.875},  {0.945, 1.417},
};
// Same order as psPaperSizes; entries 6 and 7 are the film formats that writePSData also treats
// apart.
const double psPaperMargins[PS_NPAPERS] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.275, 0.078};

namespace {

constexpr const char *PS_VERSION = "1.0";
// 72 digits are 36 bytes, or 288 one-bit pixels; the line count in epsPreview relies on that 288.
// It must stay even, as digits are counted in pairs.
constexpr int HEXLINE = 72;  // hexadecimal digits a line

// Rounds to thousandths with halves going up: 1.2345 becomes 1.235.
double round3(double x) { return floor(x * 1000 + 0.5) / 1000; }

const char HEX[] = "0123456789abcdef";

// Hexadecimal bytes, a new line after every 72 digits; `digits` carries the
// count along a row.
struct HexOut {
  PvOutBuf *out;
  int digits = 0;
  void byte1(int v) {
    // Room for two digits and a possible newline is asked for up front; only what was filled is
    // committed.
    byte *d = out->room(3);
    d[0] = static_cast<byte>(HEX[(v >> 4) & 15]);
    d[1] = static_cast<byte>(HEX[v & 15]);
    digits += 2;
    if (digits >= HEXLINE) {
      d[2] = '\n';
      digits = 0;
      out->commit(3);
    } else {
      out->commit(2);
    }
  }
  void endRow() {
    // A row that ended exactly on a full line already has its newline, so no blank line follows
    // it.
    if (digits) out->put('\n');
    digits = 0;
  }
};

// Fallback for interpreters without colorimage: mergeprocs joins the caller's data procedure with
// colortogray, and the plain image operator gets the grey result. It uses `grays`, `npixls` and
// `rgbindx`, which writePSData defines beforehand. The weights 20, 32 and 12 add up to 64, so
// white stays white: 255 * 64 / 64 = 255.
void WriteColorimageProc(FILE *fp) {
  static const char *const lines[] = {
      "% define 'colorimage' if it isn't defined\n",
      "/colorimage where   % do we know about 'colorimage'?\n",
      "  { pop }           % yes: pop off the 'dict' returned\n",
      "  {                 % no:  define one\n",
      "    /colortogray {  % define an RGB->I function\n",
      "      /rgbdata exch store    % call input 'rgbdata'\n",
      "      rgbdata length 3 idiv\n",
      "      /npixls exch store\n",
      "      /rgbindx 0 store\n",
      "      0 1 npixls 1 sub {\n",
      "        grays exch\n",
      "        rgbdata rgbindx       get 20 mul    % Red\n",
      "        rgbdata rgbindx 1 add get 32 mul    % Green\n",
      "        rgbdata rgbindx 2 add get 12 mul    % Blue\n",
      "        add add 64 idiv      % I = .5G + .31R + .18B\n",
      "        put\n",
      "        /rgbindx rgbindx 3 add store\n",
      "      } for\n",
      "      grays 0 npixls getinterval\n",
      "    } bind def\n\n",
      "    % join two procedures into one\n",
      "    /mergeprocs {\n",
      "      dup length\n",
      "      3 -1 roll\n",
      "      dup\n",
      "      length\n",
      "      dup\n",
      "      5 1 roll\n",
      "      3 -1 roll\n",
      "      add\n",
      "      array cvx\n",
      "      dup\n",
      "      3 -1 roll\n",
      "      0 exch\n",
      "      putinterval\n",
      "      dup\n",
      "      4 2 roll\n",
      "      putinterval\n",
      "    } bind def\n\n",
      "    /colorimage {\n",
      "      pop pop     % remove 'false 3' operands\n",
      "      {colortogray} mergeprocs\n",
      "      image\n",
      "    } bind def\n",
      "  } ifelse          % end of 'false' case\n\n\n\n",
  };
  for (const char *l : lines) fputs(l, fp);
}

// readhexstring runs at once and takes hex digits until `cmap` is full, skipping blanks and
// newlines. The string's length must therefore match the entries written exactly; were it longer,
// the reader would go on into the program text. Grey output stores one byte an entry instead of
// three.
void WritePSColormap(FILE *fp, bool color, int nc, const byte *rmap, const byte *gmap, const byte *bmap) {
  fprintf(fp, "%% define the colormap\n");
  fprintf(fp, "/cmap %d string def\n\n\n", nc * (color ? 3 : 1));
  fprintf(fp, "%% load up the colormap\n");
  fprintf(fp, "currentfile cmap readhexstring\n");
  for (int i = 0; i < nc; i++) {
    if (color)
      fprintf(fp, "%02x%02x%02x ", rmap[i], gmap[i], bmap[i]);
    else
      fprintf(fp, "%02x ", PVgrey(rmap[i], gmap[i], bmap[i]));
    if ((i % 10) == 9) putc('\n', fp);
  }
  if (nc % 10) putc('\n', fp);
  fprintf(fp, "pop pop   %% lose return values from readhexstring\n\n\n");
}

// The PostScript counterpart of EncodeRLELine. Count byte 0x82 (130) is a literal of 130 - 127 = 3
// indices; 0x04 repeats one index 5 times. Indices are looked up in `cmap`, so WritePSColormap has
// to come first. `block` holds 384 bytes, the longest block of 128 pixels at 3 bytes each.
void WriteRLECmapProc(FILE *fp, bool color) {
  const int n = color ? 3 : 1;
  fprintf(fp, "%% rlecmapimage expects to have 'w h bits matrix' on stack\n");
  fprintf(fp, "/rlecmapimage {\n");
  fprintf(fp, "  /buffer 1 string def\n");
  fprintf(fp, "  /rgbval %d string def\n", 3);
  fprintf(fp, "  /block  384 string def\n\n");
  fprintf(fp, "  %% read one block, return its colours\n");
  fprintf(fp, "  { currentfile buffer readhexstring pop\n");
  fprintf(fp, "    /bcount exch 0 get def\n");
  fprintf(fp, "    bcount 128 ge\n");
  fprintf(fp, "    {  %% literal block: bcount - 127 indices follow\n");
  fprintf(fp, "      0 1 bcount 128 sub\n");
  fprintf(fp, "      { currentfile buffer readhexstring pop pop\n");
  fprintf(fp, "        /rgbval cmap buffer 0 get %d mul %d getinterval def\n", n, n);
  fprintf(fp, "        block exch %d mul rgbval putinterval\n", n);
  fprintf(fp, "      } for\n");
  fprintf(fp, "      block  0  bcount 127 sub %d mul  getinterval\n", n);
  fprintf(fp, "    }\n\n");
  fprintf(fp, "    { %% run block: one index, bcount + 1 times\n");
  fprintf(fp, "      currentfile buffer readhexstring pop pop\n");
  fprintf(fp, "      /rgbval cmap buffer 0 get %d mul %d getinterval def\n", n, n);
  fprintf(fp, "      0 1 bcount { block exch %d mul rgbval putinterval } for\n", n);
  fprintf(fp, "      block 0 bcount 1 add %d mul getinterval\n", n);
  fprintf(fp, "    } ifelse\n");
  fprintf(fp, "  } %% end of data procedure\n\n");
  fprintf(fp, "  %s\n", color ? "false 3 colorimage" : "image");
  fprintf(fp, "} bind def\n\n\n");
}

}  // namespace

// Packs the lowest bit of each pixel, leftmost pixel in the highest bit. A width of 10 takes two
// bytes, the second ending in 6 padding bits, which `invert` flips along with the rest. Returns -1
// on a write error, 1 after writing rows and 0 when h is not positive.
int WriteBitsHex(FILE *fp, const byte *pic, const char *prefix, int w, int h, int invert) {
  const int inv = invert ? 0xff : 0;
  const size_t plen = strlen(prefix);
  PvOutBuf out(fp);
  for (int y = 0; y < h; y++) {
    const byte *row = pic + static_cast<size_t>(y) * w;
    out.put(prefix, plen);
    int digits = 0;
    for (int x = 0; x < w; x += 8) {
      int v = 0;
      for (int k = 0; k < 8; k++) v = (v << 1) | (x + k < w ? (row[x + k] & 1) : 0);
      v = (v ^ inv) & 0xff;
      out.put(HEX[v >> 4]);
      out.put(HEX[v & 15]);
      digits += 2;
      // Breaks only if more pixels follow: a row of 288 pixels fills one line exactly and must not
      // leave a second line with just the prefix.
      if (digits >= HEXLINE && x + 8 < w) {
        out.put('\n');
        out.put(prefix, plen);
        digits = 0;
      }
    }
    out.put('\n');
    // A failed write stops the rows.
    if (ferror(fp)) return -1;
  }
  out.flush();
  return ferror(fp) ? -1 : h > 0 ? 1 : 0;
}

// Codes one row into runs (count - 1, value) and literals (0x80 + count - 1, values). Pixels 5 5 5
// 7 8 8 give 02 05, then 81 07 08, then 00 08: a repeat ends a literal, and the repeated pixel
// opens a new block. A block of n pixels takes at most n + 1 bytes, so `out` needs up to 2 * w.
int EncodeRLELine(const byte *in, byte *out, int w) {
  byte block[128];
  int blen = 0, o = 0;
  bool literal = false;
  // Does nothing on an empty block, which happens when w is 0 or the row ended just as a block
  // filled up.
  auto emit = [&] {
    if (!blen) return;
    if (literal) {
      out[o++] = static_cast<byte>((blen - 1) | 0x80);
      memcpy(out + o, block, static_cast<size_t>(blen));
      o += blen;
    } else {
      out[o++] = static_cast<byte>(blen - 1);
      out[o++] = block[0];
    }
    blen = 0;
    literal = false;
  };
  for (int i = 0; i < w; i++) {
    const byte c = in[i];
    if (blen == 0) {
      block[blen++] = c;
    } else if (!literal) {
      if (c == block[blen - 1]) {
        block[blen++] = c;
      } else if (blen == 1) {
        // A single pixel is not yet decided; a different second one makes the block a literal.
        literal = true;
        block[blen++] = c;
      } else {
        emit();
        block[blen++] = c;
      }
    } else if (c != block[blen - 1]) {
      block[blen++] = c;
    } else {
      emit();
      block[blen++] = c;
    }
    // 128 is the most that fits: count - 1 has 7 bits, and the PostScript `block` string has room
    // for no more.
    if (blen == 128) emit();
  }
  emit();
  return o;
}

// Returns 0 on success and 1 on failure. The header's line count must agree with what WriteBitsHex
// breaks into lines.
int epsPreview(FILE *fp, byte *pic, int ptype, int colorrow, int w, int h, byte *rmap, byte *gmap, byte *bmap,
               int landscape) {
  std::unique_ptr<byte, decltype(&free)> rot(nullptr, free);
  if (landscape) {
    const size_t n = static_cast<size_t>(w) * h * (ptype == PIC24 ? 3 : 1);
    // malloc(0) may return null, which would look like a lack of memory.
    rot.reset(static_cast<byte *>(malloc(n ? n : 1)));
    if (!rot) {
      FatalError("can't alloc mem to rotate image in epsPreview");
      return 1;
    }
    memcpy(rot.get(), pic, n);
    // Turns a copy, since the caller still writes its image data from `pic`. The new width and
    // height land in this function's own parameters, leaving the caller's unchanged.
    RotatePic(rot.get(), ptype, &w, &h, 0);
    pic = rot.get();
  }
  std::unique_ptr<byte, decltype(&free)> dith(nullptr, free);
  const byte *bits;
  int invert;
  if (colorrow == F_BWDITHER && ptype == PIC8) {
    bits = pic;
    // In the preview a set bit is black.
    invert = !(PVgrey(rmap[1], gmap[1], bmap[1]) < PVgrey(rmap[0], gmap[0], bmap[0]));
  } else {
    dith.reset(FSDither(pic, ptype, w, h, rmap, gmap, bmap, 0, 1));
    if (!dith) {
      fprintf(stderr, "Unable to malloc in epsPreview\n");
      return 1;
    }
    bits = dith.get();
    invert = 1;
  }
  // Each row takes w / 288 lines, rounded up: 288 pixels need 1 line, 289 need 2.
  fprintf(fp, "%%%%BeginPreview: %d %d %d %d\n", w, h, 1, h * ((w + 287) / 288));
  const int r = WriteBitsHex(fp, bits, "% ", w, h, invert);
  fprintf(fp, "%%%%EndPreview\n");
  return r < 0 ? 1 : 0;
}

// At 100 percent a pixel is 1/72 inch. A 720 by 360 picture at 50 percent on paper 0, upright: 5
// by 2.5 inches, posx (8.5 - 5) / 2 = 1.75, posy (11 - 2.5) / 2 = 4.25. An unknown paper falls
// back to 0. A picture larger than the page gets a negative position.
PSLayout PSCenteredLayout(int paper, int landscape, int w, int h, double percent) {
  PSLayout lay;
  if (paper < 0 || paper >= PS_NPAPERS) paper = 0;
  lay.paper = paper;
  lay.landscape = landscape ? 1 : 0;
  lay.pageW = psPaperSizes[paper][landscape ? 1 : 0];
  lay.pageH = psPaperSizes[paper][landscape ? 0 : 1];
  lay.width = round3(w / 72.0 * (percent / 100));
  lay.height = round3(h / 72.0 * (percent / 100));
  lay.posx = round3((lay.pageW - lay.width) / 2);
  lay.posy = round3((lay.pageH - lay.height) / 2);
  return lay;
}

namespace {

int writePSData(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int colorrow,
            const char *title, const PSLayout &lay) {
  if (colorrow < F_FULLCOLOR || colorrow > F_REDUCED) {
    FatalError("unknown colorType in writePS()");
    return 1;
  }
  const double wPts = lay.width * 72, hPts = lay.height * 72;
  const int left = static_cast<int>(lay.posx * 72 + 0.5);
  // posy is measured from the top of the page, PostScript's y from the bottom. For an 11 inch
  // page, posy 4.25 and height 2.5: (11 - 6.75) * 72 = 306.
  const int bottom = static_cast<int>((lay.pageH - (lay.posy + lay.height)) * 72 + 0.5);
  const int W = static_cast<int>(wPts + 0.5), H = static_cast<int>(hPts + 0.5);

  // Black-and-white data are 0/1 pixels; a 24-bit picture given as black
  // and white is split at mid grey.
  std::vector<byte> bw;
  // Pixel 1 is white. The map and `bw` are declared at function level because `pic` and the colour
  // maps point into them until the end.
  byte bwmap[2] = {0, 255};
  if (colorrow == F_BWDITHER && ptype == PIC24) {
    const size_t n = static_cast<size_t>(w) * h;
    bw.resize(n);
    for (size_t i = 0; i < n; i++) bw[i] = PVgrey(pic[i * 3], pic[i * 3 + 1], pic[i * 3 + 2]) >= 128;
    pic = bw.data();
    ptype = PIC8;
    rmap = gmap = bmap = bwmap;
  }

  fprintf(fp, "%%!PS-Adobe-2.0 EPSF-2.0\n");
  fprintf(fp, "%%%%Title: %s\n", title ? title : "");
  fprintf(fp, "%%%%Creator: PV picture viewer %s\n", PS_VERSION);
  if (!lay.landscape) {
    fprintf(fp, "%%%%BoundingBox: %d %d %d %d\n", left, bottom, left + W, bottom + H);
  } else {
    // The box is in unrotated page coordinates, so the sides change places and the distance from
    // the top becomes the distance from the left edge.
    const int bx = static_cast<int>(lay.posy * 72 + 0.5), by = static_cast<int>(lay.posx * 72 + 0.5);
    fprintf(fp, "%%%%BoundingBox: %d %d %d %d\n", bx, by, bx + H, by + W);
  }
  fprintf(fp, "%%%%Pages: 1\n");
  fprintf(fp, "%%%%DocumentFonts:\n");
  fprintf(fp, "%%%%EndComments\n");

  const bool color = colorrow == F_FULLCOLOR || colorrow == F_REDUCED;
  const bool bwdata = colorrow == F_BWDITHER;
  // Bytes the image operator gets per row, and so the size of `pix`: a width of 10 gives 2 for
  // black and white, 30 for colour, 10 for grey.
  const int linebytes = bwdata ? (w + 7) / 8 : color ? w * 3 : w;
  // The coding stores colour map indices, which 24-bit pixels do not have, and black-and-white
  // data are packed bits already.
  const bool rle = lay.compress && ptype == PIC8 && !bwdata;

  int err = 0;
  if (lay.preview) err |= epsPreview(fp, pic, ptype, colorrow, w, h, rmap, gmap, bmap, lay.landscape);

  fprintf(fp, "%%%%EndProlog\n\n");
  fprintf(fp, "%%%%Page: 1 1\n\n");
  fprintf(fp, "%% remember original state\n");
  fprintf(fp, "/origstate save def\n\n");
  fprintf(fp, "%% build a temporary dictionary\n");
  fprintf(fp, "20 dict begin\n\n");
  if (!rle) {
    fprintf(fp, "%% define string to hold a scanline's worth of data\n");
    fprintf(fp, "/pix %d string def\n\n", linebytes);
  }
  fprintf(fp, "%% define space for color conversions\n");
  fprintf(fp, "/grays %d string def  %% space for gray scale line\n", w);
  fprintf(fp, "/npixls 0 def\n");
  fprintf(fp, "/rgbindx 0 def\n\n");
  if (lay.landscape) {
    fprintf(fp, "%% print in landscape mode\n");
    // After this a point (x, y) lands at (pageH * 72 - y, x) on the paper, which agrees with the
    // landscape BoundingBox above.
    fprintf(fp, "90 rotate 0 %d translate\n\n", static_cast<int>(-lay.pageH * 72));
  }
  // Filled after the rotation, so that pageW and pageH match the axes, and before the image, which
  // would otherwise be painted over.
  if (lay.paper == 6 || lay.paper == 7) {
    fprintf(fp, "%% we're going to a 4x5 or a 35mm film recorder.\n");
    fprintf(fp, "%% clear page to black to avoid registration problems\n");
    fprintf(fp, "newpath\n");
    fprintf(fp, "  0 0 moveto\n");
    fprintf(fp, "  0 %d rlineto\n", static_cast<int>(lay.pageH * 72));
    fprintf(fp, "  %d 0 rlineto\n", static_cast<int>(lay.pageW * 72));
    fprintf(fp, "  0 %d rlineto\n", static_cast<int>(-lay.pageH * 72));
    fprintf(fp, "  closepath\n");
    fprintf(fp, "  0 setgray\n");
    fprintf(fp, "  fill\n\n");
  }
  fprintf(fp, "%% lower left corner\n");
  // Has to precede the scale, or the offsets would be multiplied by the picture's size.
  fprintf(fp, "%d %d translate\n\n", left, bottom);
  fprintf(fp, "%% size of image (on paper, in 1/72inch coords)\n");
  // The image operator fills the unit square; this stretches it to the picture's size, unrounded,
  // unlike the BoundingBox.
  fprintf(fp, "%.5f %.5f scale\n\n", wPts, hPts);

  if (bwdata) {
    fprintf(fp, "%% dimensions of data\n");
    fprintf(fp, "%d %d %d\n\n", w, h, 1);
    fprintf(fp, "%% mapping matrix\n");
    // The negative height turns the picture over: the top of the unit square maps to row 0, as the
    // rows are sent from the top down.
    fprintf(fp, "[%d 0 0 %d 0 %d]\n\n", w, -h, h);
    fprintf(fp, "{currentfile pix readhexstring pop}\n");
    fprintf(fp, "image\n");
    // A set bit is white.
    const int inv = PVgrey(rmap[1], gmap[1], bmap[1]) < PVgrey(rmap[0], gmap[0], bmap[0]);
    if (WriteBitsHex(fp, pic, "", w, h, inv) < 0) err = 1;
  } else {
    // Indices beyond the colour count still need a map entry to look up.
    int nc = 0;
    if (rle) {
      // The colour map goes up to the highest index in use: pixels 0, 3 and 7 give 8 entries.
      const size_t n = static_cast<size_t>(w) * h;
      for (size_t i = 0; i < n; i++)
        if (pic[i] >= nc) nc = pic[i] + 1;
    }
    if (color) WriteColorimageProc(fp);
    if (rle) {
      WritePSColormap(fp, color, nc, rmap, gmap, bmap);
      WriteRLECmapProc(fp, color);
    }
    fprintf(fp, "%d %d %d\t\t\t%% dimensions of data\n", w, h, 8);
    fprintf(fp, "[%d 0 0 %d 0 %d]\t\t%% mapping matrix\n", w, -h, h);
    if (!rle) {
      fprintf(fp, "{currentfile pix readhexstring pop}\n");
      fprintf(fp, "%s\n", color ? "false 3 colorimage" : "image");
    } else {
      fprintf(fp, "rlecmapimage\n");
    }
    PvOutBuf out(fp);
    HexOut hex{&out};
    if (!rle) {
      for (int y = 0; y < h && !ferror(fp); y++) {
        for (int x = 0; x < w; x++) {
          int r, g, b;
          if (ptype == PIC24) {
            const byte *p = pic + (static_cast<size_t>(y) * w + x) * 3;
            r = p[0];
            g = p[1];
            b = p[2];
          } else {
            const int c = pic[static_cast<size_t>(y) * w + x];
            r = rmap[c];
            g = gmap[c];
            b = bmap[c];
          }
          if (color) {
            hex.byte1(r);
            hex.byte1(g);
            hex.byte1(b);
          } else {
            hex.byte1(PVgrey(r, g, b));
          }
        }
        hex.endRow();
      }
      // Brings the remaining digits into the file ahead of the "showpage" text, which bypasses the
      // buffer.
      out.flush();
    } else {
      std::vector<byte> rleline;
      try {
        // Two bytes a pixel cover the worst case of EncodeRLELine.
        rleline.resize(static_cast<size_t>(w) * 2 + 2);
      } catch (const std::bad_alloc &) {
        FatalError("unable to malloc rleline in writePS()\n");
        return 1;
      }
      double coded = 0;
      for (int y = 0; y < h && !ferror(fp); y++) {
        const int n = EncodeRLELine(pic + static_cast<size_t>(y) * w, rleline.data(), w);
        coded += n;
        for (int i = 0; i < n; i++) hex.byte1(rleline[i]);
        hex.endRow();
      }
      out.flush();
      // Both figures count bytes before hexadecimal doubling, and the colour map is left out. A
      // colour picture of 100 by 10 has 3000 raw bytes; 600 coded ones are reported as 20.00%.
      const double raw = static_cast<double>(w) * h * (color ? 3 : 1);
      fprintf(fp, "\n\n");
      fprintf(fp, "%%\n");
      fprintf(fp, "%% Compression made this file %.2f%% %s\n", raw > 0 ? 100 * coded / raw : 0.0,
              "of the uncompressed size.");
      fprintf(fp, "%%\n");
    }
  }
  fprintf(fp, "\n\nshowpage\n\n");
  fprintf(fp, "%% stop using temporary dictionary\n");
  // The temporary dictionary was made after the `save`, so it must leave the dictionary stack
  // before the restore, which fails otherwise.
  fprintf(fp, "end\n\n");
  fprintf(fp, "%% restore original state\n");
  fprintf(fp, "origstate restore\n\n");
  fprintf(fp, "%%%%Trailer\n");
  // The fprintf results are not looked at one by one; the stream's error flag gathers any failure
  // up to here.
  if (ferror(fp)) err = 1;
  return err;
}

}  // namespace

int WritePS(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int colorrow,
            const char *title, const PSLayout &lay) {
  // Memory that runs out fails the save; nothing is written from it.
  try {
    return writePSData(fp, pic, ptype, w, h, rmap, gmap, bmap, colorrow, title, lay);
  } catch (const std::bad_alloc &) {
    FatalError("unable to malloc in writePS()");
    return 1;
  }
}

// Returns -1 if the file cannot be opened; after that, each path ends in CloseOutFile, which is
// told whether writing failed. The picture is freed only when GenSavePic sets `freeme`. The file
// name doubles as the document title.
int writePS(const char *name, int colors, const PSLayout &lay) {
  FILE *fp = OpenOutFile(name);
  if (!fp) return -1;
  int ptype, w, h, freeme, nc;
  byte *rmap, *gmap, *bmap;
  byte *pic = GenSavePic(&ptype, &w, &h, &freeme, &nc, &rmap, &gmap, &bmap);
  if (!pic) return CloseOutFile(fp, name, 1);
  const int err = WritePS(fp, pic, ptype, w, h, rmap, gmap, bmap, colors, name, lay);
  if (freeme) free(pic);
  return CloseOutFile(fp, name, err);
}
