// The viewer's picture writers, the save dispatch and the output files.
//
// Every writer writes one picture to the stream it is given and reports
// through its result whether the stream took all of it; it never opens,
// closes or removes a file. OpenOutFile and CloseOutFile around a writer
// make a save all or nothing: the picture goes to a temporary file beside the
// target, which replaces the target only when the whole write succeeded.
#pragma once
#include <cstdio>
#include <ctime>
#include <string>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"

// Colours choices a writer takes; the dialog's Reduced Color row is passed
// as full colour after GenSavePic has used it.
enum { F_FULLCOLOR = 0, F_GREYSCALE = 1, F_BWDITHER = 2, F_REDUCED = 3 };

// Rows of the save dialog's format menu (the codes readers store as a
// picture's save format are the same numbers, pv.h).
enum {
  F_GIF = 0, F_JPEG = 1, F_TIFF = 2, F_PS = 3, F_PBMRAW = 4, F_PBMASCII = 5, F_XBM = 6, F_XPM = 7,
  F_BMP = 8, F_SUNRAS = 9, F_IRIS = 10, F_TARGA = 11, F_FITS = 12, F_PM = 13, F_DELIM1 = 14,
  F_FILELIST = 15, F_MAXFMTS = 16
};

// The grey of a colour everywhere in the writers.
inline int PVgrey(int r, int g, int b) { return (r * 11 + g * 16 + b * 5) >> 5; }

// The C name a bitmap or pixmap file declares: the file's base name up to
// its first '.', with what cannot stand in a C name made '_' (a quote or a
// line break there would end the file's own text for every reader).
std::string PVarrayName(const std::string &base);

// ---- writers: 0 on success, non-zero when the stream did not take it all
int WritePM(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
            int colorstyle, const char *comment);
int WritePBM(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
             int colorstyle, int raw, const char *comment);
int WriteXBM(FILE *fp, byte *pic, int w, int h, byte *rmap, byte *gmap, byte *bmap, const char *fname);
int WriteSunRas(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
                int colorstyle);
int WriteBMP(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
             int colorstyle);
int WriteIRIS(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
              int colorstyle);
int WriteTarga(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap);
int WriteGIF(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
             int colorstyle, const char *comment);
int WriteXPM(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
             int colorstyle, const char *fname);
int WriteFITS(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
              const char *comment);

// TIFF: the compression rows of the TIFF dialog and the codes written.
enum { TIFF_NONE_ROW, TIFF_LZW_ROW, TIFF_PACKBITS_ROW, TIFF_G3_ROW, TIFF_G4_ROW, TIFF_NROWS };
int TIFFCompressionCode(int row);
// `fname` names the file in libtiff's messages; the data goes to `fp`.
int WriteTIFF(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
              int colorstyle, const char *fname, int comp, const char *comment);

// JPEG: pixels are w*h grey bytes (colorstyle F_GREYSCALE) or w*h*3 RGB.
// Quality 1..100 and smoothing 0..100 are the JPEG dialog's dials.
int writeJFIF(FILE *fp, byte *pic, int w, int h, int colorstyle, int quality, int smoothing, const char *comment);
constexpr int JPEG_DEFAULT_QUALITY = 75, JPEG_DEFAULT_SMOOTHING = 0;

// PostScript: the page and placement the PostScript dialog sets.
constexpr int PS_NPAPERS = 8;
extern const double psPaperSizes[PS_NPAPERS][2];  // width, height in inches
extern const double psPaperMargins[PS_NPAPERS];
struct PSLayout {
  int paper = 0;        // row of psPaperSizes; 6 and 7 are film recorders
  int landscape = 0;
  double pageW = 8.5, pageH = 11;  // inches, swapped for landscape
  double width = 0, height = 0;    // printed size in inches
  double posx = 1, posy = 1;       // left and top edge from the page's top left
  int preview = 0;      // EPSI preview
  int compress = 0;     // run-length code 8-bit data
};
// The layout of a picture of w x h pixels at `percent` (100: a pixel a point)
// on a paper row and orientation, centred on the page.
PSLayout PSCenteredLayout(int paper, int landscape, int w, int h, double percent);
int WritePS(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int colorrow,
            const char *title, const PSLayout &lay);
int epsPreview(FILE *fp, byte *pic, int ptype, int colorrow, int w, int h, byte *rmap, byte *gmap, byte *bmap,
               int landscape);
int EncodeRLELine(const byte *inbuf, byte *outbuf, int w);
int WriteBitsHex(FILE *fp, const byte *pic, const char *prefix, int w, int h, int invert);

// ---- output files and the change poll
// The name a save goes to: a piped save's temporary file, else the
// temporary file that will replace the target.
extern std::string outFileName;
extern int outFilePiped;
// The dialog directory (ends in '/'; empty: the current directory) and the
// last successful save, offered again by the dialog.
extern std::string dirPath;
extern int lastSaveValid, lastSaveFormat, lastSaveColors;
extern std::string lastSaveName;
// How the output asks whether to replace a file (PopUp's contract: the
// index of the button chosen). The viewer installs its pop-up.
extern int (*outFileAsk)(const char *text, const char **labels, int n);

FILE *OpenOutFile(const char *name);
int CloseOutFile(FILE *fp, const char *name, int errorFlag);

// Clock of the change poll, in seconds; tests install their own.
extern time_t (*pollClock)();
void InitPoll();
int CheckPoll(int delay);

// ---- save dispatch
// What the save dialog's menus and check boxes hold when Ok is pressed.
struct PvSaveChoice {
  int format = F_GIF;
  int colors = F_FULLCOLOR;
  int normalSize = 0;    // "Normal Size" checked
  int selectedArea = 0;  // "Selected Area" active and checked
};
extern PvSaveChoice saveChoice;

// The format dialogs JPEG, TIFF and PostScript open before they write;
// installed by the viewer. Without them those rows cannot be saved.
struct PvFormatDialog {
  void (*saveParams)(const char *name, int colors);
  void (*dialog)(int up);
};
extern PvFormatDialog jpegDialogHooks, tiffDialogHooks, psDialogHooks;

// `fullname`: the dialog's full output name (GetDirFullName). 0 success,
// -1 the output could not be opened, other non-zero a failed write; 0 also
// when a format dialog was opened instead. On success the caller closes the
// save dialog.
int DoSave(const char *fullname);
byte *GenSavePic(int *ptype, int *w, int *h, int *freeme, int *nc, byte **rmap, byte **gmap, byte **bmap);
void GetSaveSize(int *w, int *h);
// The name with its picture suffix replaced by the format's (only a known
// picture suffix is replaced; the case of the old one is kept).
std::string FixSaveSuffix(const char *name, int format, int colors);

// The Ok work of the three format dialogs, with the dialogs' settings.
int writeJPEG(const char *name, int colors, int quality, int smoothing);
int SaveTIFFFile(const char *name, int colors, int compressionRow);
int writePS(const char *name, int colors, const PSLayout &lay);
