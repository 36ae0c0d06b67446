// Every reader against files whose headers claim far more than they hold:
// each is refused with the reader's own text, and the refusal takes at most
// 20 MB (each load runs in a child whose address space is limited to that
// much more than it had). Files cut short but holding enough still load.
// How fast the refusals are is measured by bench/pvreaders_bench.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "lib/Pv/pv.h"
#include "lib/msgfile.h"
#include "tests/lib/Pv/badsize.h"
#include "tests/lib/Pv/pvtest.h"

#if defined(__SANITIZE_ADDRESS__)
#define PV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PV_ASAN 1
#endif
#endif

namespace {

constexpr long long LIMIT = 20LL << 20;

// The address space in use, from /proc/self/statm (pages).
// Unused in a sanitizer build, which sets no limit.
[[maybe_unused]] long long addressSpace() {
  FILE *f = fopen("/proc/self/statm", "r");
  long long pages = 0;
  if (f) {
    if (fscanf(f, "%lld", &pages) != 1) pages = 0;
    fclose(f);
  }
  return pages * sysconf(_SC_PAGESIZE);
}

// Loads the case in a child; what it reports, one line: "refused TEXT",
// "loaded WxH" or "failed".
std::string loadInChild(const badsize::Case &c, const std::string &path) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(fds[0]);
#ifndef PV_ASAN
    // The sanitizer's shadow memory takes its own address space.
    rlimit lim{static_cast<rlim_t>(addressSpace() + LIMIT), static_cast<rlim_t>(addressSpace() + LIMIT)};
    setrlimit(RLIMIT_AS, &lim);
#endif
    if (!freopen("/dev/null", "w", stderr)) _exit(3);  // the readers' debug traces
    DEBUG = 1;
    SetISTR(1, nullptr);
    testing::internal::CaptureStdout();
    pvtest::Record rec;
    int ok = c.load(path.c_str(), &rec);
    std::string out = testing::internal::GetCapturedStdout();
    std::string said = std::string(GetISTR(1)) + "|" + out;
    std::string report = ok && rec.pixels ? "loaded " + std::to_string(rec.width) + "x" + std::to_string(rec.height)
                                          : "refused " + said;
    if (write(fds[1], report.data(), report.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended with status " + std::to_string(status);
  return got;
}

TEST(PictureSizes, ClaimsTheFileCannotHoldAreRefusedSmall) {
  load_msg_file((testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb").c_str());
  testkit::TempDir dir;
  snprintf(tmpdir, sizeof tmpdir, "%s", dir.path().c_str());
  for (const badsize::Case &c : badsize::cases()) {
    SCOPED_TRACE(c.name);
    if (c.refusal) {
      EXPECT_LT(c.bytes.size(), 4000u) << "a small fixture";
    }
    std::string path = dir.file(c.file);
    testkit::write_file(path, c.bytes);
    std::string got = loadInChild(c, path);
    if (c.refusal) {
      EXPECT_EQ(got.rfind("refused ", 0), 0u) << got;
      EXPECT_NE(got.find(c.refusal), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, "loaded " + std::to_string(c.w) + "x" + std::to_string(c.h));
    }
  }
  tmpdir[0] = '\0';
  load_msg_file(nullptr);
}

}  // namespace
