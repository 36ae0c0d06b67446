// Start-up of the page editor: the display and the path file as the
// presentation program has them, then the object part in editing mode, the
// editor's main window and menus, and the toolkit loop. Xt's own options
// are the only ones; a further argument names the page file to open.
#include <Mrm/MrmPublic.h>
#include <Xm/Xm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/mem.h"
#include "core/startup.h"
#include "core/search.h"
#include "core/var.h"
#include "icons/syscolor.h"
#include "lib/avclient.h"
#include "lib/display.h"
#include "lib/help.h"
#include "lib/i18n.h"
#include "lib/pathfile.h"
#include "lib/pvbridge.h"
#include "lib/savefile.h"
#include "lib/setuphint.h"
#include "lib/xutil.h"
#include "smo/editor/smoedit.h"
#include "smo/page.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smouid.h"

namespace {

// What -h and --help print.
const char smoedit_usage[] =
    "usage: smoedit [X toolkit options] [PAGEFILE.smt]\n"
    "Edits pages of SmartObjects (buttons, lists, pictures, rich text, sound,\n"
    "movies) stored in a page file (.smt); without a file it starts a new page.\n"
    "  -h, --help          print this text and end\n"
    "X toolkit options: -display NAME (else $DISPLAY), -geometry WxH+X+Y (the\n"
    "main window), -xrm 'RESOURCE: VALUE'.\n"
    "The run time's files are found through a path file: $BRV_PATHFILE, else\n"
    "corvano.pth in the current directory, else $BRV_VAR/corvano.var.\n"
    "The editor's settings are kept in $HOME/SmartObject.info.\n"
    "Exit status: 0 after File > Exit; 1 when start-up failed (interface or\n"
    "message files); 255 no X display, or no path file.\n";

// The run time's interface file: its message dialogs serve the editor's
// reports as well.
bool open_run_hierarchy() {
  char *files[2] = {strdup(CVMadd_path(PK_UID, "run_cv.uid")), nullptr};
  const char *uid_dir = cv_var_get(PK_UID);
  GetI18NFiles(files, 1, uid_dir ? uid_dir : "");
  const bool ok = CVopen_hierarchy(top_display, 2, files, &hierarchy) == MrmSUCCESS;
  std::free(files[0]);
  std::free(files[1]);
  return ok;
}

}  // namespace

void SMOeditOpenHierarchy() {
  if (SMOhierarchy) return;
  char *files[3] = {strdup(SMOadd_path(PK_UID, "smo.uid")), strdup(SMOadd_path(PK_UID, "smoedit.uid")), nullptr};
  const char *uid_dir = cv_var_get(PK_UID);
  GetI18NFiles(files, 2, uid_dir ? uid_dir : "");
  if (CVopen_hierarchy(top_display, 3, files, &SMOhierarchy) != MrmSUCCESS) {
    std::fprintf(stderr, "\nFatal error: Cannot open: %s %s\n", files[0], files[1]);
    // The hint names the one of the two that is not a file the editor may
    // read (the label file opened with the run time's already).
    const char *failed = "smoedit.uid";
    struct stat st;
    if (stat(files[0], &st) != 0 || !S_ISREG(st.st_mode) || access(files[0], R_OK) != 0) failed = "smo.uid";
    std::fputs(CVpath_file_hint(PK_UID, failed).c_str(), stderr);
    std::exit(1);
  }
  for (char *f : files) std::free(f);
}

int smoedit_start(int argc, char **argv) {
  // The object part runs its editing branches from here on.
  SMO_RUNTIME = 0;
  RUNTIME_SYSTEM = 1;
  CURRENT_WINDOW = -1;

  RUNopen_main_display("SmartObject", &argc, argv);
  if (!MEMinit_pool()) {
    std::printf("\n error initializing memory !!!\n");
    std::fflush(stdout);
    return 1;
  }

  // The path file, found and loaded as the presentation program does.
  VARbuild_sysvar();
  if (!open_run_hierarchy()) {
    std::fprintf(stderr, "\nCan't open DRM hierarchy\n");
    std::fputs(CVinterface_files_hint("run_cv.uid").c_str(), stderr);
    return 1;
  }
  cv__init_run_global_vars();
  // The media client: movie and audio objects load their files in the
  // editor as they do at run time; the server starts when one first needs
  // it, and ends with the editor.
  call_avhost_init(top_display, cv_var_get(PK_SYSTEM));
  cv__set_colors();
  PCXInit(top_display, cmap);
  help_init(top_level, "Overview", nullptr);

  SMOeditOpenHierarchy();
  SMOregisterEditorNames();
  XtVaSetValues(top_level, XmNtitle, "SmartObject - untitled", XmNdeleteResponse, XmDO_NOTHING, nullptr);
  Widget main_window = SMOfetchWidget(top_level, "SMO_MAIN");
  XtManageChild(main_window);
  SMOmain_widget = main_window;

  SMOgetObjects();
  SMOinitGrid();
  SMOgetPrefs();
  // The page area, the pointer's limits and the coordinate scaler start at
  // the virtual display size (the preferences' or the default), so that the
  // page shown is the one read and saved: objects beyond a smaller scaler
  // size would be stored past the virtual space and come back elsewhere.
  SMOmach[2] = SMOvirt_width;
  SMOmach[3] = SMOvirt_height;
  SmoSetDisplaySize(SMOvirt_width, SMOvirt_height);
  XtRealizeWidget(top_level);
  SMOsetupRibbonBar();
  SMOinitMenus();
  SMOset_main_title("untitled");
  SMORefreshPage(SMOpage);
  SMOreset_page_sense();
  // The first page was made before its window existed.
  SMOdisplay_grid(SMOgrid_widthI, SMOgrid_heightI, SMOshow_grid);

  // The first word that is not one of Xt's options names the page file.
  if (argc > 1 && argv[1] && *argv[1]) SMOopenFileArgument(argv[1]);
  return 0;
}

int smoedit_main(int argc, char **argv) {
  // Asked before anything else, so that it needs no display.
  if (CVhelp_asked(argc, argv)) {
    std::fputs(smoedit_usage, stdout);
    return 0;
  }
  CVignore_file_size_signal();
  if (const int failed = smoedit_start(argc, argv)) return failed;
  XtAppMainLoop(AppContext);
  return 0;
}
