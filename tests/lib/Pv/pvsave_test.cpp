// The save picture and dispatch, the output files and the change poll:
// which picture a save writes in which colours, saves that replace a file
// whole or not at all, piped saves, and when a rewritten file is reloaded.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/image/pvtools.h"
#include "tests/lib/Pv/pvsavetest.h"
#include "tests/lib/Pv/pvtest.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PVSAVE_HAS_ASAN 1
#endif
#endif
#ifndef PVSAVE_HAS_ASAN
// Stays 0 under GCC even with AddressSanitizer, since GCC announces it through
// __SANITIZE_ADDRESS__ and Clang through __has_feature. The out-of-memory test therefore checks
// both macros.
#define PVSAVE_HAS_ASAN 0
#endif

namespace {

using pvtest::Record;
using pvtest::Rgb;
using savetest::SavePic;
using testkit::TempDir;

// Installs pictures as the loaded (pic = cpic) and display (epic) pictures.
struct PictureState {
  // The picture globals point into these two members, so a PictureState must outlive each save
  // made from it. They are separate copies even when built from one SavePic, which lets a test
  // tell by address whether a save took cpic or epic.
  SavePic loaded, shown;
  explicit PictureState(SavePic l) : PictureState(l, l) {}
  PictureState(SavePic l, SavePic s) : loaded(std::move(l)), shown(std::move(s)) {
    pic = cpic = loaded.pix.data();
    pWIDE = cWIDE = loaded.w;
    pHIGH = cHIGH = loaded.h;
    // The crop starts out as the whole loaded picture. A test that wants a smaller crop sets the
    // offsets and sizes after construction.
    cXOFF = cYOFF = 0;
    epic = shown.pix.data();
    eWIDE = shown.w;
    eHIGH = shown.h;
    picType = loaded.type;
    numcols = loaded.nc;
    memcpy(rMap, loaded.r, 256);
    memcpy(gMap, loaded.g, 256);
    memcpy(bMap, loaded.b, 256);
    // The display colours begin equal to the picture's own, so a test that must tell the two maps
    // apart changes rdisp, gdisp and bdisp itself.
    memcpy(rdisp, loaded.r, 256);
    memcpy(gdisp, loaded.g, 256);
    memcpy(bdisp, loaded.b, 256);
    epicMode = 0;
    ncols = 256;
    blkRGB = 0x000000;
    whtRGB = 0xffffff;
    picComments = nullptr;
    InitSelection();
    saveChoice = PvSaveChoice();
  }
  // The body runs before the members are destroyed, so the globals are cleared while their buffers
  // still exist. The selection and the save choice are reset too, so that one test's settings do
  // not reach the next.
  ~PictureState() {
    pic = cpic = epic = nullptr;
    InitSelection();
    saveChoice = PvSaveChoice();
  }
};

// Holds one result of GenSavePic. The call is made in the constructor, so saveChoice and the
// selection must be set before a Saved is declared. The pixels may be the global picture itself,
// hence free only when freeme is set. Copying a Saved that owns its pixels would free them twice.
struct Saved {
  byte *px = nullptr;
  int type = 0, w = 0, h = 0, freeme = 0, nc = 0;
  byte *r = nullptr, *g = nullptr, *b = nullptr;
  Saved() { px = GenSavePic(&type, &w, &h, &freeme, &nc, &r, &g, &b); }
  ~Saved() {
    if (freeme) free(px);
  }
  // Looks a pixel up the way its type stores it: three bytes in place for PIC24, an index into the
  // returned maps otherwise. In an 8 wide picture, pixel 3, 2 is number 2 * 8 + 3 = 19, which for
  // PIC24 means bytes 57 to 59.
  Rgb at(int x, int y) const {
    size_t i = static_cast<size_t>(y) * w + x;
    if (type == PIC24) return {px[i * 3], px[i * 3 + 1], px[i * 3 + 2]};
    return {r[px[i]], g[px[i]], b[px[i]]};
  }
};

// Names are sorted because readdir promises no order and the tests compare whole lists. A
// directory that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> listDir(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Stand in for the replace question through outFileAsk, so no window is needed. The result is the
// button's index: 0 goes on with the save, 1 makes OpenOutFile return null.
int answerOk(const char *, const char **, int) { return 0; }
int answerCancel(const char *, const char **, int) { return 1; }

// ---- the save picture

TEST(GenSavePic, NormalSizeIsTheCroppedPictureElseTheDisplayPicture) {
  // The two pictures differ in size, so the width alone already shows which one was taken: 20 for
  // the cropped picture, 40 for the displayed one.
  PictureState st(savetest::pic8(20, 10, 30), savetest::pic8(40, 20, 30));
  {
    Saved s;
    EXPECT_EQ(s.px, epic);
    EXPECT_EQ(s.w, 40);
    EXPECT_EQ(s.freeme, 0);
  }
  saveChoice.normalSize = 1;
  Saved s;
  EXPECT_EQ(s.px, cpic);
  EXPECT_EQ(s.w, 20);
  EXPECT_EQ(s.h, 10);
  int w, h;
  GetSaveSize(&w, &h);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
}

TEST(GenSavePic, SelectedArea) {
  PictureState st(savetest::pic8(20, 10, 30), savetest::pic8(40, 20, 30));
  saveChoice.selectedArea = 1;
  saveChoice.normalSize = 1;
  {
    Saved s;  // checked, but nothing selected: the whole picture
    EXPECT_EQ(s.px, cpic);
  }
  // The arguments are x, y, width and height. This rectangle reaches beyond all four sides of the
  // 20 x 10 picture and is cut down to it.
  PVsetSelection(-5, -5, 100, 100);
  {
    Saved s;  // covers all of pic: pic itself, nothing copied
    EXPECT_EQ(s.px, pic);
    EXPECT_EQ(s.freeme, 0);
  }
  PVsetSelection(3, 2, 5, 4);
  {
    Saved s;
    ASSERT_EQ(s.freeme, 1);
    EXPECT_EQ(s.w, 5);
    EXPECT_EQ(s.h, 4);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 5; x++) EXPECT_EQ(s.at(x, y), st.loaded.at(3 + x, 2 + y));
  }
  // At display size the rectangle is taken through the display scale (x2).
  saveChoice.normalSize = 0;
  // The picture is shown 40 x 20 for 20 x 10, so the selection at 3, 2 of size 5 x 4 becomes one
  // at 6, 4 of size 10 x 8, taken from epic.
  Saved s;
  ASSERT_EQ(s.freeme, 1);
  EXPECT_EQ(s.w, 10);
  EXPECT_EQ(s.h, 8);
  EXPECT_EQ(s.at(0, 0), st.shown.at(6, 4));
  int w, h;
  GetSaveSize(&w, &h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 8);
}

// A selection saved at display size through a crop at a zoom that is not
// whole (8 x 8 cropped at 4, 2, shown 20 x 12: 2.5 across, 1.5 down): its
// display edges are its picture edges rounded away from zero, the
// outline's own place on the screen.
TEST(GenSavePic, SelectedAreaThroughACropAtDisplaySize) {
  PictureState st(savetest::pic8(20, 12, 30), savetest::pic8(20, 12, 30));
  cXOFF = 4, cYOFF = 2, cWIDE = 8, cHIGH = 8;
  saveChoice.selectedArea = 1;
  // Across, 1 * 2.5 = 2.5 goes to 3 and 3 * 2.5 = 7.5 to 8; down, 1.5 goes to 2 and 4.5 to 5.
  // Rounding halves to even would give 2 to 8 and 2 to 4 instead, a 6 x 2 area.
  PVsetSelection(5, 3, 2, 2);  // cropped 1, 1 to 3, 3: display 3, 2 to 8, 5
  {
    Saved s;
    ASSERT_EQ(s.freeme, 1);
    EXPECT_EQ(s.w, 5);
    EXPECT_EQ(s.h, 3);
    // The size alone cannot prove the rounding: cutting the fractions off gives 2 to 7 and 1 to 4,
    // which is also 5 x 3. The pixels show where the area really starts.
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 5; x++) EXPECT_EQ(s.at(x, y), st.shown.at(3 + x, 2 + y)) << x << "," << y;
  }
  cXOFF = cYOFF = 0;
}

TEST(GenSavePic, ColoursOfAnEightBitPicture) {
  SavePic p = savetest::pic8(16, 16, 30);
  PictureState st(p);
  // Display colours unlike the picture's own. Entry 5 becomes 250, 1, 2, the values the grey check
  // below expects as its input.
  for (int i = 0; i < 256; i++) rdisp[i] = static_cast<byte>(255 - i), gdisp[i] = 1, bdisp[i] = 2;
  {
    Saved s;  // shown raw: its own colours
    EXPECT_EQ(s.r, rMap);
  }
  epicMode = 1;  // shown dithered: the colours as displayed
  {
    Saved s;
    EXPECT_EQ(s.r, rdisp);
    EXPECT_EQ(s.b, bdisp);
  }
  saveChoice.colors = F_GREYSCALE;
  {
    Saved s;
    // The same pointer is expected for red and green: one grey table serves both channels. Its
    // values come from the displayed colours here because epicMode is still 1.
    EXPECT_EQ(s.r, s.g);
    EXPECT_EQ(s.r[5], PVgrey(250, 1, 2));
  }
  epicMode = 0;
  saveChoice.colors = F_REDUCED;
  {
    // Reduced Color takes the display maps even though the picture is shown raw, where Full Color
    // took rMap above.
    Saved s;
    EXPECT_EQ(s.r, rdisp);
  }
  ncols = 0;  // a black-and-white display: Reduced Color dithers
  {
    Saved s;
    EXPECT_EQ(s.nc, 2);
    EXPECT_EQ(s.freeme, 1);
    for (int i = 0; i < 16 * 16; i++) ASSERT_LE(s.px[i], 1);
  }
}

TEST(GenSavePic, BlackAndWhite) {
  // Two colours already: written as they are, with their own colours.
  SavePic two = savetest::picBW(12, 12);
  // Neither entry is pure black or white, so a save that dithered to blkRGB and whtRGB would show
  // at once. The pixels must be epic itself, not a copy.
  two.r[0] = 10, two.r[1] = 200;
  {
    PictureState st(two);
    saveChoice.colors = F_BWDITHER;
    Saved s;
    EXPECT_EQ(s.px, epic);
    EXPECT_EQ(s.r[1], 200);
  }
  {
    PictureState st(savetest::pic8(12, 12, 30));
    saveChoice.colors = F_BWDITHER;
    // Packed as red, green, blue from the high byte down: 0x102030 is 0x10, 0x20, 0x30. The
    // dithered picture's map holds black at index 0 and white at index 1.
    blkRGB = 0x102030;
    whtRGB = 0xf0e0d0;
    Saved s;
    EXPECT_EQ(s.nc, 2);
    EXPECT_EQ(s.freeme, 1);
    EXPECT_EQ(s.at(0, 0).r == 0x10 || s.at(0, 0).r == 0xf0, true);
    EXPECT_EQ((Rgb{s.r[0], s.g[0], s.b[0]}), (Rgb{0x10, 0x20, 0x30}));
    EXPECT_EQ((Rgb{s.r[1], s.g[1], s.b[1]}), (Rgb{0xf0, 0xe0, 0xd0}));
  }
  {
    PictureState st(savetest::pic24(12, 12));
    saveChoice.colors = F_BWDITHER;
    Saved s;
    EXPECT_EQ(s.type, PIC8);
    EXPECT_EQ(s.nc, 2);
    EXPECT_EQ((Rgb{s.r[1], s.g[1], s.b[1]}), (Rgb{255, 255, 255}));
    for (int i = 0; i < 144; i++) ASSERT_LE(s.px[i], 1);
  }
}

// The colour editor's curves reach a 24-bit save.
TEST(GenSavePic, ColourEditorCurvesReachTwentyFourBitSaves) {
  PictureState st(savetest::pic24(8, 8));
  PVresetColorState();
  // Inverts the red curve alone, so green must come through unchanged. The save needs a buffer of
  // its own (freeme is 1), because the loaded picture is still compared against afterwards.
  for (int i = 0; i < 256; i++) rGraf.func[i] = static_cast<byte>(255 - i);
  displayMods = 1;
  {
    Saved s;
    EXPECT_EQ(s.freeme, 1);
    EXPECT_EQ(s.at(3, 2).r, 255 - st.loaded.at(3, 2).r);
    EXPECT_EQ(s.at(3, 2).g, st.loaded.at(3, 2).g);
  }
  // The curves and displayMods are globals that PictureState does not restore, so they are put
  // back here for the tests that follow.
  displayMods = 0;
  PVresetColorState();
}

// The new suffix is all capitals for "GIF", capitalised for "Gif" and all lower case once the
// first letter is small, as in "gIF". Only the last suffix counts, and a dot in a directory name
// is none. For the PBM formats the colours choose between ppm, pgm and pbm. An unknown suffix, or
// the file list format, leaves the name alone.
TEST(FixSaveSuffix, ReplacesOnlyPictureSuffixesKeepingTheirCase) {
  struct Row {
    const char *name;
    int fmt, colors;
    const char *want;
  } rows[] = {
      {"photo.GIF", F_JPEG, 0, "photo.JPG"},
      {"photo.Gif", F_JPEG, 0, "photo.Jpg"},
      {"photo.gif", F_JPEG, 0, "photo.jpg"},
      {"photo.gIF", F_JPEG, 0, "photo.jpg"},
      {"notes.txt", F_JPEG, 0, "notes.txt"},
      {"noext", F_GIF, 0, "noext"},
      {"a.b.tiff", F_PS, 0, "a.b.ps"},
      {"x.ppm", F_PBMRAW, F_GREYSCALE, "x.pgm"},
      {"x.ppm", F_PBMASCII, F_BWDITHER, "x.pbm"},
      {"x.pgm", F_PBMRAW, F_REDUCED, "x.ppm"},
      {"x.fits", F_FITS, 0, "x.fts"},
      {"x.eps", F_FILELIST, 0, "x.eps"},
      {"dir.gif/x", F_TIFF, 0, "dir.gif/x"},
      {".gif", F_XPM, 0, ".xpm"},
      {"", F_GIF, 0, ""},
  };
  for (const Row &r : rows) EXPECT_EQ(FixSaveSuffix(r.name, r.fmt, r.colors), r.want) << r.name;
}

// ---- output files

struct OutDir {
  // Both the saved files and tmpdir live in this one directory, so a temporary file left behind
  // appears in listDir beside the result.
  TempDir dir;
  OutDir() {
    outFileAsk = answerOk;
    snprintf(tmpdir, sizeof tmpdir, "%s", dir.path().c_str());
    dirPath.clear();
  }
  // tmpdir and outFileAsk are globals. They are restored before the member dir goes away, so that
  // tmpdir does not name a directory that is being removed.
  ~OutDir() {
    outFileAsk = PopUp;
    snprintf(tmpdir, sizeof tmpdir, "/tmp");
  }
};

TEST(OutFile, NewFileAndReplacementKeepMode) {
  OutDir od;
  const std::string path = od.dir.file("new.txt");
  // With a fixed mask a new file's mode does not depend on who runs the test: 0666 without 022 is
  // 0644. The mask belongs to the whole process and is put back at the end.
  const mode_t mask = umask(022);
  FILE *fp = OpenOutFile(path.c_str());
  ASSERT_NE(fp, nullptr);
  EXPECT_FALSE(testkit::file_exists(path)) << "written beside, not over";
  fputs("first", fp);
  ASSERT_EQ(CloseOutFile(fp, path.c_str(), 0), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(testkit::read_file(path), "first");
  EXPECT_EQ(lastSaveValid, 1);
  EXPECT_EQ(lastSaveName, path);

  // Differs from the 0644 a new file gets, so finding 0640 after the save proves that the old
  // file's mode was carried over.
  chmod(path.c_str(), 0640);
  outFileAsk = answerCancel;
  EXPECT_EQ(OpenOutFile(path.c_str()), nullptr);
  outFileAsk = answerOk;
  fp = OpenOutFile(path.c_str());
  ASSERT_NE(fp, nullptr);
  // Shorter than "first" on purpose: bytes written over the old file without cutting it would
  // leave "2irst".
  fputs("2", fp);
  ASSERT_EQ(CloseOutFile(fp, path.c_str(), 0), 0);
  EXPECT_EQ(testkit::read_file(path), "2");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(listDir(od.dir.path()), std::vector<std::string>{"new.txt"});
  umask(mask);
}

TEST(OutFile, LinksAreWrittenThroughAndDirectoriesRefused) {
  OutDir od;
  testkit::write_file(od.dir.file("real"), "old");
  // The link's target is relative and is resolved from the link's own directory, not from the
  // directory the test runs in.
  ASSERT_EQ(symlink("real", od.dir.file("link").c_str()), 0);
  FILE *fp = OpenOutFile(od.dir.file("link").c_str());
  ASSERT_NE(fp, nullptr);
  fputs("new", fp);
  ASSERT_EQ(CloseOutFile(fp, od.dir.file("link").c_str(), 0), 0);
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. A save that replaced the link with
  // a plain file would fail here although the text read back might be right.
  ASSERT_EQ(lstat(od.dir.file("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testkit::read_file(od.dir.file("real")), "new");
  testing::internal::CaptureStdout();
  EXPECT_EQ(OpenOutFile(od.dir.path().c_str()), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Can't write file"), std::string::npos);
  EXPECT_EQ(OpenOutFile(""), nullptr);
}

// What cannot be saved is refused before anything is written, and the
// notice says why in words.
TEST(OutFile, RefusalsSayWhyInWords) {
  OutDir od;
  // Opening a FIFO for writing normally waits for a reader, so the kind of file has to be found
  // out before it is opened, or the test would hang.
  ASSERT_EQ(mkfifo(od.dir.file("fifo").c_str(), 0644), 0);
  testkit::write_file(od.dir.file("plain"), "x");
  struct Case {
    std::string name, why;
  } cases[] = {
      {od.dir.file("fifo"), "not a regular file"},
      {"/dev/full", "not a regular file"},
      {od.dir.path(), "Is a directory"},
      {od.dir.file(std::string(300, 'L') + ".gif"), "File name too long"},
      {od.dir.file("plain/x.gif"), "Not a directory"},
      {od.dir.file("none/x.gif"), "No such file or directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.substr(0, 80));
    testing::internal::CaptureStdout();
    EXPECT_EQ(OpenOutFile(c.name.c_str()), nullptr);
    const std::string said = testing::internal::GetCapturedStdout();
    // A very long name is shown with its middle left out, so that the
    // reason stays in view.
    const std::string name = c.name.size() > 103 ? c.name.substr(0, 40) + "..." + c.name.substr(c.name.size() - 60)
                                                  : c.name;
    // The limit of 103 is 40 characters from the front, three dots and 60 from the end. A name of
    // exactly 103 is therefore still shown whole, and shortening starts at 104.
    EXPECT_NE(said.find("Can't write file '" + name + "'\n\n  " + c.why + "."), std::string::npos) << said;
  }
  EXPECT_EQ(listDir(od.dir.path()), (std::vector<std::string>{"fifo", "plain"}));

  // A name longer than 255 characters whose parts the file system takes is
  // written under its whole name.
  const std::string deep = od.dir.file(std::string(200, 'd'));
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  // The parts are 200 and 104 characters long, each within the usual limit of 255 for a single
  // name, while the path as a whole goes beyond it.
  const std::string longName = deep + "/" + std::string(100, 'L') + ".gif";
  FILE *fp = OpenOutFile(longName.c_str());
  ASSERT_NE(fp, nullptr);
  fputs("whole", fp);
  ASSERT_EQ(CloseOutFile(fp, longName.c_str(), 0), 0);
  EXPECT_EQ(testkit::read_file(longName), "whole");
}

// A stream that takes bytes up to offset `limit` and fails beyond it.
struct FailingStream {
  // `pos` is where the next write lands and `end` the furthest byte reached. They differ once a
  // writer seeks back to fill in a header, and `end` is then the size of the output.
  size_t limit, pos = 0, end = 0;
  static ssize_t write(void *c, const char *, size_t n) {
    auto *s = static_cast<FailingStream *>(c);
    // A write that would cross the limit is refused whole, and neither position moves. With a
    // limit of 10, four bytes at offset 8 fail although two would still fit.
    if (s->pos + n > s->limit) {
      errno = ENOSPC;
      return -1;
    }
    s->pos += n;
    if (s->pos > s->end) s->end = s->pos;
    return static_cast<ssize_t>(n);
  }
  // On entry *off is relative to whence, on return it is the new absolute position. With `end` at
  // 100, SEEK_END and -20 gives 80; five bytes written there move `pos` to 85 and leave `end` at
  // 100. A position before the start is refused.
  static int seek(void *c, off64_t *off, int whence) {
    auto *s = static_cast<FailingStream *>(c);
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(s->pos)
                                                                      : static_cast<off64_t>(s->end);
    if (base + *off < 0) return -1;
    s->pos = static_cast<size_t>(base + *off);
    *off = static_cast<off64_t>(s->pos);
    return 0;
  }
  FILE *open() {
    // The order is read, write, seek, close. The stream is opened for writing only, so there is no
    // read, and closing has nothing to release: the FailingStream belongs to the caller and must
    // outlive the FILE.
    cookie_io_functions_t io{nullptr, write, seek, nullptr};
    FILE *fp = fopencookie(this, "w", io);
    // Without a buffer each write reaches the failing code at once. These pictures are small, so
    // buffered output could wait until fclose, after the writer had already returned success.
    // setvbuf must come before any output.
    setvbuf(fp, nullptr, _IONBF, 0);
    return fp;
  }
};

using WriterCall = std::function<int(FILE *)>;

// Every writer reports a stream that fails part way, wherever it fails.
TEST(Writers, ReportAStreamThatFailsAtAChosenByte) {
  SavePic p8 = savetest::pic8(40, 30, 20), p24 = savetest::pic24(40, 30), bw = savetest::picBW(40, 30);
  PSLayout lay = PSCenteredLayout(0, 0, 40, 30, 100);
  lay.preview = 1;
  const std::vector<std::pair<const char *, WriterCall>> writers = {
      {"GIF", [&](FILE *fp) { return WriteGIF(fp, p24.pix.data(), PIC24, 40, 30, p24.r, p24.g, p24.b, 0, 0, "c"); }},
      {"JPEG", [&](FILE *fp) { return writeJFIF(fp, p24.pix.data(), 40, 30, 0, 75, 0, "c"); }},
      {"TIFF", [&](FILE *fp) {
         return WriteTIFF(fp, p8.pix.data(), PIC8, 40, 30, p8.r, p8.g, p8.b, p8.nc, 0, "t", 5, "c");
       }},
      {"PS", [&](FILE *fp) { return WritePS(fp, p8.pix.data(), PIC8, 40, 30, p8.r, p8.g, p8.b, 0, "t", lay); }},
      {"PPM", [&](FILE *fp) { return WritePBM(fp, p24.pix.data(), PIC24, 40, 30, p24.r, p24.g, p24.b, 0, 0, 1, "c"); }},
      {"PBM", [&](FILE *fp) { return WritePBM(fp, bw.pix.data(), PIC8, 40, 30, bw.r, bw.g, bw.b, 2, 2, 0, "c"); }},
      {"XBM", [&](FILE *fp) { return WriteXBM(fp, bw.pix.data(), 40, 30, bw.r, bw.g, bw.b, "x.xbm"); }},
      {"XPM", [&](FILE *fp) { return WriteXPM(fp, p8.pix.data(), PIC8, 40, 30, p8.r, p8.g, p8.b, p8.nc, 0, "x"); }},
      {"BMP", [&](FILE *fp) { return WriteBMP(fp, p8.pix.data(), PIC8, 40, 30, p8.r, p8.g, p8.b, p8.nc, 0); }},
      {"Sun", [&](FILE *fp) { return WriteSunRas(fp, p8.pix.data(), PIC8, 40, 30, p8.r, p8.g, p8.b, p8.nc, 0); }},
      {"IRIS", [&](FILE *fp) { return WriteIRIS(fp, p24.pix.data(), PIC24, 40, 30, p24.r, p24.g, p24.b, 0, 0); }},
      {"Targa", [&](FILE *fp) { return WriteTarga(fp, p8.pix.data(), PIC8, 40, 30, p8.r, p8.g, p8.b); }},
      {"FITS", [&](FILE *fp) { return WriteFITS(fp, p8.pix.data(), PIC8, 40, 30, p8.r, p8.g, p8.b, p8.nc, "c"); }},
      {"PM", [&](FILE *fp) { return WritePM(fp, p24.pix.data(), PIC24, 40, 30, p24.r, p24.g, p24.b, 0, 0, "c"); }},
  };
  for (const auto &[name, write] : writers) {
    // The first run has a limit far beyond the output, so it succeeds and its `end` gives the size
    // from which the failing offsets are worked out.
    FailingStream all{size_t(1) << 30};
    FILE *fp = all.open();
    ASSERT_EQ(write(fp), 0) << name;
    fclose(fp);
    const size_t size = all.end;
    // Covers the first byte, the start of the file, the middle and the very last byte. A 1000 byte
    // file fails at 0, 10, 500 and 999; the last finds a writer that checks its rows but not what
    // it writes after them.
    for (size_t limit : {size_t{0}, size_t{10}, size / 2, size - 1}) {
      SCOPED_TRACE(std::string(name) + " failing at " + std::to_string(limit) + " of " + std::to_string(size));
      FailingStream fs{limit};
      fp = fs.open();
      EXPECT_NE(write(fp), 0);
      fclose(fp);
    }
  }
}

// A failed save leaves the old file byte for byte and no temporary file.
TEST(OutFile, FailedSaveKeepsTheOldFile) {
  OutDir od;
  const std::string path = od.dir.file("keep.gif");
  const std::string old(100, 'o');
  testkit::write_file(path, old);
  FILE *fp = OpenOutFile(path.c_str());
  ASSERT_NE(fp, nullptr);
  fputs("partial", fp);
  testing::internal::CaptureStdout();
  // The last argument tells CloseOutFile that the writer failed. The bytes already written are
  // dropped, and the result is 1 although closing the stream itself had no error.
  EXPECT_EQ(CloseOutFile(fp, path.c_str(), 1), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Couldn't write file '" + path + "'."), std::string::npos);
  EXPECT_EQ(testkit::read_file(path), old);
  EXPECT_EQ(listDir(od.dir.path()), std::vector<std::string>{"keep.gif"});

  // The file system refuses the bytes (a size limit): DoSave fails whole.
  PictureState st(savetest::pic8(300, 300, 256));
  unsigned s = 3;
  // Fills the picture with pseudo-random indexes. Noise hardly compresses, so 90000 pixels go well
  // past the 20000 byte limit set in the child.
  for (byte &v : st.loaded.pix) v = static_cast<byte>((s = s * 1103515245u + 12345u) >> 16);
  testkit::RunResult r = testkit::run_in_child(
      [&] {
        // By default SIGXFSZ ends the process at the size limit. Ignored, it lets the write fail
        // with EFBIG, which the notice reports as "File too large". The limit is set in a child
        // because a lowered hard limit cannot normally be raised again.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &lim);
        return DoSave(path.c_str()) != 0 ? 0 : 1;
      },
      30);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Couldn't write file '" + path + "'.\n\n  File too large."), std::string::npos) << r.out;
  EXPECT_EQ(testkit::read_file(path), old);
  EXPECT_EQ(listDir(od.dir.path()), std::vector<std::string>{"keep.gif"});
  // Without the limit the same save replaces it.
  ASSERT_EQ(DoSave(path.c_str()), 0);
  Record rec;
  ASSERT_EQ(PVreadFile(path.c_str(), &rec), 1);
  EXPECT_EQ(rec.width, 300);
  EXPECT_EQ(listDir(od.dir.path()), std::vector<std::string>{"keep.gif"});
}

TEST(OutFile, PipedSavesRunTheCommandOnTheFile) {
  OutDir od;
  // The commands write here and not into od.dir, which can then be required to be empty after each
  // save.
  TempDir out;
  PictureState st(savetest::pic8(16, 8, 5));
  saveChoice.format = F_GIF;
  const std::string odd = out.file("my file; \"q\" 'x'.gif");
  // The user's command is shell text; a name in it is quoted by the user.
  std::string quoted = "'";
  // Inside single quotes the shell has no escape, so a quote in the name closes the string, adds
  // an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : odd) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  struct Row {
    std::string name;
    int result;
    std::string file;  // what the command wrote, empty: nothing
  } rows[] = {
      {"| cat > " + out.file("out.gif"), 0, out.file("out.gif")},
      {"!cat >'" + out.file("bang.gif") + "'", 0, out.file("bang.gif")},
      {"| cat > " + quoted, 0, odd},
      {"| false", 1, ""},
      {"| exit 3; cat > " + out.file("never.gif"), 1, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    testing::internal::CaptureStdout();
    // The save's result follows the command's exit status. In the last row the shell leaves with 3
    // before it reaches cat, so the save fails and never.gif must not exist.
    EXPECT_EQ(DoSave(r.name.c_str()), r.result);
    const std::string said = testing::internal::GetCapturedStdout();
    if (r.result) {
      EXPECT_NE(said.find("Unable to complete command:\n  " + r.name.substr(1)), std::string::npos);
    }
    if (!r.file.empty()) {
      Record rec;
      ASSERT_EQ(PVreadFile(r.file.c_str(), &rec), 1);
      EXPECT_EQ(rec.width, 16);
    }
    EXPECT_TRUE(listDir(od.dir.path()).empty()) << "no temporary file remains";
  }
  EXPECT_FALSE(testkit::file_exists(out.file("never.gif")));
}

// ---- save dispatch

// Greyscale reaches every writer written at once, also one that takes no
// colours choice (Targa): the file read back is grey, and Full Color keeps
// the colours.
TEST(DoSave, GreyscaleIsGreyInEveryFormat) {
  OutDir od;
  // JPEG, TIFF and PostScript are not in this list, since DoSave opens their dialogs instead of
  // writing the file.
  const int formats[] = {F_GIF, F_PBMRAW, F_PBMASCII, F_XPM, F_BMP, F_SUNRAS, F_IRIS, F_TARGA, F_PM};
  for (int bits : {8, 24}) {
    PictureState st(bits == 8 ? savetest::pic8(24, 16, 40) : savetest::pic24(24, 16));
    for (int fmt : formats) {
      for (int colors : {F_FULLCOLOR, F_GREYSCALE}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, format " + std::to_string(fmt) + ", colours " +
                     std::to_string(colors));
        saveChoice.format = fmt;
        saveChoice.colors = colors;
        const std::string out = od.dir.file("g" + std::to_string(bits) + "_" + std::to_string(fmt) + "_" +
                                            std::to_string(colors));
        ASSERT_EQ(DoSave(out.c_str()), 0);
        Record rec;
        ASSERT_EQ(PVreadFile(out.c_str(), &rec), 1);
        // One pixel with unequal channels makes the file coloured. The final check works both
        // ways: Full Color must have such a pixel, Greyscale must have none.
        bool colour = false;
        for (int y = 0; y < rec.height; y++)
          for (int x = 0; x < rec.width; x++) {
            const Rgb v = rec.at(x, y);
            colour = colour || v.r != v.g || v.g != v.b;
          }
        EXPECT_EQ(colour, colors == F_FULLCOLOR);
      }
    }
  }
}

TEST(DoSave, FileListFormatDialogsAndBadChoices) {
  OutDir od;
  PictureState st(savetest::pic8(8, 8, 4));
  // The absolute name goes into the list as it is; the relative one gets initdir in front, giving
  // /start/rel/two.tif. These arrays are local, so namelist and numnames are cleared once the list
  // is written.
  char a[] = "/abs/one.gif", b[] = "rel/two.tif";
  const char *names[] = {a, b};
  namelist = names;
  numnames = 2;
  snprintf(initdir, sizeof initdir, "/start");
  saveChoice.format = F_FILELIST;
  ASSERT_EQ(DoSave(od.dir.file("list").c_str()), 0);
  EXPECT_EQ(testkit::read_file(od.dir.file("list")), "/abs/one.gif\n/start/rel/two.tif\n");
  numnames = 0;
  namelist = nullptr;
  initdir[0] = '\0';

  // Static, because the hooks are lambdas without captures and could not reach ordinary locals of
  // the test.
  static std::string gotName;
  static int gotColors = -1, shown = 0;
  psDialogHooks = {[](const char *n, int c) { gotName = n, gotColors = c; }, [](int up) { shown = up; }};
  saveChoice.format = F_PS;
  saveChoice.colors = F_GREYSCALE;
  EXPECT_EQ(DoSave("| lpr"), 0);
  EXPECT_EQ(gotName, "| lpr");
  EXPECT_EQ(gotColors, F_GREYSCALE);
  EXPECT_EQ(shown, 1);
  psDialogHooks = {};
  EXPECT_EQ(DoSave("x.ps"), -1) << "no dialog installed";
  saveChoice.format = F_DELIM1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(DoSave("x"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("pv: no 'checked' format or color.  shouldn't happen!"),
            std::string::npos);
}

// The Ok work of the format dialogs writes through the same output files.
TEST(DoSave, FormatDialogWriters) {
  OutDir od;
  SavePic grey = savetest::pic8(24, 16, 20);
  // The picture uses 20 colours, so making the first 20 entries grey is enough; the rest of the
  // map is not referred to by a pixel.
  for (int i = 0; i < 20; i++) grey.g[i] = grey.b[i] = grey.r[i];
  PictureState st(grey);
  ASSERT_EQ(writeJPEG(od.dir.file("g.jpg").c_str(), F_FULLCOLOR, 75, 0), 0);
  const std::string j = testkit::read_file(od.dir.file("g.jpg"));
  // FF C0 starts the baseline frame header. After the marker come two bytes of length, one of
  // precision, two of height and two of width, so the number of components is at offset 9.
  const size_t sof = j.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  EXPECT_EQ(j[sof + 9], 1) << "a grey map is written with one component";
  ASSERT_EQ(SaveTIFFFile(od.dir.file("t.tif").c_str(), F_REDUCED, TIFF_PACKBITS_ROW), 0);
  Record rec;
  ASSERT_EQ(PVreadFile(od.dir.file("t.tif").c_str(), &rec), 1);
  EXPECT_EQ(rec.at(5, 5), grey.at(5, 5));
  PSLayout lay = PSCenteredLayout(0, 0, 24, 16, 100);
  ASSERT_EQ(writePS(od.dir.file("p.ps").c_str(), F_FULLCOLOR, lay), 0);
  EXPECT_EQ(testkit::read_file(od.dir.file("p.ps")).substr(0, 25), "%!PS-Adobe-2.0 EPSF-2.0\n%");
}

// Memory that runs out ends the save without touching what is missing.
TEST(Writers, RunningOutOfMemoryFailsTheSave) {
#if defined(__SANITIZE_ADDRESS__) || PVSAVE_HAS_ASAN
  GTEST_SKIP() << "the address-space limit does not combine with AddressSanitizer";
#else
  OutDir od;
  PictureState st(savetest::pic24(2000, 1500));
  testkit::write_file(od.dir.file("old.gif"), "old");
  testkit::RunResult r = testkit::run_in_child(
      [&] {
        // Room for what exists now, not for another copy of the picture.
        long pages = 0;
        // The first number in statm is the size of the whole address space in pages, the same
        // quantity that RLIMIT_AS limits.
        if (FILE *f = fopen("/proc/self/statm", "r")) {
          if (fscanf(f, "%ld", &pages) != 1) pages = 0;
          fclose(f);
        }
        // Leaves 2 MiB to spare. The picture has 3,000,000 pixels, so even a copy of one byte per
        // pixel does not fit, let alone the 9,000,000 bytes of a 24-bit one.
        const rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (2 << 20);
        rlimit lim{room, room};
        setrlimit(RLIMIT_AS, &lim);
        int failures = 0;
        byte *px = st.loaded.pix.data();
        char *buf = nullptr;
        size_t len = 0;
        FILE *mem = open_memstream(&buf, &len);
        failures += WriteGIF(mem, px, PIC24, 2000, 1500, nullptr, nullptr, nullptr, 0, 0, nullptr) != 0;
        failures += WriteXPM(mem, px, PIC24, 2000, 1500, nullptr, nullptr, nullptr, 0, 0, "x") != 0;
        failures += WriteSunRas(mem, px, PIC24, 2000, 1500, nullptr, nullptr, nullptr, 0, F_GREYSCALE) != 0;
        saveChoice.colors = F_BWDITHER;
        failures += DoSave(od.dir.file("old.gif").c_str()) != 0;
        return failures;
      },
      60);
  // The child returns how many of the four saves reported failure. Four means each gave up in
  // order; a crash in the child would not give this status.
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  EXPECT_EQ(testkit::read_file(od.dir.file("old.gif")), "old");
  EXPECT_EQ(listDir(od.dir.path()), std::vector<std::string>{"old.gif"});
#endif
}

// ---- change poll

TEST(CheckPoll, ReloadsAfterTwoPollsOfTheSameNewStateMoreThanTheDelayApart) {
  TempDir dir;
  static time_t now;
  pollClock = [] { return now; };
  const std::string path = dir.file("pic.gif");
  char name[PV_MAXPATHLEN];
  snprintf(name, sizeof name, "%s", path.c_str());
  static const char *one[1];
  namelist = one;
  namelist[0] = name;
  numnames = 1;
  curname = 0;
  // Sets the modification time by hand, so that the states the poll compares do not depend on how
  // fast the test runs. The two times are access and modification.
  auto setFile = [&](const std::string &bytes, time_t mtime) {
    testkit::write_file(path, bytes);
    timespec ts[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), ts, 0);
  };
  struct Step {
    time_t clock;
    const char *bytes;  // null: unchanged
    time_t mtime;
    int want;
  } steps[] = {
      {100, nullptr, 0, 0},   // as loaded
      {101, "ab", 500, 0},    // first sight of a change
      {102, nullptr, 0, 0},   // same state, 1 s later: not more than 2 s
      {103, nullptr, 0, 0},   // 2 s: still not more
      {104, nullptr, 0, 1},   // 3 s: reload
      {105, nullptr, 0, 0},   // that state is the base now
      {106, "", 600, 0},      // emptied
      {110, nullptr, 0, 0},   // empty for long: never reloaded
      {111, "abc", 601, 0},   // a new state restarts the wait
      {112, "abcd", 602, 0},  // and again
      {115, nullptr, 0, 1},
  };
  // InitPoll takes the file's present state as the base, so the file has to be there first. The
  // poll keeps its state from step to step: the second change at 112 restarts the wait, and 115 is
  // the first poll more than 2 s after it.
  setFile("a", 400);
  InitPoll();
  for (const Step &s : steps) {
    SCOPED_TRACE(s.clock);
    now = s.clock;
    if (s.bytes) setFile(s.bytes, s.mtime);
    EXPECT_EQ(CheckPoll(2), s.want);
  }
  // "<stdin>", no base, or an index outside the list: never.
  char in[] = "<stdin>";
  static const char *slot[1];
  namelist = slot;
  namelist[0] = in;
  // The name is no longer a file to watch, so neither the rewritten picture nor the 1000 s between
  // the two polls may cause a reload.
  InitPoll();
  setFile("zzzzz", 900);
  now = 1000;
  EXPECT_EQ(CheckPoll(2), 0);
  now = 2000;
  EXPECT_EQ(CheckPoll(2), 0);
  // The list has one entry, so index 5 lies outside it and the poll must not look the name up.
  curname = 5;
  InitPoll();
  EXPECT_EQ(CheckPoll(2), 0);
  // The static slot outlives this test but the name it points to does not, so the pointer is
  // cleared along with the list globals.
  namelist[0] = nullptr;
  namelist = nullptr;
  numnames = 0;
  curname = -1;
  pollClock = [] { return time(nullptr); };
}

}  // namespace
