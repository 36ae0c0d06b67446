// Every writer of a stored file, in one table: variables (all, an update, an
// append), dBASE CREATE, ADD, REPLACE and CLOSE (the rewrite without the
// deleted records), pictures through pvtool and through the viewer's save,
// the viewer's clip file, animations, profile (INI) files, and the page
// editor's pages and preferences. Each
// runs twice in a child process of its own: under a file size limit
// smaller than what it writes, and in a place where nothing can be written.
// Tests may run as root, whom a directory's mode does not stop: the
// directory and the file are then made immutable (as chattr +i does),
// which stops every user. Each time the old file is byte for byte what it
// was, no temporary file is left beside it, and the failure is reported.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/var.h"
#include "core/walk.h"
#include "icons/database.h"
#include "icons/varfile.h"
#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/cvfile.h"
#include "lib/i18n.h"
#include "lib/ini.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "lib/savefile.h"
#include "smo/editor/smoedit.h"
#include "smo/page.h"
#include "smo/smo.h"
#include "tests/core/flowkit.h"
#include "tests/lib/Pv/pvsavetest.h"
#include "tests/smo/smokit.h"
#include "tests/support/pagewriter.h"
#include "tests/support/savekill.h"
#include "tests/support/testkit.h"
#include "zoetra/anifile.h"
#include "zoetra/scaler.h"

namespace {

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool set_immutable(const std::string &path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

enum Lock { UNLOCKED, BY_MODES, IMMUTABLE };

// Makes the directory and every file in it unwritable for whoever runs the
// test: by their modes, or where those do not stop this user (root) by
// the immutable flag, which also stops writes through descriptors opened
// before. UNLOCKED when nothing stops this user.
Lock lock(const std::string &dir) {
  for (const std::string &n : names_in(dir)) chmod((dir + "/" + n).c_str(), 0444);
  chmod(dir.c_str(), 0555);
  const std::string probe = dir + "/probe";
  auto writable = [&] {
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
  };
  if (!writable()) return BY_MODES;
  for (const std::string &n : names_in(dir)) set_immutable(dir + "/" + n, true);
  set_immutable(dir, true);
  return writable() ? UNLOCKED : IMMUTABLE;
}

void unlock(const std::string &dir) {
  set_immutable(dir, false);
  chmod(dir.c_str(), 0755);
  for (const std::string &n : names_in(dir)) {
    set_immutable(dir + "/" + n, false);
    chmod((dir + "/" + n).c_str(), 0644);
  }
}

enum class Bar { SizeLimit, Locked };

// A writer: `prepare` makes what it needs and the old file `file` in the
// directory; `write` is the write under test. Both run in the child, one
// after the other, with the bar put up between them. `reports` are what
// the failure says, under the size limit and in the locked place.
struct Writer {
  const char *name;
  const char *file;
  std::function<void(const std::string &dir)> prepare;
  std::function<void(const std::string &dir)> write;
  const char *reports[2];
  bool own_program = false;   // a program of its own: it sets its signals itself
  bool in_place = false;      // it never makes the file anew: it changes it where it is, or needs it there
};

constexpr rlim_t LIMIT = 100;   // bytes: less than anything the writers write here

// --- what the writers need

void messages() {
  load_msg_file((testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb").c_str());
}

void data_dirs(const std::string &dir) {
  cvModifyPath(PK_DATA, dir.c_str());
  cvModifyPath(PK_FORMAT, dir.c_str());
  cvModifyPath(PK_VARIABLE, dir.c_str());
}

void db(const std::string &command) {
  flowkit::Icons icons;
  RUNdatabase_proc(0, icons.make(4, {flowkit::text(command)}));
}

// A database of five fields (a header of 193 bytes) with two records.
void database(const std::string &dir) {
  data_dirs(dir);
  testkit::write_file(dir + "/trees.fmt", "DBASE\nNAME,C,20,0\nKIND,C,20,0\nAGE,N,20,0\nHIGH,N,20,2\nLEAF,C,20,0\n");
  db("CREATE trees.dbf FROM trees.fmt");
  db("USE trees.dbf");
  db("ADD");
  db("REPLACE NAME WITH 'OAK'");
  db("ADD");
  db("REPLACE NAME WITH 'ELM'");
  db("CLOSE");
  db("USE trees.dbf");
}

void variables(const std::string &dir) {
  data_dirs(dir);
  testkit::write_file(dir + "/keep.var", "@OLD\nkept\n");
  flowkit::set("@BIG", std::string(1000, 'b'));
}

int answer_ok(const char *, const char **, int) { return 0; }
int print_popup(const char *text, const char **, int) {
  std::printf("%s\n", text);
  return 0;
}

// A page of `count` objects, read into the editor's state.
void page_of(const std::string &dir, int count) {
  GetI18NFiles(nullptr, 0, (testkit::env("RUNSHOW_RUNTIME_DIR") + "/uid").c_str());
  if (!smokit::load_built()) std::abort();
  smokit::start_recording();
  SetScalerRes(1024, 864);
  namespace pw = pagewriter;
  std::vector<pw::Object> objects;
  for (int i = 0; i < count; ++i) {
    pw::Object o;
    o.cls = i == 0 ? "Select" : "Button";
    o.width = o.height = 3200;
    if (i) o.props = {pw::text(4086, std::string(100, static_cast<char>('a' + i % 26)))};
    objects.push_back(o);
  }
  testkit::write_file(dir + "/source.smt", pw::page_file({{"big", objects}}));
  if (SMOReadFileRun(nullptr, nullptr, (dir + "/source.smt").c_str(), nullptr, 0, 0, 0) != 1) std::abort();
  unlink((dir + "/source.smt").c_str());
  testkit::write_file(dir + "/pages.smt", "old pages");
}

void page(const std::string &dir) { page_of(dir, 60); }

void print_page_messages() {
  for (const smokit::Message &m : smokit::messages()) std::printf("page message %d\n", m.id);
}

const Writer writers[] = {
    {"variables, all", "keep.var", variables,
     [](const std::string &dir) { RUNsave_vars(&VAR_TABLE, (dir + "/keep.var").c_str(), "", 0, PK_VARIABLE); },
     {"NOWRITE-", "NOWRITE-"}},
    {"variables, update", "keep.var", variables,
     [](const std::string &dir) {
       RUNsave_vars(&VAR_TABLE, (dir + "/keep.var").c_str(), "@BIG", VARSAVE_UPDATE, PK_VARIABLE);
     },
     {"NOWRITE-", "NOWRITE-"}},
    {"variables, append", "keep.var", variables,
     [](const std::string &dir) {
       RUNsave_vars(&VAR_TABLE, (dir + "/keep.var").c_str(), "@BIG", VARSAVE_ONE | VARSAVE_APPEND, PK_VARIABLE);
     },
     {"NOWRITE-", "NOWRITE-"}},
    {"dBASE CREATE", "trees.dbf", database,
     [](const std::string &) {
       db("CLOSE");
       db("CREATE trees.dbf FROM trees.fmt");
     },
     {"Error Writing DBase Header", "Error Writing DBase Header"}},
    {"dBASE ADD", "trees.dbf", database,
     [](const std::string &) {
       db("ADD");
       db("CLOSE");
     },
     {"DBadd writting to database ]: File too large", "DBadd writting to database ]: Operation not permitted"},
     false,
     true},
    {"dBASE REPLACE", "trees.dbf", database,
     [](const std::string &) {
       db("REPLACE NAME WITH 'ASH'");
       db("CLOSE");
     },
     {"DBcheck_mod writting record to database ]: File too large",
      "DBcheck_mod writting record to database ]: Operation not permitted"},
     false,
     true},
    {"dBASE CLOSE", "trees.dbf",
     [](const std::string &dir) {
       database(dir);
       db("DELETE");
     },
     [](const std::string &) { db("CLOSE"); },
     {"DBclose writting records to database ]: File too large", "DBCLOSE: Unable to create temporary database file"},
     false,
     true},
    {"pictures, pvtool", "out.ppm",
     [](const std::string &dir) {
       std::string ppm = "P6\n64 64\n255\n";
       for (int i = 0; i < 64 * 64; ++i) ppm += std::string{static_cast<char>(i), static_cast<char>(i / 64), 'x'};
       testkit::write_file(dir + "/in.ppm", ppm);
       testkit::write_file(dir + "/out.ppm", "old picture");
     },
     [](const std::string &dir) {
       const std::string rs = testkit::env("RUNSHOW_BIN");
       testkit::RunResult r =
           testkit::run({rs.substr(0, rs.rfind('/')) + "/tools/pvtool", dir + "/in.ppm", dir + "/out.ppm", "invert"});
       std::printf("pvtool status %d: %s\n", r.status, r.err.c_str());
     },
     {"pvtool status 1: pvtool: ", "pvtool status 1: pvtool: "},
     true},
    {"pictures, the viewer's save", "saved.ppm",
     [](const std::string &dir) {
       testkit::write_file(dir + "/saved.ppm", "old picture");
       outFileAsk = answer_ok;
       pvPopUpHook = print_popup;
     },
     [](const std::string &dir) {
       savetest::SavePic p = savetest::pic24(40, 30);
       const std::string path = dir + "/saved.ppm";
       if (FILE *fp = OpenOutFile(path.c_str())) {
         const int failed = WritePBM(fp, p.pix.data(), PIC24, 40, 30, p.r, p.g, p.b, 0, 0, 1, "c");
         CloseOutFile(fp, path.c_str(), failed);
       }
     },
     {"saved.ppm'", "Can't write file"}},
    {"the viewer's clip file", ".pvclip",
     [](const std::string &dir) {
       setenv("HOME", dir.c_str(), 1);
       testkit::write_file(dir + "/.pvclip", "old clip");
       theDisp = XOpenDisplay(nullptr);
       rootW = DefaultRootWindow(theDisp);
       forceClipFile = 1;
       pvPopUpHook = print_popup;
     },
     [](const std::string &) {
       std::vector<unsigned char> block(PV_CLIP_HEAD + 40 * 40, 7);
       const unsigned len = static_cast<unsigned>(block.size());
       for (int i = 0; i < 4; ++i) block[static_cast<std::size_t>(i)] = static_cast<unsigned char>(len >> (8 * i));
       block[4] = 40, block[5] = 0, block[6] = 40, block[7] = 0;
       SaveToClip(block.data());
     },
     {"clipboard file", "clipboard file"}},
    {"pages, the editor's save", "pages.smt", page,
     [](const std::string &dir) {
       SMOWriteFile((dir + "/").c_str(), "pages.smt");
       print_page_messages();
     },
     {"page message 47", "page message 45"}},
    {"animations", "old.ani",
     [](const std::string &dir) { testkit::write_file(dir + "/old.ani", "old animation"); },
     [](const std::string &dir) {
       // Forty empty records of six bytes each.
       AniRecord *first = data_create(-1), *last = first;
       for (int i = 1; i < 40; ++i) {
         AniRecord *r = data_create(-1);
         last->next = r;
         r->prev = last;
         last = r;
       }
       data_write_file((dir + "/old.ani").c_str(), first, last);
     },
     {"ANINOWRITE-", "ANINOWRITE-"}},
    {"profile files", "prof.ini",
     [](const std::string &dir) { testkit::write_file(dir + "/prof.ini", "[s]\nk=old\n"); },
     [](const std::string &dir) {
       if (!WritePrivateProfileString("s", "k", std::string(200, 'v').c_str(), (dir + "/prof.ini").c_str()))
         std::printf("profile: %s\n", PrivProfErr());
     },
     {"profile: ", "profile: File Create Error"},
     false,
     true},
    {"preferences, the editor's save", "SmartObject.info",
     [](const std::string &dir) {
       setenv("HOME", dir.c_str(), 1);
       testkit::write_file(dir + "/SmartObject.info", "GRIDW: 8\n");
     },
     [](const std::string &) { SMOputPrefs(); },
     {"Preferences Not Saved!", "Preferences Not Saved!"}},
};

// In the child: started as a program starts (the file size signal set aside,
// as every program does first; a program of its own does it itself), then
// what the writer needs made.
void begin(const Writer &w, const std::string &dir) {
  if (!w.own_program) CVignore_file_size_signal();
  messages();
  w.prepare(dir);
}

TEST(Writers, FailedWritesLeaveTheOldFileAndReportIt) {
  bool lockable = false;
  {
    testkit::TempDir probe;
    lockable = lock(probe.path()) != UNLOCKED;
    unlock(probe.path());
  }
  for (const Writer &w : writers) {
    for (Bar bar : {Bar::SizeLimit, Bar::Locked}) {
      SCOPED_TRACE(std::string(w.name) + (bar == Bar::SizeLimit ? ", under a file size limit" : ", locked"));
      if (bar == Bar::Locked && !lockable) {
        ADD_FAILURE() << "nothing stops this user from writing: the locked case cannot be made";
        continue;
      }
      testkit::TempDir dir;
      const std::string path = dir.file(w.file);
      testkit::RunResult r = testkit::run_in_child(
          [&] {
            begin(w, dir.path());
            const std::string before = testkit::read_file(path);
            const std::vector<std::string> names = names_in(dir.path());
            if (bar == Bar::SizeLimit) {
              rlimit limit{LIMIT, LIMIT};
              setrlimit(RLIMIT_FSIZE, &limit);
            } else if (const Lock how = lock(dir.path()); how == UNLOCKED) {
              return 2;
            } else if (how == BY_MODES && w.in_place) {
              // Its descriptor, opened before, writes on: no case to make.
              return 3;
            }
            std::fflush(stdout);
            w.write(dir.path());
            std::fflush(stdout);
            std::fflush(stderr);
            std::printf("\nthe old file: %s\n", testkit::read_file(path) == before ? "as it was" : "changed");
            std::string strays;
            for (const std::string &n : names_in(dir.path()))
              if (std::find(names.begin(), names.end(), n) == names.end()) strays += " " + n;
            std::printf("left beside it:%s\n", strays.empty() ? " nothing" : strays.c_str());
            return 0;
          },
          60);
      unlock(dir.path());
      if (r.status == 3) continue;
      const std::string said = r.out + r.err;
      EXPECT_EQ(r.status, 0) << said;
      EXPECT_NE(said.find("the old file: as it was"), std::string::npos) << said;
      EXPECT_NE(said.find("left beside it: nothing"), std::string::npos) << said;
      const char *report = w.reports[bar == Bar::SizeLimit ? 0 : 1];
      EXPECT_NE(said.find(report), std::string::npos) << "no report \"" << report << "\" in:\n" << said;
    }
  }
}

// Without a bar every writer succeeds, and the file it writes has the mode
// any program's new file gets (0666 less the umask) or, replacing a file,
// that file's own mode.
TEST(Writers, NewFilesGetTheUsualModeAndReplacedOnesKeepTheirs) {
  for (const Writer &w : writers) {
    for (bool fresh : {false, true}) {
      if (fresh && w.in_place) continue;
      SCOPED_TRACE(std::string(w.name) + (fresh ? ", a new file" : ", replacing a file"));
      testkit::TempDir dir;
      const std::string path = dir.file(w.file);
      testkit::RunResult r = testkit::run_in_child(
          [&] {
            begin(w, dir.path());
            if (fresh) unlink(path.c_str());
            else chmod(path.c_str(), 0604);
            umask(027);
            w.write(dir.path());
            struct stat st {};
            if (stat(path.c_str(), &st) != 0) std::printf("\nno file written\n");
            else std::printf("\nmode %o\n", static_cast<unsigned>(st.st_mode & 07777));
            return 0;
          },
          60);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find(fresh ? "\nmode 640\n" : "\nmode 604\n"), std::string::npos) << r.out << r.err;
    }
  }
}

// --- killed saves

// The database above with many more records and the first one deleted:
// CLOSE rewrites some MB.
void big_database(const std::string &dir) {
  database(dir);
  db("CLOSE");
  std::string bytes = testkit::read_file(dir + "/trees.dbf");
  constexpr std::size_t HEADER = 193, RECORD = 101;
  constexpr unsigned RECORDS = 30000;
  if (bytes.size() < HEADER + 2 * RECORD) std::abort();
  bytes.resize(HEADER + 2 * RECORD);
  const std::string oak = bytes.substr(HEADER, RECORD);
  for (unsigned i = 2; i < RECORDS; ++i) bytes += oak;
  bytes += '\x1a';
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(RECORDS >> (8 * i) & 0xff);
  testkit::write_file(dir + "/trees.dbf", bytes);
  db("USE trees.dbf");
  db("DELETE");
}

std::string pvtool_path() {
  const std::string rs = testkit::env("RUNSHOW_BIN");
  return rs.substr(0, rs.rfind('/')) + "/tools/pvtool";
}

savetest::SavePic big_picture;

// A writer whose saves are killed: `prepare` makes what every save needs,
// once; `save` runs in a child of its own each time. A whole save writes
// the same bytes each time, or, where they differ from save to save,
// `whole` tells a whole file of the size a save writes.
struct Killed {
  const char *name;
  const char *file;
  std::function<void(const std::string &dir)> prepare;
  std::function<void(const std::string &dir)> save;
  std::function<bool(const std::string &path)> whole = nullptr;
};

// A container file (pages) whose catalog and checksum agree with its bytes.
bool container_whole(const std::string &path) {
  CvFile *file = nullptr;
  const bool ok = cvNewFileObject(&file) && cvFileOpen(file, path.c_str(), CV_MODE_READ, nullptr, nullptr);
  cvDeleteFileObject(file);
  return ok;
}

const Killed killed_writers[] = {
    {"variables", "keep.var",
     [](const std::string &dir) {
       variables(dir);
       for (int i = 0; i < 500; ++i) flowkit::set("@V" + std::to_string(i), std::string(5000, 'a' + i % 26));
     },
     [](const std::string &dir) { RUNsave_vars(&VAR_TABLE, (dir + "/keep.var").c_str(), "", 0, PK_VARIABLE); }},
    {"dBASE CLOSE", "trees.dbf", big_database, [](const std::string &) { db("CLOSE"); }},
    {"pvtool", "out.ppm",
     [](const std::string &dir) {
       std::string ppm = "P6\n1500 1000\n255\n";
       for (int i = 0; i < 1500 * 1000; ++i)
         ppm += std::string{static_cast<char>(i), static_cast<char>(i / 1500), 'x'};
       testkit::write_file(dir + "/in.ppm", ppm);
       testkit::write_file(dir + "/out.ppm", "old picture");
     },
     [](const std::string &dir) {
       // The program itself is killed: it runs in this child's place.
       const std::string prog = pvtool_path(), in = dir + "/in.ppm", out = dir + "/out.ppm";
       char invert[] = "invert";
       char *argv[] = {const_cast<char *>(prog.c_str()), const_cast<char *>(in.c_str()),
                       const_cast<char *>(out.c_str()), invert, nullptr};
       execv(argv[0], argv);
       _exit(127);
     }},
    {"the editor's page save", "pages.smt", [](const std::string &dir) { page_of(dir, 3000); },
     [](const std::string &dir) { SMOWriteFile((dir + "/").c_str(), "pages.smt"); },
     // A page file holds ids drawn from the clock.
     container_whole},
    {"the viewer's save", "saved.ppm",
     [](const std::string &dir) {
       testkit::write_file(dir + "/saved.ppm", "old picture");
       outFileAsk = answer_ok;
       pvPopUpHook = print_popup;
       big_picture = savetest::pic24(1500, 1000);
     },
     [](const std::string &dir) {
       savetest::SavePic &p = big_picture;
       const std::string path = dir + "/saved.ppm";
       if (FILE *fp = OpenOutFile(path.c_str())) {
         const int failed = WritePBM(fp, p.pix.data(), PIC24, p.w, p.h, p.r, p.g, p.b, 0, 0, 1, "c");
         CloseOutFile(fp, path.c_str(), failed);
       }
     }},
};

// Each writer's saves of some MB killed at random moments: the file is
// always whole (the old one or what a whole save writes), and after one
// more save the directory holds what it held before and the file, nothing
// else: no temporary outlives the next save.
TEST(Writers, KilledSavesLeaveNothingPastTheNextSave) {
  for (const Killed &w : killed_writers) {
    SCOPED_TRACE(w.name);
    testkit::TempDir dir;
    const std::string path = dir.file(w.file);
    const int kills = savekill::rounds(15);
    testkit::RunResult r = testkit::run_in_child(
        [&] {
          CVignore_file_size_signal();
          messages();
          w.prepare(dir.path());
          const std::vector<std::string> before = names_in(dir.path());
          const std::string old = testkit::read_file(path);
          std::string whole;
          auto is_whole = [&](const std::string &now) {
            if (!w.whole) return now == whole;
            return now.size() == whole.size() && w.whole(path);
          };
          auto check = [&]() -> std::string {
            const std::string now = testkit::read_file(path);
            if (whole.empty() && now != old) whole = now;
            return now == old || is_whole(now) ? "" : "the file is neither the old one nor a whole save";
          };
          const auto save = [&] { w.save(dir.path()); };
          const savekill::Result k = savekill::kill_saves(save, check, kills, 10 * kills);
          std::printf("killed %d of %d\n%s", k.killed, k.tries, k.problems.c_str());
          if (whole.empty()) std::printf("no save changed the file\n");
          savekill::save_once(save);
          std::string strays;
          for (const std::string &n : names_in(dir.path()))
            if (std::find(before.begin(), before.end(), n) == before.end()) strays += " " + n;
          std::printf("left beside it:%s\n", strays.empty() ? " nothing" : strays.c_str());
          std::printf("the file: %s\n", is_whole(testkit::read_file(path)) ? "whole" : "not whole");
          return 0;
        },
        600);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("killed " + std::to_string(kills) + " of ", 0), 0u) << r.out << r.err;
    std::fprintf(stderr, "%s: %s", w.name, r.out.c_str());
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "left beside it: nothing\nthe file: whole\n") << r.err;
  }
}

}  // namespace
