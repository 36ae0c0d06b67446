// The load and save dialog's text rules: the name field's keys, its visible
// slice, tilde expansion, Tab completion, the directory listing and the
// output name. Names are dynamic strings: a long typed name in a long
// directory is kept whole, and what could not be a path is refused.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/Pv/viewer/pvdialog.h"

namespace {

// Turns what is typed in the name field into an output name, with a directory listing to complete
// it against. DirNameEdit changes a field's text and cursor but not its visible slice, which stays
// stale until DirNameView recomputes it. DirReadEntries sorts its entries by name, and both
// CompleteDirFName and DirSearchEntry depend on that order. DirFullName comes last and uses
// Globify for a leading tilde. The functions share no state: the caller owns the field, the
// listing and the path.
bool isCommand(const std::string &s) { return !s.empty() && (s[0] == '!' || s[0] == '|'); }

const char *entryName(const std::string &e) { return e.empty() ? "" : e.c_str() + 1; }

}  // namespace

int DirNameEdit(DirNameField *f, int c) {
  std::string &t = f->text;
  const int len = static_cast<int>(t.size());
  // The insert and erase calls below need a position inside the text, so the cursor is clamped
  // before any key is acted on.
  if (f->cur < 0) f->cur = 0;
  if (f->cur > len) f->cur = len;
  if (c >= ' ' && c < 0x7f) {
    if (len >= DIR_NAME_MAX) return -1;
    // Blanks and further bars only make sense in a command.
    if (c == ' ' && (!isCommand(t) || f->cur == 0)) return -1;
    // A bar typed at the very start is taken even before a plain name, which it turns into a
    // command.
    if (c == '|' && f->cur != 0 && !isCommand(t)) return -1;
    t.insert(t.begin() + f->cur, static_cast<char>(c));
    f->cur++;
    return 0;
  }
  switch (c) {
    case '\001': f->cur = 0; return 0;
    case '\005': f->cur = len; return 0;
    case '\002':
      if (f->cur == 0) return -1;
      f->cur--;
      return 0;
    case '\006':
      if (f->cur >= len) return -1;
      f->cur++;
      return 0;
    case '\004':
      if (f->cur >= len) return -1;
      t.erase(f->cur, 1);
      return 0;
    case '\010':
    case '\177':
      if (f->cur == 0) return -1;
      t.erase(--f->cur, 1);
      return 0;
    case '\013': t.erase(f->cur); return 0;
    case '\025':
      t.clear();
      f->cur = 0;
      return 0;
    default: return -1;
  }
}

void DirNameView(DirNameField *f, int (*width)(const char *s, int n), int maxw) {
  const int len = static_cast<int>(f->text.size());
  const char *s = f->text.c_str();
  // An edit may have left the slice short of the cursor or past the end of the text; both ends are
  // put right before anything is measured.
  if (f->cur > len) f->cur = len;
  if (f->st > f->cur) f->st = f->cur;
  if (f->st < 0) f->st = 0;
  if (f->en < f->cur) f->en = f->cur;
  if (f->en > len) f->en = len;
  // Grow to the right while it fits, then shrink until it fits: from the
  // end unless the end is the cursor, which stays visible.
  while (f->en < len && width(s + f->st, f->en - f->st) < maxw) f->en++;
  // With characters 10 pixels wide, maxw 252 and the cursor after the last of 40 characters, st
  // moves from 0 to 15 and 25 characters stay visible.
  while (f->en > f->st && width(s + f->st, f->en - f->st) > maxw) {
    if (f->en > f->cur) f->en--;
    else f->st++;
  }
}

int Globify(std::string *path) {
  if (path->empty() || (*path)[0] != '~') return 0;
  const size_t slash = path->find('/');
  const std::string user = path->substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string rest = slash == std::string::npos ? std::string() : path->substr(slash);
  std::string home;
  if (user.empty()) {
    const char *h = getenv("HOME");
    home = h ? h : ".";
  } else {
    const struct passwd *pw = getpwnam(user.c_str());
    if (!pw || !pw->pw_dir) return 1;
    home = pw->pw_dir;
  }
  // Equality is refused too, since PATH_MAX counts the terminating null.
  if (home.size() + rest.size() >= PATH_MAX) return 1;
  *path = home + rest;
  return 0;
}

bool DirEntryLess(const std::string &a, const std::string &b) { return strcmp(entryName(a), entryName(b)) < 0; }

int CompleteDirFName(std::string *name, const std::vector<std::string> &entries) {
  const std::string &n = *name;
  if (n.empty() || n[0] == '!' || n[0] == '|' || n[0] == '~' || n.find('/') != std::string::npos) return 0;
  size_t first = 0;
  while (first < entries.size() && strcmp(entryName(entries[first]), n.c_str()) < 0) first++;
  // Sorting puts the names that share the typed prefix next to each other, so the matches are the
  // run from first to last - 1.
  size_t last = first;
  while (last < entries.size() && strncmp(entryName(entries[last]), n.c_str(), n.size()) == 0) last++;
  if (last == first) return 0;
  if (last - first == 1) {
    *name = entryName(entries[first]);
    return 1;
  }
  std::string ext = n;
  // Each pass adds one character that all matches share: "ph" against "photo1.gif" and
  // "photo2.gif" becomes "photo". The end of the first match stops it, so no name is read past its
  // terminator.
  for (;;) {
    const char *a = entryName(entries[first]);
    if (a[ext.size()] == '\0') break;
    const char next = a[ext.size()];
    bool all = true;
    for (size_t i = first + 1; i < last && all; i++) all = entryName(entries[i])[ext.size()] == next;
    if (!all) break;
    ext += next;
  }
  *name = ext;
  return 2;
}

int DirSearchEntry(const std::vector<std::string> &entries, const std::string &name) {
  if (entries.empty()) return -1;
  int lo = 0, hi = static_cast<int>(entries.size()) - 1, probe = 0;
  while (lo <= hi) {
    probe = (lo + hi) / 2;
    const int c = strcmp(name.c_str(), entryName(entries[probe]));
    if (c == 0) return probe;
    if (c < 0) hi = probe - 1;
    else lo = probe + 1;
  }
  return probe;
}

int DirReadEntries(std::vector<std::string> *out, bool atRoot, bool nostatFlag, bool *truncated) {
  out->clear();
  *truncated = false;
  DIR *d = opendir(".");
  if (!d) return 0;
  while (const struct dirent *de = readdir(d)) {
    const char *n = de->d_name;
    if (strcmp(n, ".") == 0 || (atRoot && strcmp(n, "..") == 0) || strcmp(n, ".pvpics") == 0) continue;
    // The skipped names are tested before the limit, so truncated is set only for an entry that
    // would have been listed. What is kept follows readdir's order, as sorting comes afterwards.
    if (static_cast<int>(out->size()) >= DIR_MAX_ENTRIES) {
      *truncated = true;
      break;
    }
    char type = ' ';
    struct stat st;
    // stat follows symbolic links, so a link to a directory gets 'd'; a link to nothing fails here
    // and stays ' '.
    if (!nostatFlag && stat(n, &st) == 0) {
      if (S_ISDIR(st.st_mode)) type = 'd';
      else if (S_ISCHR(st.st_mode)) type = 'c';
      else if (S_ISBLK(st.st_mode)) type = 'b';
      else if (S_ISFIFO(st.st_mode)) type = 'f';
      else if (S_ISSOCK(st.st_mode)) type = 's';
      else if (st.st_mode & 0111) type = 'x';
    }
    out->push_back(std::string(1, type) + n);
  }
  closedir(d);
  std::sort(out->begin(), out->end(), DirEntryLess);
  return 1;
}

std::string DirFullName(const std::string &typed, const std::string &dir) {
  if (isCommand(typed)) return typed;
  std::string n = typed;
  // Expansion comes before the test for an absolute name, so that "~/a.gif" with a home of
  // "/home/u" is not put under dir.
  if (!n.empty() && n[0] == '~') Globify(&n);
  if (!n.empty() && n[0] == '/') return n;
  return dir + n;
}
