// What the programs tell a user whose set-up is wrong.
#include "lib/setuphint.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "lib/cvstr.h"
#include "lib/pathfile.h"

bool CVhelp_asked(int argc, char *const *argv) {
  for (int i = 1; argv && i < argc && argv[i]; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

std::string CLIdisplayHint(int argc, char *const *argv) {
  // The toolkit takes any abbreviation of -display ("-d", "-disp").
  const char *given = nullptr;
  for (int i = 1; argv && i + 1 < argc; ++i) {
    const std::size_t n = std::strlen(argv[i]);
    if (n >= 2 && std::strncmp(argv[i], "-display", n) == 0) given = argv[++i];
  }
  if (given)
    return cv_format("The display given with -display, \"%s\", does not answer: give the name of a running X "
                     "display (for example -display :0).",
                     given);
  const char *env = std::getenv("DISPLAY");
  if (env && *env)
    return cv_format("The display named by the DISPLAY variable, \"%s\", does not answer: set DISPLAY to a "
                     "running X display (for example export DISPLAY=:0) or give -display NAME.",
                     env);
  return "The DISPLAY variable is not set: set it to a running X display (for example export DISPLAY=:0) or "
         "give -display NAME.";
}

std::string CVbuild_path_file_hint(const char *current) {
#ifdef RUNSHOW_BUILD_PATHFILE
  const char *own = RUNSHOW_BUILD_PATHFILE;
  if (access(own, R_OK) == 0 && !(current && std::strcmp(current, own) == 0))
    return cv_format("This build's own path file is %s; to use it:\n  export BRV_PATHFILE=%s\n", own, own);
#else
  (void)current;
#endif
  return "";
}

std::string CVpath_file_hint(int kind, const char *file) {
  const PathEntry *row = cv_path_table;
  while (row->key && row->kind != kind) ++row;
  const char *key = row->key ? row->key : "?";
  // The path file's name outlives the next call of cv_var_get only as a copy.
  const char *loaded = cv_var_get(PK_PATHFILE);
  const std::string pathfile = loaded ? loaded : "the path file";
  std::string text;
  if (row->key && row->directory)
    text = cv_format("%s was looked for in %s,\nthe directory that %s gives for %s:\n"
                     "correct the line after %s there, or put %s in that directory.\n",
                     file, row->directory, pathfile.c_str(), key, key, file);
  else
    text = cv_format("%s has no line %s, so %s was not found.\n"
                     "Add the line %s to it, and on the line after it the directory that holds %s.\n",
                     pathfile.c_str(), key, file, key, file);
  return text + CVbuild_path_file_hint(loaded ? pathfile.c_str() : nullptr);
}
