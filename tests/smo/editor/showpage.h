// The run time showing a page of a page file, as a flow of the editor's
// user would: a run window titled `title` opens, the page is shown, and the
// flow waits `wait_s` seconds for events. Its standard error goes to
// runshow.err in `dir`, and HOME is `dir`.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

inline pid_t start_runshow(const testkit::TempDir &dir, const std::string &pages, const std::string &page,
                           const std::string &title, int wait_s) {
  auto slot = [](const std::string &t) { return "slot text=\"" + t + "\"\n"; };
  const std::string flow = "icon type=120 name=\"create\" next=2\n" + slot("0,0,1000,800") + slot("") + slot(title) +
                           slot("") + slot("WHITE") + slot("w") + "icon type=1 name=\"show\" next=3\nslot id=235\n" +
                           slot(pages) + slot("0,0") + slot(page) +
                           "icon type=36 name=\"events\" next=none\nslot id=261\n" + slot(std::to_string(wait_s));
  const std::string course = dir.file("showpage.qd");
  testkit::write_file(course, qdw::write(qdw::parse(flow)));
  const std::string bin = testkit::env("RUNSHOW_BIN");
  const std::string err = dir.file("runshow.err");
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", dir.path().c_str(), 1);
    if (FILE *f = std::freopen(err.c_str(), "w", stderr)) (void)f;
    execl(bin.c_str(), bin.c_str(), course.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  return pid;
}
