// Start-up and shutdown of the presentation program.
#include "core/startup.h"

#include <Mrm/MrmPublic.h>
#include <X11/cursorfont.h>
#include <Xm/Xm.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/mem.h"
#include "core/program.h"
#include "core/search.h"
#include "core/server.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/rwaction.h"
#include "icons/syscolor.h"
#include "lib/avclient.h"
#include "lib/colorcell.h"
#include "lib/cvstr.h"
#include "core/cvuvar.h"
#include "core/escape.h"
#include "lib/cvu.h"
#include "lib/display.h"
#include "lib/filesel.h"
#include "lib/fontsel.h"
#include "lib/help.h"
#include "lib/i18n.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "lib/pvbridge.h"
#include "lib/savefile.h"
#include "lib/setuphint.h"
#include "lib/sigreg.h"
#include "lib/tooltalk.h"
#include "lib/xerrors.h"
#include "lib/xutil.h"
#include "smo/smo.h"

const char *const version_msg[] = {
    "", "* Corvane Presentation Program *", "", "             Version 6.01.05", "", "Usage :  runshow Quendal.qd ",
    nullptr,
};

XtActionsRec cv__actions[4] = {
    {const_cast<char *>("RUN_window_BPmotion"), RUN_window_BPmotion},
    {const_cast<char *>("RUN_window_buttons"), RUN_window_buttons},
    {const_cast<char *>("RUN_window_refresh"), RUN_window_refresh},
    {const_cast<char *>("TEXT_WIDGET_REFRESH"), TEXT_WIDGET_REFRESH},
};

// The run windows' translations, one line each, indented as written.
const char cv__translations[] =
    "#override\n"
    "                           <Expose> : RUN_window_refresh() TEXT_WIDGET_REFRESH()\n"
    "                           <BtnDown>: RUN_window_buttons()\n"
    "                           <BtnUp>: RUN_window_buttons()\n"
    "                           <BtnMotion>: RUN_window_BPmotion()";

// What -h and --help print (the version lines shown without a file are
// the system's own, and stay as they are).
static const char runshow_usage[] =
    "usage: runshow [X toolkit options] [-video] [APPLICATION.qd ...]\n"
    "       runshow -server -inpipe N -outpipe M\n"
    "Plays applications stored as QD (Quendal) files, one after the other: each\n"
    "file holds a flowchart of icons that runs in run windows on the X display.\n"
    "Without a file it prints its version and opens a file-selection dialog.\n"
    "  -video              choose one application in the dialog, run it and end\n"
    "  -server             server mode: run the files a driving program names in\n"
    "                      260-byte records read from descriptor N, answering on M\n"
    "  -inpipe N           the descriptor server mode reads requests from\n"
    "  -outpipe M          the descriptor server mode writes replies to\n"
    "  -install, -lowercase, -uppercase   accepted, without effect\n"
    "  -h, --help          print this text and end\n"
    "X toolkit options: -display NAME (else $DISPLAY), -geometry WxH+X+Y (the size\n"
    "and place of the first run window), -xrm 'RESOURCE: VALUE'.\n"
    "The run time's files are found through a path file: $BRV_PATHFILE, else\n"
    "corvano.pth in the current directory, else $BRV_VAR/corvano.var.\n"
    "Control+Shift+E ends a running application.\n"
    "Exit status: 0 the applications ran; 1 one could not be loaded and none ran\n"
    "in its place, or start-up failed (interface or message files, server-mode\n"
    "descriptors); 255 no X display, or no path file.\n";

static const char *const file_select_title = "* Quendal File Selection *";

// How long a child that the program did not start itself (one a child left
// behind) is given to end when asked, before it is killed.
constexpr unsigned CHILD_GRACE_MS = 3000;

// What the file-selection dialog did with the file it was given.
enum class Chosen { nothing, ran, failed };
static Chosen chosen = Chosen::nothing;

// What is wrong with a server-mode descriptor that was given, or an empty
// text when it is open the way it is used: a number that names no open file
// would have the event loop wake for it without end. `pipe` is the system's
// name for it, "INPUT" or "OUTPUT".
static std::string pipe_fault(int fd, bool reading, const char *pipe, const char *option) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return cv_format("%s pipe not open: descriptor %d (%s) is not open.", pipe, fd, option);
  const int mode = flags & O_ACCMODE;
  if (reading ? mode == O_RDONLY || mode == O_RDWR : mode == O_WRONLY || mode == O_RDWR) return "";
  return cv_format("%s pipe not open for %s: descriptor %d (%s) is open for %s only.", pipe,
                   reading ? "reading" : "writing", fd, option, reading ? "writing" : "reading");
}

void CVadd_actions(XtAppContext app) { XtAppAddActions(app, cv__actions, XtNumber(cv__actions)); }

void cv__init_run_global_vars() {
  char num[16];
  std::snprintf(num, sizeof num, "%d", hardware.width);
  VARset_sys_var(SV_DISPLAY_WIDTH, num);
  std::snprintf(num, sizeof num, "%d", hardware.height);
  VARset_sys_var(SV_DISPLAY_HEIGHT, num);
  doing_run = 0;
  CVFileDup(&current_course_fname, "Untitled");
  const char *msgfile = CVMadd_path(PK_SYSTEM, "cv_strings.slb");
  char path[SEARCH_PATH_SIZE];
  std::snprintf(path, sizeof path, "%s", msgfile);
  if (!load_msg_file(path)) {
    // A program without its messages cannot report anything: this is a
    // failure, not a normal end.
    std::printf("\nFatal Error -> Unable to load Message file : %s\n", path);
    std::fputs(CVpath_file_hint(PK_SYSTEM, "cv_strings.slb").c_str(), stdout);
    std::fflush(stdout);
    std::exit(1);
  }
  cv_error_init(top_level, nullptr);
  GetAllFonts(top_display);
}

static void file_select_cancel() { fselect_flag = 2; }

static int file_run_callback(const char *path, int) {
  if (path && *path) CVFileDup(&current_course_fname, path);
  if (!current_course_fname || !*current_course_fname) {
    fselect_flag = 1;
  } else if (XXR_LoadRunCourse(current_course_fname)) {
    fselect_flag = 1;
    chosen = Chosen::ran;
  } else {
    chosen = Chosen::failed;
  }
  return 1;
}

// Opens the start-up dialog; what became of the file chosen in it.
static Chosen choose_and_run() {
  chosen = Chosen::nothing;
  cv__invoke_file_select(file_select_title, file_run_callback);
  return chosen;
}

int cv__invoke_file_select(const char *title, int (*run)(const char *path, int type)) {
  SelectFile(top_level, title, "OK", 10, run, file_select_cancel, 1, 0, nullptr);
  return fselect_flag == 2 ? 0 : 1;
}

void RUNend_children(Display *display) {
  CV_KillProcess();
  call_avhost_quit(display);
  sigreg_end_children(CHILD_GRACE_MS);
}

void MAINexit(Display *display) {
  RUNend_children(display);
  CLIBdeallocateAllColors(top_display);
  std::exit(1);
}

// The program's end after start-up: nothing it started outlives it.
static int end_program(int status) {
  RUNend_children(top_display);
  cvtt_quit(1);
  CLIBdeallocateAllColors(top_display);
  return status;
}

static void recolor_cursor(Cursor c) {
  XColor fg{}, bg{};
  if (hardware.cmap_size != 0) {
    fg.red = 65535;                       // red on black
  } else {
    bg.red = bg.green = bg.blue = 65535;  // black on white
  }
  XRecolorCursor(top_display, c, &fg, &bg);
}

static bool is_x_option(const char *a) {
  static const char *const words[] = {"-d", "-D", "-display", "-DISPLAY", "-xrm", "-XRM"};
  for (const char *w : words)
    if (std::strcmp(a, w) == 0) return true;
  return false;
}

void RUNopen_main_display(const char *app_class, int *argc, char **argv) {
  // Before the display opens, so that the transfer guard hands what it
  // does not pass over to this handler, and no failed request ends the
  // program.
  CVreport_x_errors();
  CliNodeInfo *info = CVXopen(app_class, nullptr, argc, argv);
  top_level = info->shell;
  AppContext = AC = info->app;
  CVset_main_context(AppContext);
  CVset_main_shell(top_level);
  top_display = info->display;
  top_screen = info->screen;
  top_screen_num = info->screen_num;
  hardware.width = info->width;
  hardware.height = info->height;
  hardware.cmap_size = static_cast<std::uint16_t>(info->visual.map_entries);
  CV__COLOR_TYPE = info->visual.vclass;
  cmap = info->visual.colormap;
}

int runshow_main(int argc, char **argv) {
  // Asked before anything else, so that it needs no display.
  if (CVhelp_asked(argc, argv)) {
    std::fputs(runshow_usage, stdout);
    return 0;
  }
  CVignore_file_size_signal();
  // What a child of the program leaves behind is the program's to end.
  sigreg_adopt_orphans();
  // 1-2. Library callbacks, run-time flags.
  transbuf_setup();
  CVinstall_escape_check();
  CVPvSetVersionStripper(strip_version);
  RUNTIME_SYSTEM = 1;
  CURRENT_WINDOW = -1;

  // 3. The main display and the application shell.
  RUNopen_main_display("CORVANE", &argc, argv);

  // 4. Memory.
  if (!MEMinit_pool()) {
    std::printf("\n error initializing memory !!!\n");
    std::fflush(stdout);
    return 1;
  }

  // 5. First pass over the options: every word is tested against every
  // option, nothing is removed.
  cv__lowercase = cv__uppercase = 0;
  doing_run = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmpi(argv[i], "-lowercase") == 0) cv__lowercase = 1;
    if (strcmpi(argv[i], "-uppercase") == 0) cv__uppercase = 1;
    if (strcmpi(argv[i], "-server") == 0) CV_SERVER_MODE = 1;
    if (strcmpi(argv[i], "-inpipe") == 0 && i + 1 < argc) CVin_pipe = std::atoi(argv[i + 1]);
    if (strcmpi(argv[i], "-outpipe") == 0 && i + 1 < argc) CVout_pipe = std::atoi(argv[i + 1]);
  }

  // 6. System variables; the path file is found and loaded here.
  VARbuild_sysvar();

  // 7. The user-interface hierarchy: the run time's own UID file and the
  // language directory's label file.
  {
    char *files[2] = {nullptr, nullptr};
    files[0] = strdup(CVMadd_path(PK_UID, "run_cv.uid"));
    const char *uid_dir = cv_var_get(PK_UID);
    GetI18NFiles(files, 1, uid_dir ? uid_dir : "");
    if (CVopen_hierarchy(top_display, 2, files, &hierarchy) != MrmSUCCESS) {
      // Without its interface files the program cannot run: a failure, not
      // a normal end.
      std::fprintf(stderr, "\nCan't open DRM hierarchy\n");
      std::fputs(CVinterface_files_hint("run_cv.uid").c_str(), stderr);
      std::free(files[0]);
      std::free(files[1]);
      return 1;
    }
    std::free(files[0]);
    std::free(files[1]);
  }

  // 8. Run-window actions and translations.
  CVadd_actions(AppContext);
  grapht_table = XtParseTranslationTable(cv__translations);

  // 9-10. Run-time globals, message file, reporter, font resources.
  cv__init_run_global_vars();

  // 11. Media-server client (the server starts when first needed).
  call_avhost_init(top_display, cv_var_get(PK_SYSTEM));

  // 12-13. Object events, system colours.
  CV_FlushQueue();
  cv__set_colors();

  // 14. Cursors.
  mybusycursor = XCreateFontCursor(top_display, XC_watch);
  mytopleftcursor = XCreateFontCursor(top_display, XC_top_left_corner);
  recolor_cursor(mybusycursor);
  recolor_cursor(mytopleftcursor);

  // 15-18.
  test_system_io(1);
  PCXInit(top_display, cmap);
  help_init(top_level, "Overview", nullptr);
  // Without its classes the object part cannot make a run window's object:
  // start-up stops here, after the report.
  if (!CVinitSMO(top_level)) return end_program(1);

  if (CV_SERVER_MODE) {
    if (CVin_pipe == -1 || CVout_pipe == -1) {
      std::printf("INPUT or OUTPUT pipes not passed as arguments. Exiting ...\n"
                  "Give both: runshow -server -inpipe N -outpipe M, where N is the descriptor of the pipe it reads "
                  "requests from and M the one it writes replies to, each open as it inherits it.\n");
      std::fflush(stdout);
      return end_program(1);
    }
    // Given, but not open as they are used: each is named, so that the
    // caller learns which descriptor it failed to hand over.
    std::string faults = pipe_fault(CVin_pipe, true, "INPUT", "-inpipe");
    const std::string out_fault = pipe_fault(CVout_pipe, false, "OUTPUT", "-outpipe");
    if (!out_fault.empty()) faults += (faults.empty() ? "" : "\n") + out_fault;
    if (!faults.empty()) {
      std::printf("%s Exiting ...\n", faults.c_str());
      std::fflush(stdout);
      return end_program(1);
    }
    input_id = XtAppAddInput(AppContext, CVin_pipe, reinterpret_cast<XtPointer>(XtInputReadMask), CVread_pipe,
                             nullptr);
    // Served until the input pipe ends (server.cpp sets the exit flag).
    XtAppMainLoop(AppContext);
    return end_program(0);
  }

  // The status tells a caller whether the applications it named ran: one
  // that could not be loaded is a failure unless the dialog that followed
  // ran another in its place.
  int status = 0;
  bool file_met = false;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (is_x_option(a)) {
      ++i;
      continue;
    }
    if (strcmpi(a, "-video") == 0) {
      // One file picked and run: a failure when none ran.
      return end_program(choose_and_run() == Chosen::ran ? 0 : 1);
    }
    if (strcmpi(a, "-install") == 0 || strcmpi(a, "-lowercase") == 0 || strcmpi(a, "-uppercase") == 0) continue;
    file_met = true;
    if (!XXR_LoadRunCourse(a) && choose_and_run() != Chosen::ran) status = 1;
  }
  if (!file_met) {
    for (int i = 0; version_msg[i]; ++i) std::printf("%s\n", version_msg[i]);
    std::fflush(stdout);
    // Cancelled, nothing was asked for; a file that could not be loaded
    // ends the program as a failure.
    if (choose_and_run() == Chosen::failed) status = 1;
  }

  end_program(status);
  display_total_rw_cells("* App End *");
  return status;
}
