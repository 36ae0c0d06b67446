// The picture component's entry: PVopen resets the picture state, reads the
// file (detection, decompression, the format's reader), installs the picture
// and has the colour code build the X image of the display.
#include "lib/Pv/pv.h"
#include "lib/cvstr.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/image/pvtools.h"
#include "lib/Pv/formats/pvinput.h"
#include "lib/display.h"
#include "lib/longread.h"
#include "lib/pathfile.h"

// ---- picture state

PvLimits pvLimits = {1LL << 28, 1LL << 31};

Display *theDisp;
int theScreen;
Window rootW, vrootW;
GC theGC;
Visual *theVisual;
Colormap theCmap;
int ncells;
int dispDEEP, dispWIDE, dispHIGH, vrWIDE, vrHIGH;
int maxWIDE, maxHIGH;
CliNodeInfo *pvNodeInfo;
unsigned long white, black, fg, bg, infofg, infobg, hicol, locol, rootfg, rootbg;
unsigned long whtRGB, blkRGB;
int mono;
int ncols;

unsigned char *pic;
int pWIDE, pHIGH;
unsigned char *cpic;
int cWIDE, cHIGH, cXOFF, cYOFF;
unsigned char *epic;
int eWIDE, eHIGH;
unsigned char *egampic;
XImage *theImage;
int picType;
int epicMode;

unsigned char rMap[256], gMap[256], bMap[256];
unsigned char rcmap[256], gcmap[256], bcmap[256];
unsigned char rorg[256], gorg[256], borg[256];
unsigned char rdisp[256], gdisp[256], bdisp[256];
unsigned char colAllocOrder[256];
int numcols;
unsigned long cols[256];
int colorMapMode, defaultCmapMode, allocMode;
int haveStdCmap, stdnfcols, browPerfect, novbrowse;
int noFreeCols, noqcheck, nfcols;
Colormap LocalCmap;
int conv24;
int clearR, clearG, clearB;

float normaspect = 1.0f, defaspect = 1.0f;
int numPages = 1, curPage;
char pageBaseName[64];
int pageWanted = -1;
char *picComments;

char formatStr[80];
char tmpdir[PV_MAXPATHLEN];
const char *tmpdirOrigin;
const char *cmd = "Corvane";
int DEBUG;
int polling, useroot, nolimits, automax, fixedaspect, viewonly, rootMode, autoclose;
int waitsec = -1, grabDelay;
int ignoreConfigs;

int ctrlColor;
int bwidth = 2;
Font mfont, monofont;
XFontStruct *mfinfo, *monofinfo;
Pixmap dimStip, grayTile;
unsigned long xorMasks[8];

static bool firstCall = true;

// One pace of the user's escape for each load, whichever reader asks.
static CvEscapePace loadPace;

bool PVloadEscaped(size_t n) { return loadPace.step(n); }

// The viewer's load and save state that PVopen resets; only the viewer
// reads it.
char fullfname[PV_MAXPATHLEN];
char initdir[PV_MAXPATHLEN];
char searchdir[PV_MAXPATHLEN];
static char winTitle[256];
char printCmd[256];
static const char *gsDev;
static int gsRes;
static int resetroot;
int curname, tcross;

// ---- helpers

static void setTmpdir() {
  const char *dir = cv_var_get(PK_GRAPHIC);
  snprintf(tmpdir, sizeof tmpdir, "%s", dir && *dir ? dir : "/tmp");
  tmpdirOrigin = dir && *dir ? "the path file's @_GRAPHIC_PATH" : "the default";
}

// One GC per display for the viewer's drawing helpers, kept for the life of
// the program like the display's record: the screen's default GC is shared
// with the rest of the program and must keep its settings.
static GC displayGC(Display *display, Window root) {
  static std::vector<std::pair<Display *, GC>> gcs;
  for (const auto &e : gcs)
    if (e.first == display) return e.second;
  XGCValues v;
  v.graphics_exposures = False;
  GC gc = XCreateGC(display, root, GCGraphicsExposures, &v);
  gcs.emplace_back(display, gc);
  return gc;
}

// Frees whatever picture buffers a load left (each only through the pointer
// that owns it) and clears the pointers.
static void freePictures() {
  if (egampic && egampic != epic) free(egampic);
  if (epic && epic != cpic) free(epic);
  if (cpic && cpic != pic) free(cpic);
  free(pic);
  egampic = epic = cpic = pic = nullptr;
}

// ---- the load

namespace {

enum LoadResult { LOAD_OK, LOAD_OPENFAIL, LOAD_UNKNOWN, LOAD_FAILED };

// Page files lie in a directory of their own ("pvpg" and a unique suffix);
// it goes with them. True, with the directory, for such a base name.
bool pageDir(const char *base, std::string *dir) {
  const char *slash = base[0] ? strrchr(base, '/') : nullptr;
  if (!slash) return false;
  *dir = std::string(base, static_cast<size_t>(slash - base));
  size_t cut = dir->rfind('/');
  return dir->compare(cut == std::string::npos ? 0 : cut + 1, 4, "pvpg") == 0;
}

// Temporary files of one load, removed when the load is over whatever its
// outcome: the decompressed copy and the page files of a multi-page file.
struct LoadTemps {
  char copy[PV_MAXPATHLEN] = "";
  char pageBase[64] = "";
  int pageCount = 0;
  ~LoadTemps() {
    if (copy[0]) unlink(copy);
    KillPageFiles(pageBase, pageCount);
  }
};

void freeRecord(PictureInfo *pinfo) {
  free(pinfo->pixels);
  free(pinfo->comment);
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;
}

// Detection, decompression and the reader. On LOAD_OK the record holds a
// picture of at least 1 x 1 with its pixels.
LoadResult loadPicture(const char *fname, PictureInfo *pinfo) {
  memset(pinfo, 0, sizeof *pinfo);
  pinfo->pageCount = 1;
  normaspect = defaspect;
  // Begun for this load and ended with it: a read outside a load (the
  // viewer's) never meets an escape of the load before.
  struct Pace {
    Pace() { loadPace = CvEscapePace{}; }
    ~Pace() { loadPace = CvEscapePace{}; }
  } pace;
  PVsetLoadFailure(nullptr, 0);
  // Status lines 0 and 1 start empty, so a warning always tells this load.
  SetISTR(0, nullptr);
  SetISTR(1, nullptr);

  // A longer name is refused, not cut: a cut name could open another file.
  if (strlen(fname) >= PV_MAXPATHLEN) {
    if (!polling)
      ErrPopUp(cv_format("Can't open file '%s'\n\n  %s.", fname, strerror(ENAMETOOLONG)).c_str(), "\nBummer!");
    PVsetLoadFailure(strerror(ENAMETOOLONG), !polling);
    return LOAD_OPENFAIL;
  }
  char path[PV_MAXPATHLEN];
  snprintf(path, sizeof path, "%s", fname);
  LoadTemps temps;

  errno = 0;
  int code = ReadFileType(path);
  bool copyFault = false;
  if (code == PVF_COMPRESS) {
    if (UncompressFile(fname, temps.copy)) {
      snprintf(path, sizeof path, "%s", temps.copy);
      code = ReadFileType(path);
    } else {
      code = PVF_ERROR;
      copyFault = PVuncompressCopyFailed();
    }
    WaitCursor();
  }
  // The user ended the run: the load is given up, and nothing is told.
  if (loadPace.escaped) return LOAD_FAILED;

  if (code == PVF_ERROR) {
    int e = errno;
    std::string why = strerror(e);
    // The picture may be fine: its copy had nowhere to go.
    if (copyFault)
      why = cv_format("its uncompressed copy cannot be made in the temporary directory '%s': %s%s%s%s",
                      tmpdir[0] ? tmpdir : "/tmp", why.c_str(), tmpdirOrigin ? " (" : "",
                      tmpdirOrigin ? tmpdirOrigin : "", tmpdirOrigin ? ")" : "");
    if (!polling) ErrPopUp(cv_format("Can't open file '%s'\n\n  %s.", path, why.c_str()).c_str(), "\nBummer!");
    PVsetLoadFailure(why.c_str(), !polling);
    return LOAD_OPENFAIL;
  }
  if (code == PVF_UNKNOWN) {
    if (DEBUG) SetISTR(0, "'%s' not in a recognized format.", path);
    PVsetLoadFailure("not a picture format I know", 0);
    return LOAD_UNKNOWN;
  }

  if (DEBUG) SetISTR(0, "Loading...");
  int ok;
  {
    // The picture is the first page: no page file is needed for it.
    PvPageWanted first(0);
    ok = ReadPicFile(path, code, pinfo, 0);
  }
  if (pinfo->pageBase[0]) {
    memcpy(temps.pageBase, pinfo->pageBase, sizeof temps.pageBase);
    temps.pageBase[sizeof temps.pageBase - 1] = '\0';
    temps.pageCount = pinfo->pageCount;
  }
  // A reader stopped by the escape may hold a part of the picture, as of a
  // short file: it is not shown, and nothing is told.
  if (loadPace.escaped) {
    freeRecord(pinfo);
    return LOAD_FAILED;
  }

  // Detection takes any text starting "/*" for a bitmap: a guess that does
  // not read is an unknown format, not a failure.
  if (code == PVF_XBM && (!ok || pinfo->width == 0 || pinfo->height == 0)) {
    freeRecord(pinfo);
    if (DEBUG) SetISTR(0, " ");
    PVsetLoadFailure("not a picture format I know", 0);
    return LOAD_UNKNOWN;
  }
  if (!ok) {
    freeRecord(pinfo);
    SetISTR(0, "Couldn't load file '%s'.", fname);
    Warning();
    const char *why;
    PVloadFailure(&why);
    if (!*why) PVsetLoadFailure("its reader could not read it", 0);
    return LOAD_FAILED;
  }
  if (pinfo->width <= 0 || pinfo->height <= 0) {
    SetISTR(0, "Image size '0x0' not allowed.");
    PVsetLoadFailure("Image size '0x0' not allowed.", 0);
    Warning();
    freeRecord(pinfo);
    return LOAD_FAILED;
  }
  if (!pinfo->pixels) {
    SetISTR(0, "Couldn't do %s conversion.", pinfo->type == PIC24 ? "8->24" : "24->8");
    freeRecord(pinfo);
    Warning();
    return LOAD_FAILED;
  }
  PVsetLoadFailure(nullptr, 0);  // a reader's warning is no reason of a failure
  return LOAD_OK;
}

}  // namespace

int ReadPicFile(const char *path, int format, PictureInfo *pinfo, int quick) {
  pinfo->pageCount = 1;
  pinfo->pageBase[0] = '\0';
  const PvFormatEntry *f = PVformatEntry(format);
  if (!f) return 0;
  if (f->loadq) return f->loadq(path, pinfo, quick);
  if (f->load) return f->load(path, pinfo);
  return 0;  // a format whose reader is not built
}

int PVreadFile(const char *path, PictureInfo *pinfo) {
  if (!path) return 0;
  if (!tmpdir[0]) setTmpdir();
  if (loadPicture(path, pinfo) != LOAD_OK) return 0;
  return 1;
}

int OpenPicFile(const char *name) {
  PictureInfo pinfo;
  LoadResult r = loadPicture(name, &pinfo);
  if (r == LOAD_OPENFAIL || r == LOAD_FAILED) return 0;
  if (r == LOAD_UNKNOWN) return 1;
  PVinstallPic(&pinfo);
  return 1;
}

void PVinstallPic(PictureInfo *info) {
  PictureInfo &pinfo = *info;
  picType = pinfo.type;
  if (pinfo.pageBase[0]) {
    memcpy(pageBaseName, pinfo.pageBase, sizeof pageBaseName);
    pageBaseName[sizeof pageBaseName - 1] = '\0';
    numPages = pinfo.pageCount;
    curPage = 0;
  } else {
    pageBaseName[0] = '\0';
    numPages = 1;
    curPage = 0;
  }
  // The comment stays until the next picture: the viewer's comment window
  // shows it.
  free(picComments);
  picComments = pinfo.comment;
  pinfo.comment = nullptr;

  ignoreConfigs = 1;
  pic = pinfo.pixels;
  pinfo.pixels = nullptr;
  pWIDE = pinfo.width;
  pHIGH = pinfo.height;
  memcpy(rMap, pinfo.red, 256);
  memcpy(gMap, pinfo.green, 256);
  memcpy(bMap, pinfo.blue, 256);

  epicMode = 0;
  cpic = pic;
  cXOFF = cYOFF = 0;
  cWIDE = pWIDE;
  cHIGH = pHIGH;
  epic = cpic;
  eWIDE = cWIDE;
  eHIGH = cHIGH;
  SetCropString();

  if (normaspect != 1.0f) FixAspect(1, &eWIDE, &eHIGH);
  if (eWIDE != cWIDE || eHIGH != cHIGH) epic = nullptr;

  if (static_cast<unsigned>(eWIDE) > static_cast<unsigned>(maxWIDE) ||
      static_cast<unsigned>(eHIGH) > static_cast<unsigned>(maxHIGH)) {
    double rw = static_cast<double>(eWIDE) / maxWIDE, rh = static_cast<double>(eHIGH) / maxHIGH;
    double r = rw > rh ? rw : rh;
    eWIDE = static_cast<int>(eWIDE / r + 0.5);
    eHIGH = static_cast<int>(eHIGH / r + 0.5);
    if (eWIDE <= 0) eWIDE = 1;
    if (eHIGH <= 0) eHIGH = 1;
  }
  if (eWIDE != cWIDE || eHIGH != cHIGH) epic = nullptr;

  if (static_cast<unsigned>(pWIDE) > static_cast<unsigned>(maxWIDE) ||
      static_cast<unsigned>(pHIGH) > static_cast<unsigned>(maxHIGH) || eWIDE != cWIDE || eHIGH != cHIGH)
    epicMode = 2;
  SetEpicMode();
  if (eWIDE != cWIDE || eHIGH != cHIGH) epic = nullptr;

  NewPicGetColors(0, 0);
  GenerateEpic(eWIDE, eHIGH);
  CreateXImage();
  if (!pvKeepPics) freePictures();  // normally done by CreateXImage; a failed build leaves them
}

void NewPicGetColors(int donorm, int dohist) {
  numcols = 0;
  for (unsigned long &c : cols) c = infobg;

  if (picType == PIC8) {
    unsigned char trans[256] = {};
    SortColormap(pic, pWIDE, pHIGH, &numcols, rMap, gMap, bMap, colAllocOrder, trans);
    ColorCompress8(trans);

    if (numcols == 2) {
      auto isRGB = [](int i, int v) { return rMap[i] == v && gMap[i] == v && bMap[i] == v; };
      auto setRGB = [](int i, unsigned long rgb) {
        rMap[i] = static_cast<unsigned char>((rgb >> 16) & 0xff);
        gMap[i] = static_cast<unsigned char>((rgb >> 8) & 0xff);
        bMap[i] = static_cast<unsigned char>(rgb & 0xff);
      };
      if (isRGB(0, 255) && isRGB(1, 0)) {
        setRGB(0, whtRGB);
        setRGB(1, blkRGB);
      } else if (isRGB(0, 0) && isRGB(1, 255)) {
        setRGB(0, blkRGB);
        setRGB(1, whtRGB);
      }
    }
    if (numcols > 0) {
      memcpy(rcmap, rMap, static_cast<size_t>(numcols));
      memcpy(gcmap, gMap, static_cast<size_t>(numcols));
      memcpy(bcmap, bMap, static_cast<size_t>(numcols));
      memcpy(rorg, rMap, static_cast<size_t>(numcols));
      memcpy(gorg, gMap, static_cast<size_t>(numcols));
      memcpy(borg, bMap, static_cast<size_t>(numcols));
    }
  }
  // Normalising and equalising belong to the viewer's colour editor, which
  // this program does not build; the pipeline passes 0 for both.
  (void)donorm;
  (void)dohist;
  GammifyColors();
  ChangeCmapMode(picType == PIC24 ? 3 : defaultCmapMode, 0, 1);
}

void FixAspect(int grow, int *w, int *h) {
  *w = eWIDE;
  *h = eHIGH;
  float a = (static_cast<float>(eWIDE) / static_cast<float>(cWIDE)) /
            (static_cast<float>(eHIGH) / static_cast<float>(cHIGH));
  float n = normaspect;
  if ((a < n && !grow) || (a > n && grow)) *h = static_cast<int>(eHIGH * (a / n) + 0.5f);
  if ((a < n && grow) || (a > n && !grow)) *w = static_cast<int>(eWIDE * (n / a) + 0.5f);

  if (static_cast<unsigned>(*w) > static_cast<unsigned>(maxWIDE)) {
    float s = static_cast<float>(*w) / static_cast<float>(maxWIDE);
    *w = maxWIDE;
    *h = static_cast<int>(*h / s + 0.5f);
  }
  if (static_cast<unsigned>(*h) > static_cast<unsigned>(maxHIGH)) {
    float s = static_cast<float>(*h) / static_cast<float>(maxHIGH);
    *h = maxHIGH;
    *w = static_cast<int>(*w / s + 0.5f);
  }
  if (*w <= 0) *w = 1;
  if (*h <= 0) *h = 1;
}

int KillPageFiles(const char *base, int count) {
  int r = 0;
  if (!base || !*base) return r;
  // Pages in a directory of their own are found by listing it: a reader
  // that writes only the pages asked for leaves most numbers without a
  // file, and a count of many thousands then costs no more than the files.
  std::string dir;
  if (pageDir(base, &dir)) {
    const char *leaf = strrchr(base, '/') + 1;
    const size_t n = strlen(leaf);
    if (DIR *d = opendir(dir.c_str())) {
      while (dirent *e = readdir(d)) {
        const char *num = e->d_name + n;
        if (strncmp(e->d_name, leaf, n) != 0 || *num < '1' || *num > '9') continue;
        char *end;
        errno = 0;
        const long k = strtol(num, &end, 10);
        if (*end || errno || k > count) continue;
        if (unlinkat(dirfd(d), e->d_name, 0) != 0) r = -1;
      }
      closedir(d);
    }
    rmdir(dir.c_str());
    return r;
  }
  for (int i = 1; i <= count; i++) {
    char name[PV_MAXPATHLEN];
    snprintf(name, sizeof name, "%s%d", base, i);
    r = unlink(name);
  }
  return r;
}

// ---- the entry

static void resetState(Display *display, CliNodeInfo *info) {
  setTmpdir();
  InitSelection();

  theDisp = display;
  pvNodeInfo = info;
  theScreen = info->screen_num;
  rootW = vrootW = info->root;
  theVisual = info->visual.info.visual;
  theCmap = info->visual.colormap;
  ncells = info->visual.map_entries;
  dispDEEP = info->visual.depth;
  dispWIDE = vrWIDE = maxWIDE = info->width;
  dispHIGH = vrHIGH = maxHIGH = info->height;
  white = info->std_colors[0].pixel;
  black = info->std_colors[CLI_STD_COLORS - 1].pixel;
  fg = infofg = locol = black;
  bg = infobg = hicol = white;
  rootfg = white;
  rootbg = black;
  whtRGB = 0xffffff;
  blkRGB = 0;

  freePictures();
  PVdropImage();  // an image the tools built and still own
  picType = -1;
  pWIDE = pHIGH = cWIDE = cHIGH = cXOFF = cYOFF = eWIDE = eHIGH = 0;
  epicMode = 0;
  colorMapMode = allocMode = haveStdCmap = stdnfcols = novbrowse = 0;
  defaultCmapMode = 0;
  browPerfect = 1;
  noFreeCols = noqcheck = 0;
  LocalCmap = 0;
  conv24 = 6;
  clearR = clearG = clearB = 0;
  normaspect = defaspect = 1.0f;
  numPages = 1;
  curPage = 0;
  pageBaseName[0] = '\0';
  free(picComments);
  picComments = nullptr;
  formatStr[0] = '\0';
  cmd = "Corvane";
  DEBUG = 0;
  polling = useroot = nolimits = automax = fixedaspect = viewonly = rootMode = autoclose = 0;
  waitsec = -1;
  grabDelay = 0;
  ignoreConfigs = 0;
  mainW = infoW = ctrlW = dirW = gamW = psW = jpegW = tiffW = 0;
  infoUp = ctrlUp = gamUp = psUp = jpegUp = tiffUp = anyBrowUp = 0;
  infoMode = 1;
  fullfname[0] = initdir[0] = searchdir[0] = '\0';
  snprintf(winTitle, sizeof winTitle, "%s", "");
  snprintf(printCmd, sizeof printCmd, "%s", "lpr");
  gsDev = "ppmraw";
  gsRes = 72;
  bwidth = 2;
  resetroot = 1;
  curname = -1;
  tcross = 0;
  ch_offx = ch_offy = 0;
  // Drawing a rectangle twice through one of these erases it.
  static const unsigned long masks[8] = {0x01010101, 0x02020203, 0x84848485, 0x88888889,
                                         0x10101011, 0x20202023, 0xc4c4c4c5, 0xffffffff};
  memcpy(xorMasks, masks, sizeof xorMasks);
}

void PVreset(Display *display, CliNodeInfo *info) {
  resetState(display, info);
  if (firstCall) {
    Init24to8();
    for (unsigned char &d : rootMB.dim) d = 1;  // no root-window modes here
  }
  windowMB.dim[0] = 1;

  theGC = displayGC(display, rootW);
  XGCValues v;
  v.foreground = fg;
  v.background = bg;
  v.graphics_exposures = False;
  XChangeGC(display, theGC, GCForeground | GCBackground | GCGraphicsExposures, &v);

  ctrlColor = 0;
  int vclass = info->visual.vclass;
  mono = (vclass == StaticGray || vclass == GrayScale) ? 1 : 0;
  monofinfo = nullptr;
  ncols = dispDEEP < 2 ? 0 : 1 << (dispDEEP < 8 ? dispDEEP : 8);

  if (firstCall) GenerateFSGamma();
  firstCall = false;

  stdnfcols = 0;
  if (vclass != PseudoColor && vclass != GrayScale) {
    allocMode = 0;
    dispMB.dim[PV_DISP_RWCOLORS] = 1;
    dispMB.lit[PV_DISP_RWCOLORS] = 0;
  }

  picType = 0;
  ChangeCmapMode(0, 0, 0);
}

XImage *PVopen(Display *display, Window, CliNodeInfo *info, int argc, char **argv, int *outflag) {
  if (outflag) *outflag = 0;
  if (argc < 2 || !argv || !argv[1] || !display || !info) return nullptr;

  PVreset(display, info);
  OpenPicFile(argv[1]);

  XImage *result = theImage;
  theImage = nullptr;  // the caller's from now on
  nfcols = 0;
  Quit(0);
  if (outflag) *outflag = 0;
  return result;
}

// ---- hooks of the viewer's file list

void StickInCtrlList() {}
void AddFNameToCtrlList(const char *) {}
void ChangedCtrlList() {}
void ActivePrevNext() {}
int DeleteCmd() { return 0; }

// ---- X resources of the viewer

const char *def_str;
int def_int;
static XrmDatabase resDb;
static bool resDbBuilt;

static void buildResourceDb() {
  if (resDb) XrmDestroyDatabase(resDb);
  resDb = nullptr;
  XrmInitialize();
  Atom rm = XInternAtom(theDisp, "RESOURCE_MANAGER", True);
  if (rm != None) {
    Atom type;
    int fmt;
    unsigned long n, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(theDisp, RootWindow(theDisp, 0), rm, 0, 100000000L, False, XA_STRING, &type,
                           &fmt, &n, &after, &data) == Success &&
        type == XA_STRING && data) {
      if (DEBUG) fprintf(stderr, "rd_str_cl: Using RESOURCE_MANAGER prop.\n");
      resDb = XrmGetStringDatabase(reinterpret_cast<char *>(data));
      XFree(data);
      return;
    }
    if (data) XFree(data);
  }
  if (DEBUG) fprintf(stderr, "rd_str_cl: No RESOURCE_MANAGER prop.\n");
  if (const char *s = XResourceManagerString(theDisp)) {
    resDb = XrmGetStringDatabase(s);
    return;
  }
  const char *home = getenv("HOME");
  std::string file = cv_format("%s/.Xdefaults", home ? home : ".");
  resDb = XrmGetFileDatabase(file.c_str());
  if (DEBUG) fprintf(stderr, "rd_str_cl: Using file '%s' (%s)  ", file.c_str(), resDb ? "success" : "failure");
  if (const char *env = getenv("XENVIRONMENT")) {
    XrmDatabase more = XrmGetFileDatabase(env);
    if (DEBUG) fprintf(stderr, "merging XENVIRONMENT='%s' (%s)  ", env, more ? "success" : "failure");
    if (more) XrmMergeDatabases(more, &resDb);
  }
  if (DEBUG) fprintf(stderr, "\n\n");
}

int rd_str_cl(const char *name, const char *cls, int reload) {
  if (!theDisp) return 0;
  if (!resDbBuilt || reload) {
    buildResourceDb();
    resDbBuilt = true;
  }
  if (!resDb) return 0;
  std::string n = cv_format("pv.%s", name), c = cv_format("Program.%s", cls);
  char *type = nullptr;
  XrmValue value;
  if (!XrmGetResource(resDb, n.c_str(), c.c_str(), &type, &value) || !value.addr) return 0;
  def_str = value.addr;
  return 1;
}

int rd_str(const char *name) { return rd_str_cl(name, "", 0); }

int rd_int(const char *name) {
  if (!rd_str(name)) return 0;
  if (sscanf(def_str, "%d", &def_int) == 1) return 1;
  fprintf(stderr, "%s: couldn't read integer value for %s resource\n", cmd, name);
  return 0;
}

int rd_flag(const char *name) {
  if (!rd_str(name)) return 0;
  char buf[64];
  snprintf(buf, sizeof buf, "%s", def_str);
  lower_str(buf);
  def_int = !strcmp(buf, "on") || !strcmp(buf, "1") || !strcmp(buf, "true") || !strcmp(buf, "yes");
  return 1;
}
