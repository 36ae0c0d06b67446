// The picture viewer:
//   pvview [X toolkit options] [FILE...]
// shows each picture in its own window with the control window beside it,
// steps through the files, and ends with status 0 when asked to quit.
// Without a file it shows its default picture. The toolkit's own options
// (-display, -geometry of the picture window, -xrm, ...) come off the
// command line before the file names are taken.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvbrowse.h"
#include "lib/Pv/viewer/pvcedit.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/viewer/pvdialog.h"
#include "lib/Pv/viewer/pvgrab.h"
#include "lib/Pv/viewer/pvtext.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/display.h"
#include "lib/mainguard.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "lib/savefile.h"
#include "lib/setuphint.h"
#include "lib/xerrors.h"

namespace {

// What -h and --help print.
const char pvview_usage[] =
    "usage: pvview [X toolkit options] [FILE...]\n"
    "Shows the pictures one at a time in a picture window, with a control window\n"
    "beside it; without a file it shows its own picture. Pictures are recognised\n"
    "by their content: GIF, JPEG, TIFF, PBM/PGM/PPM, X11 bitmap, XPM, Sun raster,\n"
    "BMP, IRIS RGB, PCX, Targa, IFF ILBM, Utah RLE, XWD, FITS, PM, PDS/VICAR, and\n"
    "any of them squeezed by compress (.Z).\n"
    "  -h, --help          print this text and end\n"
    "X toolkit options: -display NAME (else $DISPLAY), -geometry WxH+X+Y (the\n"
    "picture window's first size and place), -xrm 'RESOURCE: VALUE'.\n"
    "Keys in the picture window: Space next, Backspace previous, i information,\n"
    "q quit.\n"
    "It needs no path file, but uses the one named by $BRV_PATHFILE (or\n"
    "corvano.pth in the current directory) when there is one.\n"
    "Exit status: 0 after Quit; 1 no X display; 255 BRV_PATHFILE names a path\n"
    "file that cannot be read.\n";

const char **names;
int nnames;
bool grabbed;  // the picture shown is a grab
// The picture window's place (and size) from -geometry, for its first
// showing.
const char *geometry;

void pause(int msec) {
  if (msec <= 0) return;
  struct timespec ts = {msec / 1000, (msec % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The viewer ends here, never inside the library.
void quit(int code) {
  if (theDisp) XCloseDisplay(theDisp);
  exit(code == 0 ? 0 : 1);
}

int notice(const char *text, const char **labels, int n) { return DoPopUp(text, labels, n, 1, "pv notice"); }

XFontStruct *loadFont(const char *name, Font *font) {
  XFontStruct *fi = XLoadQueryFont(theDisp, name);
  if (!fi) fi = XLoadQueryFont(theDisp, "fixed");
  *font = fi ? fi->fid : 0;
  return fi;
}

// The companion windows follow every new picture: its comment, and the
// colour editor's cell editing.
void newPictureWindows() {
  ChangeCommentText();
  NewCMap();
}

// A file that does not read is told with its reason (a file that does not
// open has been told by the load itself).
void tellFailure(const std::string &path) {
  const char *why;
  if (PVloadFailure(&why)) return;
  char text[PV_MAXPATHLEN + 300];
  PVloadFailureText(path.c_str(), text, sizeof text);
  SetISTR(1, "%s", text);
  ErrPopUp(text, "\nOk");
}

// The information window's lines of a new picture.
void infoLines(const std::string &path, const PictureInfo &pinfo) {
  SetISTR(2, "%s", path.empty() ? "<default picture>" : BaseName(path.c_str()));
  SetISTR(3, "%s", pinfo.fullDesc[0] ? pinfo.fullDesc : pinfo.shortDesc);
  SetISTR(4, "%d x %d", pinfo.width, pinfo.height);
}

// The picture of row `i` of the list, or the default picture for i < 0;
// the old picture stays when the new one cannot be read.
bool loadPicture(int i, int page = 0) {
  PictureInfo pinfo;
  memset(&pinfo, 0, sizeof pinfo);
  std::string path;
  if (i >= 0) {
    path = names[i][0] == '/' ? std::string(names[i]) : std::string(initdir) + "/" + names[i];
    if (page > 0) {
      if (!PVreadPage(path.c_str(), page, &pinfo)) return false;
    } else if (!PVreadFile(path.c_str(), &pinfo)) {
      tellFailure(path);
      return false;
    }
  } else {
    LoadDfltPic(&pinfo);
    if (!pinfo.pixels) return false;
  }
  if (HaveSelection()) EnableSelection(0);
  InitSelection();
  PVdropImage();
  KillOldPics();
  ChangeCmapMode(colorMapMode, 0, 0);
  infoLines(path, pinfo);
  PVinstallPic(&pinfo);
  Set824Menus(picType);  // the 8/24-bit menu checks the picture's kind
  PVsetColorsLine();
  SetSelectionString();
  free(pinfo.pixels);
  curPage = page;
  AlgInit();
  snprintf(fullfname, sizeof fullfname, "%s", path.c_str());
  newPictureWindows();
  grabbed = false;
  curname = i;
  if (i >= 0) {
    nList.selected = i;
    ScrollToCurrent(&nList);
  }
  BTSetActive(&but[BUT_UNCROP], 0);
  BTSetActive(&but[BUT_PASTE], 1);
  return true;
}

void showPicture() {
  if (useroot) {  // the root shows the picture
    DrawEpic();
    return;
  }
  const char *title = curname >= 0 ? BaseName(names[curname]) : grabbed ? "<grab>" : "pvview";
  if (!mainW) {
    // A size asked for shows the first picture at that size.
    int gx, gy;
    unsigned gw = static_cast<unsigned>(eWIDE), gh = static_cast<unsigned>(eHIGH);
    const int asked = geometry ? XParseGeometry(geometry, &gx, &gy, &gw, &gh) : 0;
    if ((asked & (WidthValue | HeightValue)) && gw > 0 && gh > 0 &&
        (static_cast<int>(gw) != eWIDE || static_cast<int>(gh) != eHIGH)) {
      Resize(std::min(static_cast<int>(gw), maxWIDE), std::min(static_cast<int>(gh), maxHIGH));
      CreateXImage();
    }
    mainW = CreateWindow(title, "PVview", geometry, eWIDE, eHIGH, fg, bg, 1);
    if (!mainW) {
      FatalError("can't create window");
      quit(1);
    }
    XSelectInput(theDisp, mainW,
                 ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask |
                     EnterWindowMask | LeaveWindowMask);
    XMapWindow(theDisp, mainW);
    return;
  }
  XStoreName(theDisp, mainW, title);
  XSetIconName(theDisp, mainW, title);
  XWindowAttributes xwa;
  GetWindowPos(&xwa);
  if (xwa.width == eWIDE && xwa.height == eHIGH) {
    GenExpose(mainW, 0, 0, eWIDE, eHIGH);
  } else {
    XResizeWindow(theDisp, mainW, eWIDE, eHIGH);
  }
}

// Ok in the load dialog: the chosen file joins the list (once) and is shown.
int loadChosen() {
  static std::vector<std::string> added;
  static std::vector<const char *> ptrs;
  const std::string full = GetDirFullName();
  // A name that leads nowhere is not listed.
  if (access(full.c_str(), R_OK) != 0) {
    XBell(theDisp, 0);
    return -2;
  }
  int i = 0;
  while (i < nnames && full != names[i]) ++i;
  if (i == nnames) {
    // The old names may live in `added` itself: copy before replacing.
    std::vector<std::string> next(names, names + nnames);
    next.push_back(full);
    added.swap(next);
    ptrs.clear();
    for (const std::string &s : added) ptrs.push_back(s.c_str());
    PVsetNameList(ptrs.data(), static_cast<int>(ptrs.size()));
    names = namelist;
    nnames = numnames;
  }
  if (!loadPicture(i)) return -2;
  DirBox(0);
  return i;
}

// The numbered messages the picture readers report through (the PCX
// reader's among them): from the system directory of the path file, else
// from the run time of this build.
void loadMessages(bool havePathFile) {
  std::string file;
  if (havePathFile) {
    if (const char *sys = cv_var_get(PK_SYSTEM)) file = std::string(sys) + "/cv_strings.slb";
  }
  if (file.empty() || access(file.c_str(), R_OK) != 0) file = std::string(PVVIEW_RUNTIME_DIR) + "/system/cv_strings.slb";
  if (access(file.c_str(), R_OK) == 0) load_msg_file(file.c_str());
}

}  // namespace

static int program_main(int argc, char **argv) {
  CVignore_file_size_signal();
  // Asked before anything else, so that it needs no display.
  if (CVhelp_asked(argc, argv)) {
    fputs(pvview_usage, stdout);
    return 0;
  }
  // No failed request ends the viewer, from the first one on; once the
  // viewer's windows are up its own handler passes what it expects and
  // hands the rest to this one.
  CVreport_x_errors();
  // The toolkit takes its options (and the display they name) first; what
  // is left are the file names.
  XtToolkitInitialize();
  XtAppContext app = XtCreateApplicationContext();
  Display *display = XtOpenDisplay(app, nullptr, nullptr, "PVview", nullptr, 0, &argc, argv);
  if (!display) {
    fprintf(stderr, "pvview: can't open display\n%s\n", CLIdisplayHint(argc, argv).c_str());
    return 1;
  }
  Widget shell = XtAppCreateShell(nullptr, "PVview", applicationShellWidgetClass, display, nullptr, 0);
  String geom = nullptr;
  XtVaGetValues(shell, XtNgeometry, &geom, nullptr);
  static std::string geomCopy;
  if (geom && *geom) {
    geomCopy = geom;
    geometry = geomCopy.c_str();
  }
  names = const_cast<const char **>(argv + 1);
  nnames = argc - 1;

  // The viewer has no path file of the run time: an empty table, and
  // temporary files go to TMPDIR or /tmp.
  const bool havePathFile = getenv("BRV_PATHFILE") || access("corvano.pth", F_OK) == 0;
  if (!havePathFile) {
    const char *td = getenv("TMPDIR");
    std::string empty;
    const int fd = CVtemp_file(td && *td ? td : "/tmp", "pvview", empty);
    if (fd >= 0) {
      close(fd);
      cvLoadPathFile(empty.c_str());
      unlink(empty.c_str());
    }
  }
  loadMessages(havePathFile);
  CliNodeInfo *info = CLIGetNodeInfo(display);
  if (!info) {
    fprintf(stderr, "pvview: can't use the display\n");
    return 1;
  }
  PVreset(display, info);
  // This program opens the viewer: its controls, browser, root modes and
  // information window work as the viewer's.
  pvInteractive = 1;
  SetInfoMode(3);
  // The root modes, which the component's reset leaves dimmed, are the
  // viewer's to choose; the picture starts in its window.
  for (unsigned char &d : rootMB.dim) d = 0;
  rootMB.lit[0] = 1;
  conv24MB.lit[conv24] = 1;  // the reduction method in use
  cmd = "pvview";
  if (!pv_getwd(initdir, sizeof initdir)) snprintf(initdir, sizeof initdir, ".");
  const char *t = getenv("TMPDIR");
  if (t && *t) {
    snprintf(tmpdir, sizeof tmpdir, "%s", t);
    tmpdirOrigin = "named by TMPDIR: set TMPDIR to a directory that exists and can be written";
  }
  pvKeepPics = 1;
  pvTimerHook = pause;
  pvQuitHook = quit;
  pvPopUpHook = notice;
  XSetErrorHandler(pvErrorHandler);

  mfinfo = loadFont("-*-helvetica-medium-r-normal-*-12-*-*-*-*-*-*-*", &mfont);
  monofinfo = loadFont("-*-courier-medium-r-normal-*-12-*-*-*-*-*-*-*", &monofont);
  if (mfont) XSetFont(theDisp, theGC, mfont);
  PVmakeStipples();

  PVsetNameList(names, nnames);
  // The control window starts at the right edge, clear of the picture.
  CreateCtrl("-1+1");
  PVsetNameList(names, nnames);
  // The companion windows are made hidden; the browser's icons have their
  // colours first.
  MakeBrowCmap();
  CreateBrowse(nullptr, nullptr, nullptr, nullptr, nullptr);
  CreateTextWins(nullptr, nullptr);
  CreateGam(nullptr, -1, -1, -1, -1, 0);

  int cur = -1;
  for (int i = 0; i < nnames && cur < 0; ++i)
    if (loadPicture(i)) cur = i;
  if (cur < 0) loadPicture(-1);
  showPicture();
  CtrlBox(1);

  for (;;) {
    const int code = EventLoop();
    // The load dialog may have added to the list.
    names = namelist;
    nnames = numnames;
    int want = -2;  // no change
    if (code == -1) {
      quit(0);
    } else if (code == -2 || code == -3) {
      const int step = code == -2 ? 1 : -1;
      int i = curname + step;
      while (i >= 0 && i < nnames && !loadPicture(i)) i += step;
      if (i < 0 || i >= nnames) XBell(theDisp, 0);
      else want = i;
    } else if (code >= 0 && code < nnames) {
      if (loadPicture(code)) want = code;
    } else if (code == -11) {
      if (loadPicture(curname)) want = curname;
    } else if ((code == -13 || code == -14) && curname >= 0) {
      // -13 is the previous page, or the one the go-to-page question set
      // (curPage then holds its number from 1).
      const int page = code == -14 ? curPage + 1 : curPage - 1;
      if (page >= 0 && page < numPages && loadPicture(curname, page)) want = curname;
      else XBell(theDisp, 0);
    } else if (code == -5) {
      want = loadChosen();
    } else if (code == -9) {
      PictureInfo pinfo;
      memset(&pinfo, 0, sizeof pinfo);
      if (LoadGrab(&pinfo)) {
        PVdropImage();
        KillOldPics();
        InitSelection();
        PVinstallPic(&pinfo);
        Set824Menus(picType);
        PVsetColorsLine();
        free(pinfo.pixels);
        AlgInit();
        curname = -1;
        fullfname[0] = '\0';
        grabbed = true;
        newPictureWindows();
        want = -1;
      }
    } else if (code == -15) {
      PictureInfo pinfo;
      memset(&pinfo, 0, sizeof pinfo);
      char name[PV_MAXPATHLEN];
      if (LoadPad(&pinfo, name)) {
        PVdropImage();
        KillOldPics();
        InitSelection();
        PVinstallPic(&pinfo);
        Set824Menus(picType);
        PVsetColorsLine();
        free(pinfo.pixels);
        AlgInit();
        newPictureWindows();
        want = curname;
      }
    } else {
      // The load dialog needs windows not built here.
      XBell(theDisp, 0);
    }
    if (want != -2) showPicture();
  }
}

// Told in the viewer's own box as well, where it has its display.
static void tell_out_of_memory(const char *text) { ErrPopUp(text, "\nOk"); }

int main(int argc, char **argv) { return CVguard_main("pvview", program_main, argc, argv, tell_out_of_memory); }
