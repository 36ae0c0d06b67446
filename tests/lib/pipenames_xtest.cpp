// Readers of a file that a user or an author names, given a pipe with no
// program at its other end: each ends at once with its failure, where an
// ordinary open would wait for a writer for good. The picture readers the
// bridge calls by name, the side files beside a picture, the message file
// and word tables of start-up, the editor's settings, a combination box's
// label bitmap from the resource database, and the file dialog's copy of a
// picked file.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/langkit.h"

#include <Xm/FileSB.h>
#include <Xm/TextF.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "lib/Pv/formats/pcxlib.h"
#include "lib/Pv/pv.h"
#include "lib/filesel.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "smo/editor/smoedit.h"
#include "smo/widgets/combobox.h"
#include "tests/lib/Pv/pvtest.h"

using langkit::Watch;

namespace {

// A guard against a reader that waits on its pipe: when it has not come
// back after a long while, every pipe in the directory gets a writer that
// goes at once, so that the reader sees the end of the file and the next
// row runs. waited() tells whether that was needed.
class Release {
 public:
  Release(const std::string &dir) : dir_(dir) {
    watcher_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!ended_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
        waited_ = true;
        if (DIR *d = opendir(dir_.c_str())) {
          while (dirent *e = readdir(d)) {
            const int fd = open((dir_ + "/" + e->d_name).c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
          }
          closedir(d);
        }
      }
    });
  }
  ~Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    watcher_.join();
  }
  bool waited() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waited_;
  }

 private:
  std::string dir_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false, waited_ = false;
  std::thread watcher_;
};

struct PipeNames : ::testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(langkit::open_language("pipenames_xtest")); }
  // A pipe of that name in the test's directory.
  std::string pipe(const std::string &name) {
    const std::string path = dir.file(name);
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    return path;
  }
  testkit::TempDir dir;
};

// A VICAR picture: its label, then the samples.
std::string vicar(const std::string &keywords, const std::string &data) {
  std::string label = "LBLSIZE=200 " + keywords;
  label.resize(200, ' ');
  return label + data;
}

int load(int (*reader)(const char *, PictureInfo *), const std::string &path) {
  pvtest::Record picture;
  return reader(path.c_str(), &picture);
}

TEST_F(PipeNames, ReadersOfANamedFileDoNotWaitOnAPipe) {
  const struct Row {
    const char *what;
    std::function<int(PipeNames &)> read;
    int result;
  } rows[] = {
      {"XPM picture", [](PipeNames &t) { return load(LoadXPM, t.pipe("p.xpm")); }, 0},
      {"TIFF picture", [](PipeNames &t) { return load(LoadTIFF, t.pipe("p.tif")); }, 0},
      {"PCX picture", [](PipeNames &t) { return load(LoadPCX, t.pipe("p.pcx")); }, 0},
      {"PCX header",
       [](PipeNames &t) {
         PcxHeader header{};
         return LIB_PCXFileLoadHeader(&header, t.pipe("h.pcx").c_str());
       },
       0},
      // The picture loads with its own grey ramp and stretch.
      {"palette beside a picture",
       [](PipeNames &t) {
         t.pipe("palette.tab");
         const std::string path = t.dir.file("b.img");
         testkit::write_file(path, vicar("FORMAT='BYTE' NL=1 NS=2", "\x01\x02"));
         return load(LoadPDS, path);
       },
       1},
      {"histogram beside a picture",
       [](PipeNames &t) {
         t.pipe("hist.tab");
         const std::string path = t.dir.file("h.img");
         testkit::write_file(path, vicar("FORMAT='HALF' NL=1 NS=2", std::string("\x01\x00\x02\x00", 4)));
         return load(LoadPDS, path);
       },
       1},
      {"message file", [](PipeNames &t) { return load_msg_file(t.pipe("cv_strings.slb").c_str()); }, 0},
      {"word table",
       [](PipeNames &t) {
         const int opened = open_input_binary(t.pipe("verbs.tri").c_str());
         if (opened) close_input_binary();
         return opened;
       },
       0},
      {"editor's settings",
       [](PipeNames &t) {
         t.pipe("SmartObject.info");
         const std::string home = testkit::env("HOME");
         setenv("HOME", t.dir.path().c_str(), 1);
         SMOgetPrefs();
         setenv("HOME", home.c_str(), 1);
         return 0;
       },
       0},
      {"label bitmap of a combination box",
       [](PipeNames &t) {
         XrmDatabase db = XtDatabase(top_display);
         XrmPutStringResource(&db, "*pipebox.labelType", "xmpixmap");
         XrmPutStringResource(&db, "*pipebox.labelPixmap", t.pipe("l.xbm").c_str());
         Widget box = XtVaCreateManagedWidget("pipebox", cvComboBoxWidgetClass, top_level, CvNshowLabel, True, nullptr);
         Pixmap pixmap = 0;
         XtVaGetValues(CvComboBoxGetLabelWidget(box), XmNlabelPixmap, &pixmap, nullptr);
         XtDestroyWidget(box);
         XrmPutStringResource(&db, "*pipebox.labelPixmap", "");
         return pixmap == XmUNSPECIFIED_PIXMAP ? 0 : 1;
       },
       0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result;
    bool waited;
    {
      Release release(dir.path());
      result = row.read(*this);
      waited = release.waited();
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(waited) << "it waited for a program to write to the pipe";
    EXPECT_EQ(result, row.result);
  }
}

// What the caller's callbacks were given.
std::string picked;
int on_ok(const char *path, int) {
  picked = path ? path : "";
  return 1;
}
void on_cancel() {}

// A pipe picked outside its type's directory and copied there on Yes: the
// copy fails at once, and nothing is made in its place.
TEST_F(PipeNames, TheFileDialogDoesNotWaitToCopyAPipe) {
  const std::string pictures = dir.file("pictures"), elsewhere = dir.file("elsewhere");
  mkdir(pictures.c_str(), 0755);
  mkdir(elsewhere.c_str(), 0755);
  cvModifyPath(5, pictures.c_str());
  cvModifyPath(7, dir.path().c_str());
  const std::string fifo = elsewhere + "/sky.gif";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  bool asked = false;
  Watch question{"copyFile", [&](Widget q) {
                   asked = true;
                   EXPECT_TRUE(langkit::press(q, "Yes"));
                 }};
  langkit::watch(&question);
  Watch dialog{"Pick", [&](Widget d) {
                 XmTextFieldSetString(XmFileSelectionBoxGetChild(d, XmDIALOG_TEXT), const_cast<char *>(fifo.c_str()));
                 XmPushButtonCallbackStruct cb{};
                 cb.reason = XmCR_ACTIVATE;
                 cb.click_count = 1;
                 XtCallCallbacks(XmFileSelectionBoxGetChild(d, XmDIALOG_OK_BUTTON), XmNactivateCallback, &cb);
                 langkit::wake();
               }};
  langkit::watch(&dialog);
  bool waited;
  {
    Release release(elsewhere);
    EXPECT_EQ(SelectFile(top_level, "Pick", "OK", 3, on_ok, on_cancel, 1, 1), 1);
    waited = release.waited();
  }
  EXPECT_FALSE(waited) << "it waited for a program to write to the pipe";
  EXPECT_TRUE(asked);
  EXPECT_FALSE(testkit::file_exists(pictures + "/sky.gif"));
}

}  // namespace
