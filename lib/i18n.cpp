// The language directory: label file, message hierarchy, word tables and
// the texts fetched from UID hierarchies; the binary reader the word tables
// are read with.
#include "lib/i18n.h"

#include <Xm/Xm.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/pathfile.h"
#include "lib/regfile.h"
#include "lib/words.h"
#include "lib/xutil.h"

// ORDER: row i carries id i; DisplayMessage indexes the table by id.
I18nMessageRow I18Nmessage[I18N_MESSAGE_COUNT] = {
    {0, "msg_k_False", I18N_ERROR, nullptr},
    {1, "msg_k_True", I18N_INFORMATION, nullptr},
    {2, "msg_k_CDAudioFailed", I18N_ERROR, nullptr},
    {3, "msg_k_WaveAudioFailed", I18N_ERROR, nullptr},
    {4, "msg_k_MallocFailed", I18N_ERROR, nullptr},
    {5, "msg_k_ObjNotFound", I18N_ERROR, nullptr},
    {6, "msg_k_DDIFNoSupport", I18N_ERROR, nullptr},
    {7, "msg_k_BitmapNoSupport", I18N_ERROR, nullptr},
    {8, "msg_k_ObjNoPixmap", I18N_ERROR, nullptr},
    {9, "msg_k_SGINoTile", I18N_ERROR, nullptr},
    {10, "msg_k_NoMoreGLWins", I18N_ERROR, nullptr},
    {11, "msg_k_CantOpenSGI", I18N_ERROR, nullptr},
    {12, "msg_k_CantCreateGLX", I18N_ERROR, nullptr},
    {13, "msg_k_CantOpenTIFF", I18N_ERROR, nullptr},
    {14, "msg_k_JPEGNoSupport", I18N_ERROR, nullptr},
    {15, "msg_k_GIFBitError", I18N_ERROR, nullptr},
    {16, "msg_k_SMTOpenFailed", I18N_ERROR, nullptr},
    {17, "msg_k_GridWidNum", I18N_ERROR, nullptr},
    {18, "msg_k_GridHigNum", I18N_ERROR, nullptr},
    {19, "msg_k_SMOTypeNeeded", I18N_ERROR, nullptr},
    {20, "msg_k_FileNotFound", I18N_ERROR, nullptr},
    {21, "msg_k_BadFileSpec", I18N_ERROR, nullptr},
    {22, "msg_k_FileNoAccess", I18N_ERROR, nullptr},
    {23, "msg_k_CantUnlink", I18N_ERROR, nullptr},
    {24, "msg_k_CantScaleImage", I18N_ERROR, nullptr},
    {25, "msg_k_BadTimerVal", I18N_ERROR, nullptr},
    {26, "msg_k_BadRGBVal", I18N_ERROR, nullptr},
    {27, "msg_k_RGBExceedMax", I18N_ERROR, nullptr},
    {28, "msg_k_BadNumVal", I18N_ERROR, nullptr},
    {29, "msg_k_ZeroWidHig", I18N_ERROR, nullptr},
    {30, "msg_k_BadCursorName", I18N_ERROR, nullptr},
    {31, "msg_k_BadPropVal", I18N_ERROR, nullptr},
    {32, "msg_k_BadTextType", I18N_ERROR, nullptr},
    {33, "msg_k_BadGObjType", I18N_ERROR, nullptr},
    {34, "msg_k_OneCharOnly", I18N_ERROR, nullptr},
    {35, "msg_k_ErrorTitle", I18N_INFORMATION, nullptr},
    {36, "msg_k_WarningTitle", I18N_INFORMATION, nullptr},
    {37, "msg_k_InfoTitle", I18N_INFORMATION, nullptr},
    {38, "msg_k_FatalTitle", I18N_INFORMATION, nullptr},
    {39, "msg_k_QuestionTitle", I18N_INFORMATION, nullptr},
    {40, "msg_k_UnknownObj", I18N_WARNING, nullptr},
    {41, "msg_k_ErrReadProp", I18N_ERROR, nullptr},
    {42, "msg_k_NotSMOFile", I18N_ERROR, nullptr},
    {43, "msg_k_PgNameExist", I18N_WARNING, nullptr},
    {44, "msg_k_NotAllProps", I18N_WARNING, nullptr},
    {45, "msg_k_OpenError", I18N_ERROR, nullptr},
    {46, "msg_k_ReadFailed", I18N_ERROR, nullptr},
    {47, "msg_k_WriteFailed", I18N_ERROR, nullptr},
    {48, "msg_k_NoReadAccess", I18N_ERROR, nullptr},
    {49, "msg_k_BadCVColorTbl", I18N_ERROR, nullptr},
    {50, "msg_k_BadCVFontTbl", I18N_ERROR, nullptr},
    {51, "msg_k_NoFileSize", I18N_ERROR, nullptr},
    {52, "msg_k_CVOrText", I18N_ERROR, nullptr},
    {53, "msg_k_BadCVFormat", I18N_ERROR, nullptr},
    {54, "msg_k_ChoiceInUse", I18N_ERROR, nullptr},
    {55, "msg_k_BadGifFile", I18N_ERROR, nullptr},
    {56, "msg_k_BadGifRead", I18N_ERROR, nullptr},
    {57, "msg_k_BadGifEOF", I18N_ERROR, nullptr},
    {58, "msg_k_BadGifLZW", I18N_ERROR, nullptr},
    {59, "msg_k_BadGifCode", I18N_ERROR, nullptr},
    {60, "msg_k_BadGifSym", I18N_ERROR, nullptr},
    {61, "msg_k_BadGifCount", I18N_ERROR, nullptr},
    {62, "msg_k_CantPlayMovie", I18N_ERROR, nullptr},
    {63, "msg_k_NeedMovieFile", I18N_ERROR, nullptr},
    {64, "msg_k_CantCreateGC", I18N_ERROR, nullptr},
    {65, "msg_k_NeedAudioFile", I18N_ERROR, nullptr},
    {66, "msg_k_InvalidMenu", I18N_ERROR, nullptr},
    {67, "msg_k_SmoV6Req", I18N_ERROR, nullptr},
    {68, "msg_k_CantLoadMovie", I18N_ERROR, nullptr},
    {69, "msg_k_BadCdTMSF", I18N_ERROR, nullptr},
    {70, "msg_k_SmoProtect", I18N_ERROR, nullptr},
};

namespace {

MrmHierarchy message_hierarchy = nullptr;
bool first_call_done = false;

const char *language_dir() {
  const char *lang = std::getenv("LANG");
  return (lang && std::strcmp(lang, "EN_JP") == 0) ? "/JP/" : "/US/";
}

// Paths longer than I18N_PATH_MAX are cut, and then simply not found.
std::string language_path(const char *root, const char *file) {
  std::string path = std::string(root ? root : "") + language_dir() + file;
  if (path.size() > I18N_PATH_MAX) path.resize(I18N_PATH_MAX);
  return path;
}

// ---- Literals ----------------------------------------------------------------

Display *literal_display() {
  Widget shell = CVmain_shell();
  return shell ? XtDisplay(shell) : nullptr;
}

void quiet_warning(String) {}

enum FetchResult { FETCHED, NOT_FOUND, FAILED };

// Fetches a named literal as a compound string (the caller frees it). Mrm
// warns about every literal it cannot find; a missing word text is normal
// here, so its warnings are kept quiet while it looks.
FetchResult fetch_literal(MrmHierarchy h, const char *name, XmString *out) {
  *out = nullptr;
  if (!h || !name) return FAILED;
  Display *display = literal_display();
  XtAppContext app = display ? XtDisplayToApplicationContext(display) : nullptr;
  XtErrorHandler old = app ? XtAppSetWarningHandler(app, quiet_warning) : nullptr;
  XtPointer value = nullptr;
  MrmCode type = 0;
  Cardinal status = MrmFetchLiteral(h, const_cast<char *>(name), display, &value, &type);
  if (app) XtAppSetWarningHandler(app, old);
  if (status == MrmNOT_FOUND) return NOT_FOUND;
  if (status != MrmSUCCESS) return FAILED;
  if (type == MrmRtypeCString) {
    *out = static_cast<XmString>(value);
    return FETCHED;
  }
  if (type == MrmRtypeChar8) {
    // A plain string literal serves as well as a compound one.
    *out = XmStringCreateLocalized(static_cast<char *>(value));
    XtFree(static_cast<char *>(value));
    return *out ? FETCHED : FAILED;
  }
  return FAILED;
}

// The compound string's text with the default tag.
std::string cs_text(XmString cs) {
  std::string out;
  char *text = nullptr;
  if (cs && XmStringGetLtoR(cs, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text) {
    out = text;
    XtFree(text);
  }
  return out;
}

// Fetches a literal's text; reports the failures that are not a plain
// absence.
std::string literal_text(MrmHierarchy h, const char *name) {
  XmString cs = nullptr;
  FetchResult r = fetch_literal(h, name, &cs);
  if (r == FAILED) std::fprintf(stderr, "Label Literal Fetch failed: %s\n", name);
  if (r != FETCHED) return "";
  std::string text = cs_text(cs);
  XmStringFree(cs);
  return text;
}

void copy_cut(char *buffer, int length, const std::string &text) {
  if (!buffer || length <= 0) return;
  std::size_t n = text.size();
  if (n > static_cast<std::size_t>(length - 1)) n = static_cast<std::size_t>(length - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  buffer[length - 1] = '\0';
}

// ---- Word-text cache ------------------------------------------------------------

struct IdRange {
  int low, high;
};
constexpr IdRange kCachedRanges[] = {{2, 24}, {100, 373}, {4000, 4397}, {6000, 6281}, {8000, 8065}};
constexpr int kCacheSlots = 1043;
char *word_cache[kCacheSlots];
bool word_cached[kCacheSlots];

int cache_slot(int id) {
  int base = 0;
  for (const IdRange &r : kCachedRanges) {
    if (id >= r.low && id <= r.high) return base + id - r.low;
    base += r.high - r.low + 1;
  }
  return -1;
}

// ---- Word tables ---------------------------------------------------------------

struct TableFile {
  const char *file;
  WordTable *table;
  const char *open_failed;
  const char *no_memory;
};

// ORDER: the order in which the tables are loaded.
const TableFile kTableFiles[] = {
    {"verbs.tri", &_cvVerbs, "Can't open Verb Tri Table.\n", "Out of Memory while loading Verb Tri Table"},
    {"prop.tri", &_cvProps, "Can't open Property Tri Table.\n", "Out of Memory while loading Property Tri Table"},
    {"pval.tri", &_cvPropVals, "Can't open Property Value Tri Table.\n",
     "Out of Memory while loading Property Value Tri Table"},
    {"event.tri", &_cvEvents, "Can't open Event Tri Table.\n", "Out of Memory while loading Event Tri Table"},
    {"colors.tri", &_cvColors, "Can't open Color Tri Table.\n", "Out of Memory while loading Color Tri Table"},
};

// Offsets in a table are 16-bit: nothing past 65,535 bytes can be reached,
// so nothing past it is read.
constexpr off_t kTableMax = 0xffff;

void release_tables() {
  for (const TableFile &t : kTableFiles) {
    std::free(t.table->data);
    *t.table = WordTable{};
  }
}

bool load_table(const TableFile &t, const char *root) {
  std::string path = language_path(root, t.file);
  if (!open_input_binary(path.c_str())) {
    std::fputs(t.open_failed, stderr);
    return false;
  }
  struct stat st;
  if (fstat(get_ifd(), &st) != 0) {
    std::fprintf(stderr, "Can't Get Stats For: %s", path.c_str());
    close_input_binary();
    return false;
  }
  off_t size = st.st_size < kTableMax ? st.st_size : kTableMax;
  auto *data = static_cast<unsigned char *>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
  if (!data) {
    std::fputs(t.no_memory, stderr);
    close_input_binary();
    return false;
  }
  if (!read_blk_binary(data, static_cast<long>(size))) {   // reports and closes itself
    std::free(data);
    return false;
  }
  close_input_binary();
  t.table->data = data;
  t.table->size = static_cast<std::size_t>(size);
  return true;
}

void load_word_tables(const char *root) {
  for (const TableFile &t : kTableFiles) {
    if (!load_table(t, root)) {
      // One missing table empties them all: every word is then unknown
      // alike, rather than some verbs known and their colours not.
      release_tables();
      close_input_binary();
      return;
    }
  }
}

// ---- Binary input ----------------------------------------------------------------

int input_fd = -1;
bool input_eof = true;

void input_warning(const char *text) {
  std::printf("WARNING.. %s\n", text);
  std::fflush(stdout);
}

}  // namespace

// ---- Language files ----------------------------------------------------------

namespace {

const char *file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// The library waits in its open() of a FIFO until some program writes to
// it, before the program has a window or a word on its streams, and reads a
// device without end: it gets only regular files. Checked by stat, not by
// an open: opening a FIFO, even without waiting, would release a writer
// that waits on it. The library tries NAME.uid before a NAME without that
// ending and passes over what it may not read and directories, so the file
// looked at is the one it would open; a directory where it looked is named
// too, which the library only reports as not found.
bool usable_interface_file(const char *name) {
  if (!name) return true;
  const std::string given = name;
  const std::string suffix = ".uid";
  const bool has_suffix = given.size() >= suffix.size() &&
                          given.compare(given.size() - suffix.size(), suffix.size(), suffix) == 0;
  const std::string tries[2] = {has_suffix ? given : given + suffix, given};
  std::string directory;
  for (const std::string &path : tries) {
    struct stat st;
    if (access(path.c_str(), R_OK) != 0 || stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (directory.empty()) directory = path;
      continue;
    }
    if (S_ISREG(st.st_mode)) return true;
    std::fprintf(stderr, "\nThe interface file %s is %s, not a regular file: it is not opened.\n", path.c_str(),
                 file_kind(st.st_mode));
    return false;
  }
  if (directory.empty()) return true;   // nothing there: the library reports it as not found
  std::fprintf(stderr, "\nThe interface file %s is a directory, not a regular file.\n", directory.c_str());
  return false;
}

}  // namespace

Cardinal CVopen_hierarchy(Display *display, int count, char **files, MrmHierarchy *hierarchy) {
  for (int i = 0; i < count; ++i)
    if (!CVpath_fits(files[i], UID_NAME_MAX)) return MrmNOT_FOUND;
  for (int i = 0; i < count; ++i)
    if (!usable_interface_file(files[i])) return MrmNOT_FOUND;
  return MrmOpenHierarchyPerDisplay(display, count, files, nullptr, hierarchy);
}

std::string LNG_LabelPath(const char *root) { return language_path(root, "labelDefs.uid"); }

void GetI18NFiles(char **list, int index, const char *root) {
  std::string label = LNG_LabelPath(root);
  if (list) {
    std::free(list[index]);
    list[index] = strdup(label.c_str());
  }
  if (first_call_done) return;
  first_call_done = true;
  if (list) {
    std::string messages = language_path(root, "messages.uid");
    std::string words = language_path(root, "TriToStr");
    char *files[2] = {messages.data(), words.data()};
    Display *display = literal_display();
    if (!display ||
        CVopen_hierarchy(display, 2, files, &message_hierarchy) != MrmSUCCESS) {
      message_hierarchy = nullptr;
      std::fprintf(stderr, "\nCan't open Message hierarchy: %s\n", messages.c_str());
    }
  }
  load_word_tables(root);
}

MrmHierarchy LNG_BrvresGethInst() { return message_hierarchy; }

int LoadString(MrmHierarchy h, int id, char *buffer, int length) {
  if (!buffer || length <= 0) return 0;
  buffer[0] = '\0';
  bool cached_use = (h == nullptr);
  if (!h) h = message_hierarchy;
  int slot = cached_use ? cache_slot(id) : -1;
  if (slot >= 0 && word_cached[slot]) {
    copy_cut(buffer, length, word_cache[slot] ? word_cache[slot] : "");
    return static_cast<int>(std::strlen(buffer));
  }
  std::string text;
  if (h) {
    char name[16];
    std::snprintf(name, sizeof name, "_%u", static_cast<unsigned>(static_cast<std::uint16_t>(id)));
    text = literal_text(h, name);
  }
  copy_cut(buffer, length, text);
  // The whole text is kept, so a later caller with a larger buffer gets all
  // of it. Nothing is cached before the hierarchy is open.
  if (slot >= 0 && h) {
    word_cache[slot] = strdup(text.c_str());
    word_cached[slot] = true;
  }
  return static_cast<int>(std::strlen(buffer));
}

int LabelSymtoText(MrmHierarchy h, const char *name, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  XmString cs = nullptr;
  FetchResult r = fetch_literal(h, name, &cs);
  if (r == FAILED) std::fprintf(stderr, "Label Literal Fetch failed: %s\n", name ? name : "");
  if (r != FETCHED) {
    copy_cut(buffer, size, "Undefined");
    return 0;
  }
  std::string text = cs_text(cs);
  XmStringFree(cs);
  copy_cut(buffer, size, text);
  return 1;
}

const char *LNG_MessageText(I18nMessageRow *row) {
  if (!row) return "";
  if (row->text) return row->text;
  XmString cs = nullptr;
  FetchResult r = fetch_literal(message_hierarchy, row->name, &cs);
  if (r != FETCHED) {
    char failed[128];
    if (!message_hierarchy || r == FAILED)
      std::snprintf(failed, sizeof failed, "Message Literal Fetch failed: %s\n", row->name);
    else
      std::snprintf(failed, sizeof failed, "Can't Find Message Literal: %s\n", row->name);
    row->text = strdup(failed);
    return row->text ? row->text : "";
  }
  // Piece by piece, a line break for each separator (also between two
  // separators, where walking by segments would lose the empty line).
  constexpr std::size_t kMax = 999;
  std::string text;
  XmStringContext context;
  if (XmStringInitContext(&context, cs)) {
    unsigned int length;
    XtPointer value;
    for (XmStringComponentType t; (t = XmStringGetNextTriple(context, &length, &value)) != XmSTRING_COMPONENT_END;) {
      if (t == XmSTRING_COMPONENT_TEXT || t == XmSTRING_COMPONENT_LOCALE_TEXT)
        text.append(static_cast<char *>(value), length);
      else if (t == XmSTRING_COMPONENT_SEPARATOR)
        text += '\n';
      XtFree(static_cast<char *>(value));
    }
    XmStringFreeContext(context);
  } else {
    text = cs_text(cs);
  }
  XmStringFree(cs);
  if (text.size() > kMax) text.resize(kMax);
  row->text = strdup(text.c_str());
  return row->text ? row->text : "";
}

// ---- Binary input ------------------------------------------------------------

int open_input_binary(const char *path) {
  if (input_fd != -1) {
    input_warning("Input Already Open");
    return 0;
  }
  int fd = path ? CVopen_regular(path, O_CLOEXEC) : -1;
  if (fd < 0) {
    char text[300];
    std::snprintf(text, sizeof text, "Input File Open Error - '%s'", path ? path : "");
    input_warning(text);
    close_input_binary();
    return 0;
  }
  input_fd = fd;
  input_eof = false;
  return 1;
}

void close_input_binary() {
  if (input_fd != -1) close(input_fd);
  input_fd = -1;
  input_eof = true;
}

// Reads exactly count bytes; anything less closes the input.
static int read_exact(void *buffer, std::size_t count, const char *what) {
  if (input_fd == -1) return 0;
  std::size_t got = 0;
  auto *p = static_cast<unsigned char *>(buffer);
  while (got < count) {
    ssize_t n = read(input_fd, p + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      char text[300];
      std::snprintf(text, sizeof text, "%s Error - %s", what, std::strerror(errno));
      input_warning(text);
      close_input_binary();
      return 0;
    }
    if (n == 0) {
      input_warning("Unexpected EOF");
      close_input_binary();
      return 0;
    }
    got += static_cast<std::size_t>(n);
  }
  return 1;
}

int read_blk_binary(void *buffer, long count) {
  if (!buffer || count < 0) return 0;
  return read_exact(buffer, static_cast<std::size_t>(count), "read_blk_binary");
}

int read_char_binary(unsigned char *byte) {
  if (!byte) return 0;
  return read_exact(byte, 1, "read_char_binary");
}

int read_long_binary(long *value, int count) {
  if (!value || count < 1 || count > static_cast<int>(sizeof(long))) return 0;
  unsigned long v = 0;
  for (int i = 0; i < count; ++i) {
    unsigned char b;
    if (!read_char_binary(&b)) return 0;
    if constexpr (std::endian::native == std::endian::big)
      v = (v << 8) | b;
    else
      v |= static_cast<unsigned long>(b) << (8 * i);
  }
  *value = static_cast<long>(v);
  return 1;
}

int read_string_binary(char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  long length = 0;
  if (!read_long_binary(&length, 2)) return 0;
  long keep = length;
  if (length > size - 1) {
    input_warning("Buffer Too Small For read string");
    keep = size - 1;
  }
  if (keep > 0 && !read_blk_binary(buffer, keep)) return 0;
  // The rest of a long text is read past, so that what follows it in the
  // file is read from its own place.
  for (long rest = length - keep; rest > 0;) {
    unsigned char skip[256];
    long n = rest < static_cast<long>(sizeof skip) ? rest : static_cast<long>(sizeof skip);
    if (!read_blk_binary(skip, n)) return 0;
    rest -= n;
  }
  return 1;
}

bool iseof_binary() { return input_fd == -1 || input_eof; }

int get_ifd() { return input_fd; }

int set_ifd(int fd) {
  int old = input_fd;
  input_fd = fd;
  if (fd != -1) input_eof = false;
  return old;
}
