// Rich-text files: a "*.ftt" container whose type-7 segment holds a save
// block, a bare save block, or plain text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/cvfile.h"
#include "lib/pathfile.h"
#include "lib/savefile.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smofile.h"
#include "smo/smoobj.h"
#include "text/richtext.h"

namespace {

constexpr std::uint16_t RICH_SEGMENT = 7;
constexpr int SEGMENT_HEADER = 8;
// The largest save block: header, four sections of at most 65,535 bytes
// and the closing 0. A file beyond it holds more than any block reads.
constexpr std::size_t BLOCK_MAX = 44 + 4 * 65535 + 1;

// The property that holds the segment name depends on the class id. -1, also given when the class
// has too few properties, makes the caller take the first rich segment whatever its name.
int segment_name_prop(const WyseEdit *ed) {
  if (!ed->owner || !ed->owner->cls) return -1;
  int prop = ed->owner->cls->id == 14 ? 44 : ed->owner->cls->id == 16 ? 1 : -1;
  return prop < ed->owner->cls->prop_count ? prop : -1;
}

// The common last step of each successful load that brought in content.
void loaded(WyseEdit *ed) {
  WyseDoVarSubstitution(ed);
  ed->flags |= WYSE_F_STALE;
}

// Returns -1 for a refused path or a declined overwrite. The question comes only when the file is
// opened for writing and already exists; reading never asks.
int open_file(const char *path, int flags) {
  if (!SMOFileOk(path)) return -1;
  if ((flags & O_ACCMODE) != O_RDONLY && access(path, F_OK) == 0) {
    std::string question = std::string("\nFile: ") + path + "\nAlready Exists.\n\nOk to overwrite ?";
    if (!SMOyes(question.c_str(), 0)) return -1;
  }
  return _MOPEN(path, flags, 0644, nullptr);
}

// Reads up to `cap` bytes of an open file; false (with the message shown)
// when its size is unknown or memory runs out.
bool read_all(int fd, std::size_t cap, std::string *out) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    wyse_host.message(WYSE_MSG_NO_FILE_SIZE);
    return false;
  }
  // A larger file is cut to `cap` without an error, so a caller that must notice passes its limit
  // plus one.
  std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(st.st_size), cap);
  try {
    out->resize(size);
  } catch (const std::bad_alloc &) {
    wyse_host.message(WYSE_MSG_MALLOC_FAILED);
    return false;
  }
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = _MREAD(fd, out->data() + got, size - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Drops the zero-filled tail when the file gave fewer bytes than its size promised.
  out->resize(got);
  return true;
}

// Takes a file that did not open as a container: a save block is unpacked, anything else is read
// as plain text.
int paste_bare(WyseEdit *ed, const char *path, int flags) {
  const char *expanded = CVfix_env(path);
  int fd = open_file(expanded, O_RDONLY);
  if (fd < 0) return 0;
  std::string bytes;
  bool ok = read_all(fd, BLOCK_MAX, &bytes);
  // Closed before the contents are judged, because the plain-text path opens the file a second
  // time.
  close(fd);
  if (!ok) return 0;
  // The unexpanded path is passed on, since WysePasteFromTxtFile expands it itself. Once the bytes
  // count as a save block, a failed unpacking returns 0 and is not retried as text.
  if (bytes.size() < 2 || !IsSaveBlk(bytes.data(), nullptr, nullptr)) return WysePasteFromTxtFile(ed, path, flags);
  int result = WyseUnBundleSaveBlk(ed, bytes.data(), bytes.size(), flags);
  if (result) loaded(ed);
  return result;
}

}  // namespace

int WyseOpenFile(const char *path, int flags) { return open_file(path, flags); }
void WyseCloseFile(int fd) { close(fd); }

int WysePasteFromAnyFile(WyseEdit *ed, const char *path, int flags) {
  if (!path) return 0;
  // The extension with "*" before it names the kind; the comparison is
  // case-sensitive, so ".FTT" is plain text.
  const char *dot = std::strrchr(path, '.');
  const char *slash = std::strrchr(path, '/');
  // A dot before the last slash belongs to a directory: "dir.x/notes" has no extension.
  bool rich = dot && (!slash || dot > slash) && std::strcmp(dot, ".ftt") == 0;
  return rich ? WysePasteFromRtfFile(ed, path, flags) : WysePasteFromTxtFile(ed, path, flags);
}

// Looks for the segment named by the owner's property, then for the first of the rich type. The
// result is non-zero when a block was unpacked or the stored size is 0.
int WysePasteFromRtfFile(WyseEdit *ed, const char *path, int flags) {
  CvFile *file = nullptr;
  if (!cvNewFileObject(&file)) return 0;
  if (!cvFileOpen(file, path, CV_MODE_READ, nullptr, nullptr)) {
    cvDeleteFileObject(file);
    return paste_bare(ed, path, flags);
  }
  CvSegment *segment = nullptr;
  int result = 0;
  if (cvNewSegmentObject(&segment, file)) {
    cvFileSetError(file, 0);
    int prop = segment_name_prop(ed);
    const char *name = prop >= 0 ? SMOvalText(ed->owner, prop) : nullptr;
    bool found = name && *name && cvSegmentFirst(segment, RICH_SEGMENT, name);
    if (!found) {
      // Cleared again so that the second search does not start with the error state the first one
      // left.
      cvFileSetError(file, 0);
      found = cvSegmentFirst(segment, RICH_SEGMENT, nullptr);
    }
    std::uint32_t data_length = 0;
    // The lengths are unsigned; without this test a segment shorter than its own header and name
    // would wrap to a huge data length.
    if (found && segment->length >= static_cast<std::uint32_t>(CV_SEGMENT_HEADER_SIZE + segment->name_length))
      data_length = segment->length - CV_SEGMENT_HEADER_SIZE - segment->name_length;
    unsigned char header[SEGMENT_HEADER];
    std::uint32_t got = 0;
    // No seek comes between, so this reads from where the segment search left the file, and the
    // block is read straight after it.
    if (found && data_length >= SEGMENT_HEADER && cvFileRead(file, SEGMENT_HEADER, header, &got) &&
        got == SEGMENT_HEADER) {
      // The size is little-endian in bytes 4 to 7 whatever the machine: 10 27 00 00 in hex is
      // 10,000. The top byte is cast first because shifting it as an int could reach the sign bit.
      std::uint32_t size = header[4] | header[5] << 8 | header[6] << 16 | static_cast<std::uint32_t>(header[7]) << 24;
      // The block lies within its segment: a size beyond it is no block.
      if (size == 0) {
        // An empty block counts as success and leaves the control as it was.
        result = 1;
      } else if (size <= data_length - SEGMENT_HEADER && size <= BLOCK_MAX) {
        std::string block(size, '\0');
        if (cvFileRead(file, size, block.data(), &got) && got == size) {
          result = WyseUnBundleSaveBlk(ed, block.data(), size, flags);
          if (result) loaded(ed);
        }
      }
    }
    // The segment was made on the file object, so it goes before the file is closed and deleted.
    cvDeleteSegmentObject(segment);
  }
  cvFileClose(file);
  cvDeleteFileObject(file);
  return result;
}

int WysePasteFromTxtFile(WyseEdit *ed, const char *path, int flags) {
  const char *expanded = CVfix_env(path);
  int fd = open_file(expanded, O_RDONLY);
  if (fd < 0) return 0;
  // Done only after the file has opened, so a path that cannot be opened leaves the selected text
  // in place.
  if (ed->highlight) WyseDelete(ed);
  std::string bytes;
  // A text longer than the control holds is refused whole; reading one
  // byte past the limit is enough to know.
  bool ok = read_all(fd, WYSE_MAX_TEXT + 1, &bytes);
  close(fd);
  if (!ok) return 0;
  int result = WyseUnBundleTxtBlk(ed, bytes.c_str(), bytes.size(), flags);
  if (result) loaded(ed);
  return result;
}

int WyseCopyToRtfFile(WyseEdit *ed, const char *path) {
  if (!ed || !path || !SMOFileOk(path)) return 0;
  // Written beside the target and renamed over it: the target is the old
  // file or the whole new one.
  CvSaveFile out(path, "Wyse");
  if (out.failed()) {
    wyse_host.message(WYSE_MSG_BAD_FILE_SPEC);
    return 0;
  }
  unsigned char *block = nullptr;
  unsigned size = 0;
  // From here on the block belongs to this function and is freed on the one path that leads out
  // below.
  if (!WyseBundleSaveBlk(ed, WYSE_PACK_SELECTION, &block, &size)) return 0;
  CvFile *file = nullptr;
  bool ok = cvNewFileObject(&file) && cvFileOpen(file, out.temp().c_str(), CV_MODE_WRITE, nullptr, nullptr);
  if (ok) {
    CvSegment *segment = nullptr;
    ok = cvNewSegmentObject(&segment, file) && cvSegmentOpen(segment, RICH_SEGMENT, "untitled");
    if (ok) {
      // Bytes 4 to 7 must stay as WysePasteFromRtfFile reads them, low byte first; it does not
      // look at the first four.
      unsigned char header[SEGMENT_HEADER] = {1, 0, 1, 0, static_cast<unsigned char>(size & 0xFF),
                                              static_cast<unsigned char>(size >> 8 & 0xFF),
                                              static_cast<unsigned char>(size >> 16 & 0xFF),
                                              static_cast<unsigned char>(size >> 24 & 0xFF)};
      std::uint32_t put = 0;
      // A short write counts as a failure, even when the call itself succeeds.
      ok = cvFileWrite(file, SEGMENT_HEADER, header, &put) && put == SEGMENT_HEADER;
      ok = ok && cvFileWrite(file, size, block, &put) && put == size;
      // The close stands first so that it also runs after a failed write; with `ok` in front it
      // would be skipped.
      ok = cvSegmentClose(segment) && ok;
    }
    if (segment) cvDeleteSegmentObject(segment);
    // Closing completes the header and catalog and syncs the file.
    ok = cvFileClose(file) && ok;
  }
  if (file) cvDeleteFileObject(file);
  std::free(block);
  // The commit comes last, after the container is closed, and any earlier failure keeps it from
  // running.
  return ok && out.commit() ? 1 : 0;
}

int WyseCopyToTxtFile(WyseEdit *ed, const char *name) {
  if (!ed || !name) return 0;
  const char *expanded = CVfix_env(name);
  std::string path = expanded ? expanded : name;
  if (!SMOFileOk(path.c_str())) return 0;
  // The output does not go through open_file, so the overwrite question is asked here.
  if (access(path.c_str(), F_OK) == 0) {
    std::string question = "\nFile: " + path + "\nAlready Exists.\n\nOk to overwrite ?";
    if (!SMOyes(question.c_str(), 0)) return 0;
  }
  unsigned from = 0, to = ed->text.used;
  // Without a selection the whole text is written. Both ends are held to the text length, so a
  // selection wholly beyond it gives an empty file.
  if (ed->sel_start != WYSE_NONE && ed->sel_start < ed->sel_end) {
    from = std::min<unsigned>(ed->sel_start, ed->text.used);
    to = std::min<unsigned>(ed->sel_end, ed->text.used);
  }
  std::string text;
  try {
    text.assign(WyseText(ed) + from, to - from);
  } catch (const std::bad_alloc &) {
    wyse_host.message(WYSE_MSG_MALLOC_FAILED);
    return 0;
  }
  // Done on the copy, so the control keeps its '\r' breaks. It is one character for one: "ab\rcd"
  // still gives five bytes.
  std::replace(text.begin(), text.end(), '\r', '\n');
  CvSaveFile out(path, "Wyse");
  if (out.failed()) {
    wyse_host.message(WYSE_MSG_BAD_FILE_SPEC);
    return 0;
  }
  out.write(text.data(), text.size());
  return out.commit() ? 1 : 0;
}
