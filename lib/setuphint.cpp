// What the programs tell a user whose set-up is wrong.
#include "lib/setuphint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "lib/cvstr.h"
#include "lib/i18n.h"
#include "lib/pathfile.h"

// Turns a set-up failure into advice by looking again at the command line, the environment and the
// file system, and returns the text for the caller to show. The interface check narrows the cause
// step by step and hands over to the path-file hint when the directory or the program's own file
// is at fault. Both can end with the offer of this build's own path file. The answers describe the
// moment of the call, so ask soon after the failure, before files or variables change.
bool CVhelp_asked(int argc, char *const *argv) {
  for (int i = 1; argv && i < argc && argv[i]; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

std::string CLIdisplayHint(int argc, char *const *argv) {
  // The toolkit takes any abbreviation of -display ("-d", "-disp").
  const char *given = nullptr;
  // The bound i + 1 < argc leaves out an option in last place, which has no value. A repeated
  // option overwrites the earlier one, so the last display given is reported.
  for (int i = 1; argv && i + 1 < argc; ++i) {
    const std::size_t n = std::strlen(argv[i]);
    // Comparing only n characters accepts prefixes: "-disp" has n = 5 and matches, while
    // "-displays" has n = 9 and differs at its last letter. Without n >= 2 an empty word would
    // match, as would a lone "-".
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
  // A null current counts as a different file, so the offer is still made when no path file is
  // known.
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
  // A known key without a directory is treated like an unknown key: the advice is to add the line,
  // not correct it.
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

std::string CVinterface_files_hint(const char *own) {
  const char *dir = cv_var_get(PK_UID);
  // The empty test also protects root.back() below, which needs at least one character.
  if (!dir || !*dir) return CVpath_file_hint(PK_UID, own);
  // Copies: the next cv_var_get overwrites what it returned.
  const std::string root = dir;
  const std::string own_path = root + (root.back() == '/' ? "" : "/") + own;
  if (access(own_path.c_str(), R_OK) != 0) return CVpath_file_hint(PK_UID, own);
  const std::string label = LNG_LabelPath(root.c_str());
  // The slash stays with the directory: "/a/US/x" splits into "/a/US/" and "x". With no slash,
  // npos + 1 wraps to 0, leaving the directory empty and the whole text as the file name.
  const std::string language = label.substr(0, label.rfind('/') + 1);
  const std::string label_file = label.substr(label.rfind('/') + 1);
  if (access(label.c_str(), R_OK) == 0)
    return cv_format("The interface library could not open %s or %s,\nthough both are there (its lines above "
                     "say why).\n",
                     own_path.c_str(), label.c_str());
  const char *lang = std::getenv("LANG");
  const bool japanese = lang && std::strcmp(lang, "EN_JP") == 0;
  struct stat st;
  const bool language_there = stat(language.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (japanese && !language_there)
    return cv_format("LANG is EN_JP, which takes the interface files from the language directory\n"
                     "%s, and there is no such directory (this build makes only US):\n"
                     "unset LANG, or give it another value, to use US.\n",
                     language.c_str());
  if (language_there)
    return cv_format("%s is not in the language directory %s%s: put it there%s.\n", label_file.c_str(),
                     language.c_str(), japanese ? " (LANG is EN_JP)" : "",
                     japanese ? ", or unset LANG to use US" : "");
  // Reached only when the language directory is absent and LANG is not EN_JP, so the path file's
  // entry is the suspect.
  const char *loaded = cv_var_get(PK_PATHFILE);
  const std::string pathfile = loaded ? loaded : "the path file";
  return cv_format("%s was looked for in %s, the language directory below\n"
                   "the directory that %s gives for @_UID_PATH, and there is no such directory:\n"
                   "correct the line after @_UID_PATH there, or put the language files in it.\n",
                   label_file.c_str(), language.c_str(), pathfile.c_str()) +
         CVbuild_path_file_hint(loaded ? pathfile.c_str() : nullptr);
}
