// PM reader: a header of seven 32-bit words ("VIEW", planes, rows, columns,
// bands, form, comment size), the planes one after the other, then the
// comment. One-plane PM_C files are greyscale 8-bit pictures; three- and
// four-plane PM_C and one-plane PM_I (a 32-bit word per pixel) files are
// 24-bit. A file from a machine of the other byte order reads "WEIV".
#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvsize.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::int32_t PM_MAGIC = 0x56494557;  // "VIEW"
constexpr std::int32_t PM_C = 0x8001;          // one byte a sample
constexpr std::int32_t PM_I = 0x8004;          // one 32-bit word a sample
constexpr long PM_HEADER = 28;

struct PMHeader {
  std::int32_t magic, planes, rows, columns, bands, form, commentSize;
  unsigned char *data;
  char *comment;
};

PMHeader thePic;
const char *pmBase = "";

}  // namespace

static std::uint32_t PMGetLong(FILE *fp) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; i++) v = v << 8 | (static_cast<std::uint32_t>(getc(fp)) & 0xff);
  return v;
}

static std::uint32_t PMSwapLong(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

static int PMError(const char *base, const char *text) {
  PVreaderNote(base, text);
  free(thePic.data);
  thePic.data = nullptr;
  return 0;
}

int LoadPM(const char *path, PictureInfo *pinfo) {
  pmBase = BaseName(path);
  thePic.data = nullptr;
  thePic.comment = nullptr;
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;

  FILE *fp = pv_fopen(path, "r");
  if (!fp) return PMError(pmBase, "unable to open file");
  long filesize = 0;
  if (fseek(fp, 0L, SEEK_END) == 0) filesize = ftell(fp);
  fseek(fp, 0L, SEEK_SET);

  std::int32_t *words[7] = {&thePic.magic, &thePic.planes,  &thePic.rows,       &thePic.columns,
                            &thePic.bands, &thePic.form,    &thePic.commentSize};
  for (std::int32_t *w : words) *w = static_cast<std::int32_t>(PMGetLong(fp));
  if (ferror(fp) || feof(fp)) {
    fclose(fp);
    return PMError(pmBase, "error reading header");
  }
  bool swapped = false;
  if (thePic.magic != PM_MAGIC) {
    if (static_cast<std::int32_t>(PMSwapLong(static_cast<std::uint32_t>(thePic.magic))) != PM_MAGIC) {
      fclose(fp);
      return PMError(pmBase, "not a PM file");
    }
    swapped = true;
    for (int i = 1; i < 7; i++) *words[i] = static_cast<std::int32_t>(PMSwapLong(static_cast<std::uint32_t>(*words[i])));
  }

  const std::int32_t planes = thePic.planes, form = thePic.form;
  bool displayable = thePic.bands == 1 && ((form == PM_I && planes <= 1) || (form == PM_C && planes != 2 && planes < 5));
  if (!displayable) {
    fprintf(stderr, "PM picture not in a displayable format.\n");
    fprintf(stderr, "(ie, 1-plane PM_I, or 1-, 3-, or 4-plane PM_C)\n");
    fclose(fp);
    return PMError(pmBase, "PM file in unsupported format");
  }
  const char *formName = form == PM_I ? "PM_I" : "PM_C";
  if (DEBUG)
    fprintf(stderr, "%s: LoadPM() - loading a %dx%d %s pic, %d planes\n", cmd, thePic.columns, thePic.rows, formName,
            planes);

  // Sizes are products of outside numbers: they are worked out wide, and
  // data the file cannot hold is refused before anything is allocated.
  const long long w = thePic.columns, h = thePic.rows;
  long long dataSize = 0;
  const bool overflows = __builtin_mul_overflow(w, h, &dataSize) ||
                         __builtin_mul_overflow(dataSize, static_cast<long long>(form & 0xff), &dataSize) ||
                         __builtin_mul_overflow(dataSize, static_cast<long long>(planes), &dataSize);
  if (w < 0 || h < 0 || planes < 0 || overflows || dataSize <= 0 || dataSize > filesize - PM_HEADER) {
    fclose(fp);
    return PMError(pmBase, "file read error");
  }
  if (w * h > pvLimits.maxPixels) {
    fclose(fp);
    return PMError(pmBase, "unable to malloc PM picture");
  }
  thePic.data = PVallocPixels(static_cast<size_t>(dataSize));
  if (!thePic.data) {
    fclose(fp);
    return PMError(pmBase, "unable to malloc PM picture");
  }
  if (fread(thePic.data, static_cast<size_t>(dataSize), 1, fp) != 1) {
    fclose(fp);
    return PMError(pmBase, "file read error");
  }

  // A comment the file cannot hold, or longer than the comment window
  // shows, is left out without being allocated.
  if (thePic.commentSize > 0 && thePic.commentSize <= filesize - PM_HEADER - dataSize &&
      thePic.commentSize <= PV_COMMENT_MAX) {
    thePic.comment = static_cast<char *>(malloc(static_cast<size_t>(thePic.commentSize) + 1));
    if (thePic.comment) {
      thePic.comment[thePic.commentSize] = '\0';
      if (fread(thePic.comment, static_cast<size_t>(thePic.commentSize), 1, fp) != 1) {
        free(thePic.comment);
        thePic.comment = nullptr;
      }
    }
  }
  fclose(fp);

  const size_t npix = static_cast<size_t>(w * h);
  const unsigned char *d = thePic.data;
  if (form == PM_I || planes > 1) {
    unsigned char *pic24 = PVallocPixels(npix * 3);
    if (!pic24) {
      free(thePic.comment);
      thePic.comment = nullptr;
      return PMError(pmBase, "unable to malloc 24-bit picture");
    }
    unsigned char *p = pic24;
    if (form == PM_I) {
      // A "VIEW" word is unused, blue, green, red in file order; a "WEIV"
      // word red, green, blue, unused.
      const int r = swapped ? 0 : 3, g = swapped ? 1 : 2, b = swapped ? 2 : 1;
      for (size_t i = 0; i < npix; i++, d += 4, p += 3) {
        if ((i & 0x3fff) == 0) WaitCursor();
        p[0] = d[r], p[1] = d[g], p[2] = d[b];
      }
    } else {
      const unsigned char *rp = d, *gp = d + npix, *bp = d + 2 * npix;  // a fourth plane is not shown
      for (size_t i = 0; i < npix; i++, p += 3) {
        if ((i & 0x3fff) == 0) WaitCursor();
        p[0] = rp[i], p[1] = gp[i], p[2] = bp[i];
      }
    }
    free(thePic.data);
    thePic.data = nullptr;
    pinfo->pixels = pic24;
    pinfo->type = PIC24;
    pinfo->colorType = PV_FULLCOLOR;
  } else {
    pinfo->pixels = thePic.data;
    thePic.data = nullptr;
    pinfo->type = PIC8;
    pinfo->colorType = PV_GREYSCALE;
    for (int i = 0; i < 256; i++) pinfo->red[i] = pinfo->green[i] = pinfo->blue[i] = static_cast<unsigned char>(i);
  }

  pinfo->width = pinfo->normw = thePic.columns;
  pinfo->height = pinfo->normh = thePic.rows;
  pinfo->saveFormat = PVS_PM;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "PM, %s.  (%d plane %s)  (%ld bytes)",
           pinfo->type == PIC8 ? "8-bit greyscale" : "24-bit color", planes, formName,
           static_cast<long>(dataSize + (thePic.commentSize > 0 ? thePic.commentSize : 0) + PM_HEADER));
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d PM.", thePic.columns, thePic.rows);
  pinfo->comment = thePic.comment;
  thePic.comment = nullptr;
  return 1;
}
