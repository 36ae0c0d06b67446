// One page of a multi-page picture file for the viewer: the file is read
// again, its reader writing the asked page to a file of its own, that file
// is read, and every temporary file of the read is removed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/Pv/viewer/pvviewer.h"

namespace {

void freeRecord(PictureInfo *p) {
  free(p->pixels);
  free(p->comment);
  p->pixels = nullptr;
  p->comment = nullptr;
}

}  // namespace

int PVreadPage(const char *path, int page, PictureInfo *pinfo) {
  memset(pinfo, 0, sizeof *pinfo);
  if (!path || strlen(path) >= PV_MAXPATHLEN || page < 0) return 0;
  char copy[PV_MAXPATHLEN] = "";
  const char *from = path;
  int code = ReadFileType(path);
  if (code == PVF_COMPRESS) {
    if (!UncompressFile(path, copy)) return 0;
    from = copy;
    code = ReadFileType(copy);
  }
  PictureInfo first;
  memset(&first, 0, sizeof first);
  int ok;
  {
    PvPageWanted want(page);
    ok = code > 0 && ReadPicFile(from, code, &first, 0);
  }
  char base[sizeof first.pageBase];
  memcpy(base, first.pageBase, sizeof base);
  base[sizeof base - 1] = '\0';
  const int count = base[0] ? first.pageCount : 1;
  if (ok && page > 0) {
    ok = 0;
    if (base[0] && page < count) {
      char name[PV_MAXPATHLEN];
      snprintf(name, sizeof name, "%s%d", base, page + 1);
      PictureInfo pg;
      memset(&pg, 0, sizeof pg);
      const int pcode = ReadFileType(name);
      if (pcode > 0 && ReadPicFile(name, pcode, &pg, 0) && pg.pixels && pg.width > 0 && pg.height > 0) {
        // The page keeps the file's comment and its page count.
        if (!pg.comment) pg.comment = first.comment, first.comment = nullptr;
        memcpy(pg.pageBase, base, sizeof pg.pageBase);
        pg.pageCount = count;
        freeRecord(&first);
        first = pg;
        ok = 1;
      } else {
        freeRecord(&pg);
      }
    }
  }
  if (base[0]) KillPageFiles(base, count);
  if (copy[0]) unlink(copy);
  if (!ok || !first.pixels || first.width <= 0 || first.height <= 0) {
    freeRecord(&first);
    return 0;
  }
  *pinfo = first;
  return 1;
}
