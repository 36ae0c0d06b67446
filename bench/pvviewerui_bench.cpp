// Benchmark of the viewer's pop-up menus and its visual browser, on the
// display in DISPLAY:
//   a menu button's pop-up of 32 rows shown and drawn (bar: 20 ms);
//   the browser listing a directory of 1,000 pictures and drawing its first
//   screen of cells (bar: 0.5 s; icons are made later, on request), and the
//   same once every picture has its icon file.
//   pvviewerui_bench [--runs N]
// Prints the median of N runs (default 9) of each and whether it keeps its
// bar, with the load average of the machine.
#include <X11/Xlib.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "lib/Pv/viewer/pvbrowse.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/display.h"
#include "lib/pathfile.h"

namespace {

// The pointer as a tracking loop sees it: button 1 already let go, so a
// menu is shown, drawn and taken down again.
int released(Window, int *x, int *y, unsigned *mask) {
  *x = *y = -1;
  *mask = 0;
  return 1;
}

// Handles what the browser's windows have queued (its exposures draw it).
void pump(Display *d) {
  XSync(d, False);
  while (XPending(d)) {
    XEvent ev;
    XNextEvent(d, &ev);
    int rv = 0, done = 0;
    BrowseCheckEvent(&ev, &rv, &done);
  }
  XSync(d, False);
}

void removeTree(const std::string &dir) {
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
      const std::string p = dir + "/" + e->d_name;
      struct stat st;
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeTree(p);
      else unlink(p.c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

void report(const char *what, double secs, double bar) {
  printf("%-58s %9.2f ms   bar %6.0f ms   %s\n", what, secs * 1000, bar * 1000, secs <= bar ? "kept" : "MISSED");
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 9;
  for (int i = 1; i + 1 < argc; ++i)
    if (!strcmp(argv[i], "--runs")) runs = atoi(argv[i + 1]);
  if (runs < 1) runs = 1;
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "pvviewerui_bench: no display (set DISPLAY)\n");
    return 1;
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 0) load[0] = -1;
  printf("load average %.2f %.2f %.2f, %d runs, medians\n", load[0], load[1], load[2], runs);

  // No path file of the run time here: an empty one.
  char empty[] = "/tmp/pvbenchpathXXXXXX";
  const int fd = mkstemp(empty);
  if (fd >= 0) {
    close(fd);
    cvLoadPathFile(empty);
    unlink(empty);
  }
  PVreset(display, CLIGetNodeInfo(display));
  pvInteractive = 1;
  mfinfo = XLoadQueryFont(display, "-*-helvetica-medium-r-normal-*-12-*-*-*-*-*-*-*");
  if (!mfinfo) mfinfo = XLoadQueryFont(display, "fixed");
  mfont = mfinfo ? mfinfo->fid : 0;
  if (mfont) XSetFont(display, theGC, mfont);
  PVmakeStipples();

  // ---- a menu of 32 rows
  Window win = XCreateSimpleWindow(display, rootW, 0, 0, 300, 200, 0, black, white);
  XMapWindow(display, win);
  XSync(display, False);
  static std::vector<std::string> texts;
  static const char *rows[PV_MENU_ROWS];
  for (int i = 0; i < PV_MENU_ROWS; ++i) texts.push_back("Menu row " + std::to_string(i) + "\t^x");
  for (int i = 0; i < PV_MENU_ROWS; ++i) rows[i] = texts[static_cast<size_t>(i)].c_str();
  MenuButton mb;
  MBCreate(&mb, win, 10, 10, 100, 20, nullptr, rows, PV_MENU_ROWS, black, white, white, black);
  mb.hascheck = 1;
  mb.lit[3] = 1;
  pvPointerHook = released;
  const double menu = benchkit::median(
      [&] {
        MBTrack(&mb);
        XSync(display, False);
      },
      runs, true);
  pvPointerHook = nullptr;
  report("menu of 32 rows popped up, drawn and taken down", menu, 0.020);

  // ---- a directory of 1,000 pictures
  char tmpl[] = "/tmp/pvbenchXXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  std::string ppm = "P6\n64 48\n255\n";
  for (int i = 0; i < 64 * 48; ++i) ppm += {static_cast<char>(i), static_cast<char>(i >> 3), static_cast<char>(i >> 6)};
  for (int i = 0; i < 1000; ++i) {
    char n[32];
    snprintf(n, sizeof n, "/pic%04d.ppm", i);
    FILE *f = fopen((dir + n).c_str(), "wb");
    if (!f || fwrite(ppm.data(), 1, ppm.size(), f) != ppm.size()) {
      fprintf(stderr, "pvviewerui_bench: cannot write the pictures\n");
      return 1;
    }
    fclose(f);
  }
  MakeBrowCmap();
  CreateBrowse(nullptr, nullptr, nullptr, nullptr, nullptr);
  OpenBrowse();
  BrowserWindow *br = PVbrowserWindow(0);
  pump(display);
  auto listing = [&] {
    PVbrowseEnter(br, "/");  // elsewhere first, so each run lists anew
    pump(display);
    auto t0 = std::chrono::steady_clock::now();
    PVbrowseEnter(br, dir.c_str());
    pump(display);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  auto medianOf = [&](const std::function<double()> &f) {
    std::vector<double> t;
    f();
    for (int i = 0; i < runs; ++i) t.push_back(f());
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  };
  const double bare = medianOf(listing);
  printf("  (%d entries listed)\n", br->bfCount);
  report("1,000 pictures listed, first screen drawn (no icons yet)", bare, 0.5);

  auto u0 = std::chrono::steady_clock::now();
  PVbrowseCommand(br, BR_UPDATE);
  const double update = std::chrono::duration<double>(std::chrono::steady_clock::now() - u0).count();
  printf("  (icons made later by \"Update icons\": %.2f s for 1,000; %s)\n", update, br->statusText);
  const double withIcons = medianOf(listing);
  report("1,000 pictures listed, first screen drawn (icons read)", withIcons, 0.5);

  KillBrowseWindows();
  removeTree(dir);
  XCloseDisplay(display);
  return 0;
}
