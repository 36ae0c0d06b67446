// The picture component: reads a picture file into a PictureInfo and turns it
// into an X image of the display. One load at a time: the state of a load is
// global and PVopen resets it on every call.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

struct CliNodeInfo;

// Picture types.
constexpr int PIC8 = 0;   // one colour-map index per pixel
constexpr int PIC24 = 1;  // red, green, blue per pixel

// Colour types a reader reports.
constexpr int PV_FULLCOLOR = 0;
constexpr int PV_GREYSCALE = 1;
constexpr int PV_BWDITHER = 2;

// Format codes of ReadFileType; the reader table is keyed by them.
enum PvFormat {
  PVF_ERROR = -1,  // cannot be opened
  PVF_UNKNOWN = 0,
  PVF_GIF = 1,
  PVF_PM = 2,
  PVF_PBM = 3,
  PVF_XBM = 4,
  PVF_SUNRAS = 5,
  PVF_BMP = 6,
  PVF_UTAHRLE = 7,
  PVF_IRIS = 8,
  PVF_PCX = 9,
  PVF_JFIF = 10,
  PVF_TIFF = 11,
  PVF_PDSVICAR = 12,
  PVF_COMPRESS = 13,  // no reader: decompressed first
  // 14 is never returned
  PVF_IFF = 15,
  PVF_TARGA = 16,
  PVF_XPM = 17,
  PVF_XWD = 18,
  PVF_FITS = 19,
};

// The viewer's save formats; a reader stores the one that matches its file.
enum PvSaveFormat {
  PVS_NONE = -1,
  PVS_GIF = 0,
  PVS_JPEG,
  PVS_TIFF,
  PVS_PS,
  PVS_PBMRAW,
  PVS_PBMASCII,
  PVS_XBM,
  PVS_XPM,
  PVS_BMP,
  PVS_SUNRAS,
  PVS_IRIS,
  PVS_TARGA,
  PVS_FITS,
  PVS_PM,
};

// What one reader fills for one load. Fields in this order; with 32-bit
// pointers the record is 1,128 bytes.
struct PictureInfo {
  unsigned char *pixels;  // malloc'd; PIC8 w*h bytes, PIC24 w*h*3, rows top down
  int width;
  int height;
  int type;               // PIC8 or PIC24
  unsigned char red[256], green[256], blue[256];
  int normw, normh;       // size the picture is meant to be seen at
  int saveFormat;         // PvSaveFormat
  int colorType;          // PV_FULLCOLOR, PV_GREYSCALE, PV_BWDITHER
  char fullDesc[128];
  char shortDesc[128];
  char *comment;          // malloc'd, or null
  int pageCount;
  char pageBase[64];      // page n is pageBase followed by n (from 1)
};

// Longest path the pipeline takes, terminator included; a longer name is
// refused as unopenable rather than cut (a cut name could open another file).
constexpr int PV_MAXPATHLEN = 1024;

// Limits on what an outside file may make the component allocate or write.
struct PvLimits {
  // Pixels of one picture: the display code sizes 24-bit buffers as
  // width x height x 3 in int arithmetic, so keep that well below 2^31.
  long long maxPixels;
  // Bytes of one file held in memory whole (the GIF reader keeps two copies)
  // and of a decompressed copy written to the temporary directory; holds
  // every binary picture of the largest allowed size.
  long long maxFileBytes;
};
extern PvLimits pvLimits;  // {1 << 28, 1 << 31}; tests and the fuzzer lower them

// ---- Picture state --------------------------------------------------------
// Every variable declared in this header is defined in pvopen.cpp, except the
// viewer's windows, flags and menus (pvview.cpp) and the helpers' globals
// (pvstatus.cpp); state the colour code adds is defined with the colour code.

// Display facts, from the display's CliNodeInfo.
extern Display *theDisp;
extern int theScreen;
extern Window rootW, vrootW;
extern GC theGC;
extern Visual *theVisual;
extern Colormap theCmap;
extern int ncells;
extern int dispDEEP, dispWIDE, dispHIGH, vrWIDE, vrHIGH;
extern int maxWIDE, maxHIGH;
extern CliNodeInfo *pvNodeInfo;  // the record the display facts came from
extern unsigned long white, black, fg, bg, infofg, infobg, hicol, locol, rootfg, rootbg;
extern unsigned long whtRGB, blkRGB;  // 0xRRGGBB
extern int mono;
extern int ncols;  // colours that may be allocated; 0 black and white only

// The pictures. cpic may be pic's buffer, epic cpic's and egampic epic's; a
// buffer is freed only through the pointer that owns it.
extern unsigned char *pic;
extern int pWIDE, pHIGH;
extern unsigned char *cpic;
extern int cWIDE, cHIGH, cXOFF, cYOFF;
extern unsigned char *epic;
extern int eWIDE, eHIGH;
extern unsigned char *egampic;
extern XImage *theImage;
extern int picType;
extern int epicMode;  // 0 raw, 1 dithered, 2 smoothed

// Colour maps and colours.
extern unsigned char rMap[256], gMap[256], bMap[256];
extern unsigned char rcmap[256], gcmap[256], bcmap[256];  // editable copy
extern unsigned char rorg[256], gorg[256], borg[256];     // as loaded
extern unsigned char rdisp[256], gdisp[256], bdisp[256];  // what each entry shows
extern unsigned char colAllocOrder[256];
extern int numcols;
extern unsigned long cols[256];
extern int colorMapMode, defaultCmapMode, allocMode;
extern int haveStdCmap, stdnfcols, browPerfect, novbrowse;
extern int noFreeCols, noqcheck, nfcols;
extern Colormap LocalCmap;
extern int conv24;
extern int clearR, clearG, clearB;

// Aspect and pages.
extern float normaspect, defaspect;
extern int numPages, curPage;
extern char pageBaseName[64];
// The page (from 0) whose file a reader of a multi-page file writes, the
// page count being every page the file holds: the pipeline's own load
// wants page 0, the picture itself, which needs no file; the viewer's page
// stepping names the page it shows. -1 (a reader called on its own): a file
// for every page. Set for one read with PvPageWanted.
extern int pageWanted;
struct PvPageWanted {
  int old;
  explicit PvPageWanted(int page) : old(pageWanted) { pageWanted = page; }
  ~PvPageWanted() { pageWanted = old; }
  PvPageWanted(const PvPageWanted &) = delete;
  PvPageWanted &operator=(const PvPageWanted &) = delete;
};
extern char *picComments;

// Settings and reporting.
extern char formatStr[80];
extern char tmpdir[PV_MAXPATHLEN];
// What chose tmpdir, as a report of a temporary file that cannot be made
// there names it (for example "set by TMPDIR"); null when nothing did.
extern const char *tmpdirOrigin;
extern const char *cmd;
extern int DEBUG;
extern int polling, useroot, nolimits, automax, fixedaspect, viewonly, rootMode, autoclose;
extern int waitsec, grabDelay;
extern int ignoreConfigs;

// The look of the viewer's windows and controls (never drawn here).
extern int ctrlColor;
extern int bwidth;  // border width of the viewer's windows
extern Font mfont, monofont;
extern XFontStruct *mfinfo, *monofinfo;
extern Pixmap dimStip, grayTile;
extern unsigned long xorMasks[8];

// One of the viewer's push buttons (only what the shared helpers read).
struct ViewerButton {
  Window win;
  int x, y, w, h;
  int lit, active, toggle;
  unsigned long fg, bg, hi, lo;
  const char *str;
  Pixmap pix;
  int pw, ph, colorpix;
  int bevel;
};

// Set by a program that opens the viewer interactively (pvview), before it
// builds a window: menu buttons then pop up their rows, radio buttons and
// check boxes are drawn and tracked, the visual browser lists directories,
// the root menu draws on the root and the information window shows. Clear
// in the presentation program, which only reads pictures: there a menu
// button answers its first row without a pop-up, radio buttons and check
// boxes draw nothing and the browser lists nothing.
extern int pvInteractive;

// The viewer's windows: all 0 in this program, and their shown flags.
extern Window mainW, infoW, ctrlW, dirW, gamW, psW, jpegW, tiffW;
extern int infoUp, ctrlUp, gamUp, psUp, jpegUp, tiffUp, anyBrowUp;
extern int infoMode;

// The viewer's file list: names as given (relative ones to `initdir`, the
// directory the viewer started in), the current one, and how many; empty
// outside the viewer.
extern const char **namelist;
extern int numnames, curname;
extern char initdir[PV_MAXPATHLEN];

// One menu button of the viewer's control window and its pop-up menu; the
// picture code reads and sets only the flags of its rows.
constexpr int PV_MENU_ROWS = 32;
struct MenuButton {
  Window win;  // the parent the button is drawn in
  int x, y, w, h;
  const char *title;  // null: the button shows the checked row
  int active;
  const char **list;
  int nlist;
  unsigned char lit[PV_MENU_ROWS];  // check-marked
  int hascheck;                     // the menu keeps one checked row
  unsigned char dim[PV_MENU_ROWS];  // greyed out
  Pixmap pix;
  int pw, ph;
  unsigned long fg, bg, hi, lo;
  Window mwin;  // the pop-up window
};
using PvMenu = MenuButton;
extern PvMenu conv24MB, dispMB, rootMB, windowMB;
constexpr int PV_DISP_RWCOLORS = 4;  // dispMB row "Read/Write Colors"

// ---- Entry and open pipeline ------------------------------------------------

// argv[0] the component's name, argv[1] the file name; argc 2. Returns the X
// image (the caller's) or null; *outflag is set to 0.
XImage *PVopen(Display *display, Window root, CliNodeInfo *info, int argc, char **argv,
               int *outflag);
// The reset PVopen runs before it reads its file: display facts, the picture
// state and every viewer window id. The viewer runs it once, then
// OpenPicFile for each picture.
void PVreset(Display *display, CliNodeInfo *info);
int OpenPicFile(const char *name);
// Installs a read picture (its pixels and comment pass to the picture state)
// and builds its X image: the second half of OpenPicFile.
void PVinstallPic(PictureInfo *pinfo);
int ReadPicFile(const char *path, int format, PictureInfo *pinfo, int quick);
void NewPicGetColors(int donorm, int dohist);
void FixAspect(int grow, int *w, int *h);
int KillPageFiles(const char *base, int count);
// Reads a file into the record without any X: detection, decompression and
// the reader, with every temporary file removed. 1 on success (the caller
// frees pixels and comment), 0 on failure (nothing left allocated).
int PVreadFile(const char *path, PictureInfo *pinfo);
void HandleDispMode();
void StickInCtrlList();
void AddFNameToCtrlList(const char *name);
void ChangedCtrlList();
void ActivePrevNext();
int DeleteCmd();

// ---- Format detection and decompression -------------------------------------

int ReadFileType(const char *path);
// One row of the format registry, in detection order: the test on the first
// 30 bytes and the reader (null for a format whose reader is not built;
// `loadq` for readers that take the quick flag).
struct PvFormatEntry {
  int code;
  const char *name;
  bool (*sniff)(const unsigned char *head);
  int (*load)(const char *path, PictureInfo *pinfo);
  int (*loadq)(const char *path, PictureInfo *pinfo, int quick);
};
const PvFormatEntry *PVformatEntry(int code);  // null for an unknown code
constexpr int PV_HEADLEN = 30;
// out must hold PV_MAXPATHLEN bytes.
int UncompressFile(const char *path, char *out);
// Whether the last UncompressFile failed on its copy in tmpdir (it could not
// be made or written there) rather than on the picture.
int PVuncompressCopyFailed();

// ---- Status lines, notices, utilities ---------------------------------------

constexpr int PV_ISTR_LINES = 10;
constexpr int PV_ISTR_SIZE = 1025;  // 1,024 characters and the terminator
void SetISTR(int line, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
const char *GetISTR(int line);
void Warning();
void FatalError(const char *text);
int PopUp(const char *text, const char **labels, int n);
int ErrPopUp(const char *text, const char *label);
void OpenAlert(const char *text);
void WaitCursor();
void SetCursors(int mode);
void Timer(int msec);
void ProgressMeter(int lo, int hi, int val, const char *text);
void Quit(int code);
// What Timer and Quit do where the viewer runs: null here, so Timer returns
// at once and Quit does nothing; the viewer program installs its own.
extern void (*pvTimerHook)(int msec);
extern void (*pvQuitHook)(int code);
// Where the viewer runs, a notice is also asked in its pop-up window; the
// answer is the chosen button.
extern int (*pvPopUpHook)(const char *text, const char **labels, int n);
// A program without windows (pvtool) tells its notices itself: when set, a
// notice's text goes here instead of standard output, without its buttons.
extern void (*pvNoticeHook)(const char *text);
// Why the last PVreadFile or PVreadPage gave no picture ("not a picture
// format I know", the system's text for a file that does not open, or the
// reader's own message), empty after a load that worked. 1 when the load
// has already shown it as a notice (a file that does not open).
int PVloadFailure(const char **reason);
void PVsetLoadFailure(const char *reason, int shown);
// The notice of a failed load of `path`: "Couldn't load file '%s':  %s."
// with its base name and the reason.
void PVloadFailureText(const char *path, char *out, std::size_t size);
void pvDestroyImage(XImage *image);
void CreateInfo();
void InfoBox(int show);
void RedrawInfo(int x, int y, int w, int h);
void LoadFishCursors();
FILE *pv_fopen(const char *path, const char *mode);
// A zeroed picture buffer of n bytes (at least 1), released with free();
// null when memory runs out. Large buffers are backed by huge pages where
// the system offers them: a 12-megapixel picture otherwise spends most of
// its load faulting in 4 KiB pages.
unsigned char *PVallocPixels(std::size_t n);
// The same without clearing, for a buffer its caller fills whole: clearing
// it first would touch every page twice.
unsigned char *PVallocPixelsUnset(std::size_t n);
const char *BaseName(const char *path);
void pvbcopy(const void *src, void *dst, std::size_t len);
int pvbcmp(const void *a, const void *b, std::size_t len);
void pvbzero(void *buf, std::size_t len);
char *pv_getwd(char *buf, std::size_t size);
const char *pv_strstr(const char *text, const char *pattern);
char *lower_str(char *text);
void SetCropString();
void SetSelectionString();
void PVCreatedFile(const char *path);
void PVDeletedFile(const char *path);
// A reader's notice: "%s:  %s" (file base name, text) on status line 1 at a
// non-zero debug level; nothing otherwise.
void PVreaderNote(const char *base, const char *text);

// The viewer's drawing and event helpers (nothing in this program calls them).
Window CreateWindow(const char *name, const char *clname, const char *geom, int defw, int defh,
                    unsigned long bdcol, unsigned long bgcol, int sizable);
void StoreDeleteWindowProp(Window win);
void DrawString(Window win, int x, int y, const char *text);
void CenterString(Window win, int x, int y, const char *text);
void ULineString(Window win, int x, int y, const char *text);
int StringWidth(const char *text);
void Draw3dRect(Window win, int x, int y, unsigned w, unsigned h, int inout, int bwide,
                unsigned long hi, unsigned long lo, unsigned long bg);
void DimRect(Window win, int x, int y, unsigned w, unsigned h, unsigned long col);
void DrawTempGauge(Window win, int x, int y, int w, int h, double ratio, unsigned long fg,
                   unsigned long bg, unsigned long hi, unsigned long lo, const char *text);
void CenterMapWindow(Window win, int dx, int dy, int w, int h);
int CursorKey(KeySym ks, int shift, int dolist);
void FakeButtonPress(ViewerButton *bp);
void FakeKeyPress(Window win, KeySym ks);
void GenExpose(Window win, int x, int y, unsigned w, unsigned h);
void RemapKeyCheck(KeySym ks, char *buf, int *len);
int LookupKey(XKeyEvent *ev, char *buf, int size, KeySym *ks);
Region GatherExposes(XExposeEvent *ev, int *count);
void SetUserSize(Window win, int w, int h);
inline bool InButton(const ViewerButton &b, int x, int y) {
  return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
}
void SetInfoMode(int mode);
// Offsets of the window manager's frame, used to place windows.
extern int ch_offx, ch_offy;

// The viewer's X resource readers; results in def_str and def_int.
extern const char *def_str;
extern int def_int;
int rd_str_cl(const char *name, const char *cls, int reload);
int rd_str(const char *name);
int rd_int(const char *name);
int rd_flag(const char *name);

// ---- Readers ----------------------------------------------------------------
// Load<format>(path, record) -> 1 or 0; on failure nothing stays allocated in
// the record.
int LoadGIF(const char *path, PictureInfo *pinfo);
int LoadPBM(const char *path, PictureInfo *pinfo);
int LoadXBM(const char *path, PictureInfo *pinfo);
int LoadSunRas(const char *path, PictureInfo *pinfo);
int LoadBMP(const char *path, PictureInfo *pinfo);
int LoadIRIS(const char *path, PictureInfo *pinfo);
int LoadPCX(const char *path, PictureInfo *pinfo);
int LoadTarga(const char *path, PictureInfo *pinfo);
// Workstation dumps and their neighbours.
int LoadXWD(const char *path, PictureInfo *pinfo);
int LoadPM(const char *path, PictureInfo *pinfo);
int LoadRLE(const char *path, PictureInfo *pinfo);
int LoadIFF(const char *path, PictureInfo *pinfo);
// The library formats, XPM and the science formats.
int LoadJFIF(const char *path, PictureInfo *pinfo, int quick);
int LoadTIFF(const char *path, PictureInfo *pinfo);
int LoadXPM(const char *path, PictureInfo *pinfo);
int LoadFITS(const char *path, PictureInfo *pinfo, int quick);
int LoadPDS(const char *path, PictureInfo *pinfo);
// How the XPM reader turns a colour text into red, green, blue: 1 when it
// knows the colour. The default asks the display's colour database, and
// without a display knows only numeric colours ("#rgb"..., "rgb:r/g/b").
extern int (*pvXpmResolver)(const char *spec, unsigned char rgb[3]);
int XPMResolveColor(const char *spec, unsigned char rgb[3]);
// The header of a two-dimensional 8-bit FITS file (page files, the
// viewer's writer); null, or the text of the failure.
const char *WriteFITSHeader(FILE *fp, int width, int height, const char *comment);

// ---- Viewer hooks reached by the readers ------------------------------------

void BRCreatedFile(const char *path);
void RegenBrowseIcons();
void BRDeletedFile(const char *path);
void DIRCreatedFile(const char *path);
void DIRDeletedFile(const char *path);

// The colour reduction and X image the pipeline calls are in lib/Pv/image/pvconv.h.
