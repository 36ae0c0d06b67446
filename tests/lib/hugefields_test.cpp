// Readers of every kind against files whose header claims a huge size, or
// that are huge: most are sparse files of 64 GB holding a few bytes, whose
// length backs any size a reader checks against the file. Each reader
// refuses with its own report (or passes over what it does not need) and
// asks for little memory: every read runs in a child whose address space
// is limited, and that counts what it asks of the allocator.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "smo/smoobj.h"
#include "smo/smovalid.h"
#include "smo/smowidgets.h"
#include "smo/varobj.h"
#include "tests/lib/Pv/badsize.h"
#include "tests/support/testkit.h"
#include "zoetra/anifile.h"

#if defined(__SANITIZE_ADDRESS__)
#define HUGE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HUGE_ASAN 1
#endif
#endif

// What the allocator is asked for while a read runs, counted here: the
// program's own allocator stands in front of the system's. Not in a
// sanitizer build, whose allocator is its own.
#ifndef HUGE_ASAN
namespace {
bool counting = false;
unsigned long long asked = 0;
void note(std::size_t n) {
  if (counting) asked += n;
}
}  // namespace
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *malloc(std::size_t n) {
  note(n);
  return __libc_malloc(n);
}
void *calloc(std::size_t n, std::size_t size) {
  note(size && n > SIZE_MAX / size ? SIZE_MAX : n * size);
  return __libc_calloc(n, size);
}
void *realloc(void *p, std::size_t n) {
  note(n);
  return __libc_realloc(p, n);
}
}
#endif

namespace {

constexpr long long LIMIT = 64LL << 20;   // asked of the allocator, at most
constexpr off_t SPARSE = off_t{64} << 30;

[[maybe_unused]] long long address_space() {
  std::FILE *f = std::fopen("/proc/self/statm", "r");
  long long pages = 0;
  if (f) {
    if (std::fscanf(f, "%lld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

std::vector<std::string> messages;
void record_message(int id, const MsgArg *args, int nargs) {
  std::string m = "message " + std::to_string(id);
  for (int i = 0; i < nargs; ++i)
    if (args[i].kind == MsgArg::Str && args[i].s) m += std::string(": ") + args[i].s;
  messages.push_back(m);
}

// Reads the file in a child: "asked N" (bytes asked of the allocator),
// then what the reader said (its standard output, the picture component's
// status line, the object part's messages) and what it did.
std::string read_in_child(const std::function<std::string(const std::string &)> &reader, const std::string &path) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(fds[0]);
#ifndef HUGE_ASAN
    // What a reader that asked for a huge size would be given stops here,
    // far enough past the limit for a reader to pass it.
    const rlim_t most = static_cast<rlim_t>(address_space() + 4 * LIMIT);
    rlimit lim{most, most};
    setrlimit(RLIMIT_AS, &lim);
#endif
    if (!std::freopen("/dev/null", "w", stderr)) _exit(3);
    DEBUG = 1;   // the picture readers' refusals in their status line
    SetISTR(1, nullptr);
    testing::internal::CaptureStdout();
#ifndef HUGE_ASAN
    asked = 0;
    counting = true;
#endif
    std::string did;
    try {
      did = reader(path);
    } catch (const std::exception &e) {
      did = "threw";   // what would have ended the program
    }
#ifndef HUGE_ASAN
    counting = false;
    const unsigned long long n = asked;
#else
    const unsigned long long n = 0;
#endif
    // First what was asked, told without memory: a reader that took all
    // there is leaves none to tell the rest.
    char head[64];
    const int k = std::snprintf(head, sizeof head, "asked %llu|", n);
    if (write(fds[1], head, static_cast<std::size_t>(k)) < 0) _exit(2);
    try {
      std::string said = testing::internal::GetCapturedStdout() + "|" + GetISTR(1);
      for (const std::string &m : messages) said += "|" + m;
      const std::string out = said + "|" + did;
      if (write(fds[1], out.data(), out.size()) < 0) _exit(2);
    } catch (const std::exception &) {
      static const char none[] = "(no memory left to tell what it said)";
      if (write(fds[1], none, sizeof none - 1) < 0) _exit(2);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return got + " (the child ended with status " + std::to_string(status) + ")";
  return got;
}

std::string picture(int (*load)(const char *, PictureInfo *), const std::string &path) {
  PictureInfo pi{};
  const int ok = load(path.c_str(), &pi);
  std::string did = ok && pi.pixels ? "loaded " + std::to_string(pi.width) + "x" + std::to_string(pi.height)
                                    : "refused";
  if (ok) did += pi.comment ? " with a comment of " + std::to_string(std::strlen(pi.comment)) + " bytes" : " without a comment";
  std::free(pi.pixels);
  std::free(pi.comment);
  return did;
}

std::string be32(unsigned long v) { return badsize::be32(v); }

// FITS COMMENT cards of 72 characters, `n` of them, in a 1 x 1 picture.
std::string fits_with_comments(int n) {
  auto card = [](const std::string &text) { return badsize::pad(text, 80, ' '); };
  std::string head = card("SIMPLE  =                    T") + card("BITPIX  =                    8") +
                     card("NAXIS   =                    2") + card("NAXIS1  =                    1") +
                     card("NAXIS2  =                    1");
  for (int i = 0; i < n; ++i) head += card("COMMENT " + std::string(72, 'c'));
  head += card("END");
  head.resize((head.size() + 2879) / 2880 * 2880, ' ');
  return head + badsize::pad("\x7f", 2880);
}

// A 1 x 1 GIF with three comment extensions of 60,000 bytes each.
std::string gif_with_comments() {
  std::string gif = badsize::gif(1, 1, "\x44\x01");   // clear, index 0, end: 3-bit codes
  std::string comments;
  for (int c = 0; c < 3; ++c) {
    comments += "\x21\xfe";
    for (int left = 60000; left > 0; left -= 250) comments += std::string(1, '\xfa') + std::string(250, 'c');
    comments += std::string(1, '\0');
  }
  return gif.insert(gif.find(','), comments);
}

// A 1 x 1 JPEG with three comment markers of 60,000 bytes each, as
// libjpeg's own tools write them.
std::string jpeg_with_comments(const testkit::TempDir &dir) {
  const std::string ppm = dir.file("one.ppm"), text = dir.file("comment.txt");
  std::string jpeg = dir.file("one.jpg");
  testkit::write_file(ppm, "P6\n1 1\n255\n\x10\x20\x30");
  testkit::write_file(text, std::string(60000, 'c'));
  testkit::RunResult r = testkit::run({"/usr/bin/cjpeg", "-outfile", jpeg, ppm});
  EXPECT_EQ(r.status, 0) << r.err;
  for (int c = 0; c < 3; ++c) {
    const std::string next = dir.file("one" + std::to_string(c) + ".jpg");
    r = testkit::run({"/usr/bin/wrjpgcom", "-cfile", text, jpeg});
    EXPECT_EQ(r.status, 0) << r.err;
    testkit::write_file(next, r.out);
    jpeg = next;
  }
  return testkit::read_file(jpeg);
}

TEST(HugeFields, EachReaderRefusesWithItsReportAndTakesLittle) {
  load_msg_file((testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb").c_str());
  testkit::TempDir dir;
  snprintf(tmpdir, sizeof tmpdir, "%s", dir.path().c_str());
  cvModifyPath(7, dir.path().c_str());
  SMOsetMessageRecorder(record_message);
  // The variable object's import needs an object of a class with its
  // properties; nothing else of it is read before the size.
  SmoClass variable_class{};
  variable_class.prop_count = 20;
  SmoObject variable_object{};
  variable_object.cls = &variable_class;

  const struct {
    const char *what;
    std::string bytes;
    bool sparse;   // made 64 GB long after its bytes
    std::function<std::string(const std::string &)> read;
    const char *report;
  } cases[] = {
      {"message file of nothing but zeros (a record each 8 bytes)", "", true,
       [](const std::string &p) { return load_msg_file(p.c_str()) ? "loaded" : "refused"; },
       "Insufficient Memory For Message File Entry"},
      {"animation file of nothing but zeros (a record each 6 bytes)", std::string{2, 5}, true,
       [](const std::string &p) {
         int ok = 0;
         data_destroy(data_read_file_ok(p.c_str(), &ok));
         return std::string(ok ? "read" : "refused");
       },
       "Out of memory or a short read (data_mgr"},
      {"XPM of 2,000,000,000 colours", "/* XPM */\nstatic char *t[] = {\n\"1 1 2000000000 1\",\n", true,
       [](const std::string &p) { return picture(LoadXPM, p); }, "Not enough memory to load pixmap"},
      {"IRIS run-length picture of 65,535 rows of 65,535 channels", badsize::iris(1, 65535, 65535, 1, ""), true,
       [](const std::string &p) { return picture(LoadIRIS, p); }, "error reading scanline tables"},
      {"PM picture with a comment of 2,147,483,647 bytes",
       be32(0x56494557) + be32(1) + be32(1) + be32(1) + be32(1) + be32(0x8001) + be32(0x7fffffff) + "\x7f", true,
       [](const std::string &p) { return picture(LoadPM, p); }, "loaded 1x1 without a comment"},
      {"FITS picture with 2 MB of COMMENT cards", fits_with_comments(26000), false,
       [](const std::string &p) { return picture(badsize::loadFits, p); }, "loaded 1x1 with a comment of 65"},
      {"GIF picture with three comments of 60,000 bytes", gif_with_comments(), false,
       [](const std::string &p) { return picture(LoadGIF, p); }, "loaded 1x1 with a comment of 60000 bytes"},
      {"JPEG picture with three comments of 60,000 bytes", jpeg_with_comments(dir), false,
       [](const std::string &p) {
         return picture([](const char *f, PictureInfo *pi) { return LoadJFIF(f, pi, 0); }, p);
       },
       "loaded 1x1 with a comment of 60000 bytes"},
      {"text file of a text field", "Some text", true,
       [](const std::string &p) {
         return TxtLoadFile(nullptr, p.substr(p.rfind('/') + 1).c_str()) ? "shown" : "refused";
       },
       "message 46: " /* Reading the file failed. */},
      {"variable object's import file", "@A\r\n1\r\n", true,
       [&variable_object](const std::string &p) {
         return SMOVariableImport(&variable_object, p.c_str()) ? "imported" : "refused";
       },
       "message 46: "},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("huge" + std::to_string(++n));
    testkit::write_file(path, c.bytes);
    if (c.sparse) {
      ASSERT_EQ(truncate(path.c_str(), SPARSE), 0);
    }
    const std::string got = read_in_child(c.read, path);
    unlink(path.c_str());
    EXPECT_NE(got.find(c.report), std::string::npos) << got;
    EXPECT_EQ(got.find("(the child ended"), std::string::npos) << got;
    if (got.rfind("asked ", 0) != 0) {
      ADD_FAILURE() << "the child did not end its read: " << got;
      continue;
    }
    EXPECT_LE(std::stoll(got.substr(6)), LIMIT) << got;
  }
  SMOsetMessageRecorder(nullptr);
  tmpdir[0] = '\0';
  load_msg_file(nullptr);
}

}  // namespace
