// The run time showing a page of a page file, as a flow of the editor's
// user would: a run window titled `title` opens (white), the icons of
// `drawn` draw in it, the page is shown, the icons of `after` run, and the
// flow waits `wait_s` seconds for events. Each icon of `drawn` and `after`
// is its "icon type=N name=..." line without a next link, and its slot
// lines. Its standard error goes to
// runshow.err in `dir`, and HOME is `dir`.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

inline pid_t start_runshow(const testkit::TempDir &dir, const std::string &pages, const std::string &page,
                           const std::string &title, int wait_s, const std::vector<std::string> &drawn = {},
                           const std::vector<std::string> &after = {}) {
  auto slot = [](const std::string &t) { return "slot text=\"" + t + "\"\n"; };
  std::vector<std::string> icons = {"icon type=120 name=\"create\"\n" + slot("0,0,1000,800") + slot("") + slot(title) +
                                    slot("") + slot("WHITE") + slot("w")};
  icons.insert(icons.end(), drawn.begin(), drawn.end());
  icons.push_back("icon type=1 name=\"show\"\nslot id=235\n" + slot(pages) + slot("0,0") + slot(page));
  icons.insert(icons.end(), after.begin(), after.end());
  icons.push_back("icon type=36 name=\"events\"\nslot id=261\n" + slot(std::to_string(wait_s)));
  // Each icon leads to the next.
  std::string flow;
  for (std::size_t i = 0; i < icons.size(); ++i) {
    const std::size_t eol = icons[i].find('\n');
    flow += icons[i].substr(0, eol) + " next=" + (i + 1 < icons.size() ? std::to_string(i + 2) : "none") +
            icons[i].substr(eol);
  }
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
