// What the flows that show a page in the run time share: a one-page file on
// a plain background in the test's directory, the variables a save icon
// wrote, and an object of the page shown found by its name.
#pragma once
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "icons/runwin.h"
#include "smo/propif.h"
#include "smo/smotags.h"
#include "tests/icons/rwharness.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace pagekit {

// The file `file`: the page `page` with a background of one colour (16-bit
// components) and the objects over it; its path.
inline std::string page_file(const std::string &file, const std::string &page, unsigned r, unsigned g, unsigned b,
                             const std::vector<pagewriter::Object> &objects) {
  pagewriter::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.props = {pagewriter::color(TAG_BACKGROUND, r, g, b)};
  pagewriter::Page p{page, {bg}};
  for (const pagewriter::Object &o : objects) p.objects.push_back(o);
  std::string path = rwh::tmp().file(file);
  testkit::write_file(path, pagewriter::page_file({p}));
  return path;
}

// The saved variables by name (a line of name, a line of value).
inline std::map<std::string, std::string> read_saved(const std::string &file) {
  std::map<std::string, std::string> vars;
  std::istringstream in(testkit::read_file(file));
  std::string name, value;
  while (std::getline(in, name) && std::getline(in, value)) vars[name] = value;
  return vars;
}

// The object of the window's page with the name property `name`, or null.
inline SmoObject *find(RunWindow &w, const std::string &name) {
  for (int i = 0; i < w.object_count; ++i) {
    SmoObject *o = w.objects[i];
    const char *n = SMOvalText(o, SMOpropTagToIndex(o, TAG_NAME));
    if (n && name == n) return o;
  }
  return nullptr;
}

}  // namespace pagekit
