// Bridge to the picture readers.
#include "lib/pvbridge.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "lib/Pv/pv.h"
#include "lib/colorcell.h"
#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/msgfile.h"

namespace {

// The picture component keeps one picture state, and these records are
// overwritten by the next call: one read at a time.
PixRec pix_record;
// open_image copies this record into its handle and then clears the image here, so one image never
// has two owners.
ImgRec img_record;

// Files of these kinds would need image services this system lacks.
bool needs_image_services(const char *name) {
  // find_ext gives the extension with its dot, so the comparison starts one character later; the
  // case is ignored, and a name without an extension is not of these kinds.
  const char *ext = find_ext(name);
  return ext && (strcasecmp(ext + 1, "img") == 0 || strcasecmp(ext + 1, "ddif") == 0);
}

// The server refuses pixmaps beyond 16-bit sizes.
bool pixmap_size_ok(int w, int h) { return w > 0 && h > 0 && w <= 32767 && h <= 32767; }

// One GC per display, made on first use and kept in the display record. The function and both
// colours are set again on each call, so that whatever an earlier user of the shared GC left in
// them does not affect the next picture.
GC display_image_gc(CliNodeInfo *info) {
  if (!info->image_gc) info->image_gc = XCreateGC(info->display, info->root, 0, nullptr);
  XGCValues v;
  v.function = GXcopy;
  v.foreground = info->black_pixel;
  v.background = info->white_pixel;
  XChangeGC(info->display, info->image_gc, GCFunction | GCForeground | GCBackground, &v);
  return info->image_gc;
}

void free_image(XImage *image) {
  if (image) XDestroyImage(image);   // frees the pixel data with it
}

}  // namespace

// Reads the file once into an X image and, when a pixmap is asked for, copies the image into it;
// the image then goes to the caller or is freed. A null or empty name returns before any output is
// touched. Later failures leave the image null and the pixmap 0, while width and height are
// written only on success.
int CVPvOpen(Display *display, GC gc, const char *name, XImage **image, Pixmap *pixmap, int *width, int *height,
             int keep_colors) {
  if (!name || !*name) return 0;
  std::string file;
  try {
    file = name;
  } catch (const std::bad_alloc &) {
    std::printf("\nCVPvOpen: Out of memory.\n");
    return 0;
  }
  if (image) *image = nullptr;
  if (pixmap) *pixmap = 0;

  if (needs_image_services(file.c_str())) {
    // Called only for its report: a file that does not exist gets the error message, one that does
    // gets the notice about image services. close_image accepts the null that comes back.
    close_image(open_image(display, file.c_str()));
    return 0;
  }

  CliNodeInfo *info = display ? CLIGetNodeInfo(display) : nullptr;
  if (!info) return 0;
  CliPixelList &cells = info->sets[PV_BRIDGE_COLOR_SET];
  CLIBloadup_ctable(display, &cells.count);
  char prog[] = "pv";
  // The reader is called like a main program: a program name, the file and a closing null, with a
  // count of 2 that leaves the null out. Its arguments are writable text, which is why the const
  // name was copied into a string first.
  char *argv[] = {prog, file.data(), nullptr};
  int flag = 0;
  XImage *picture = PVopen(display, info->root, info, 2, argv, &flag);
  if (!picture) {
    // A read that failed may already have taken cells; those in the list are given back before the
    // return.
    CLIBdeallocateColors(display, &cells);
    return 0;
  }
  // Kept cells are only forgotten by the list: they stay with the colour-cell
  // manager until the display's cells are released.
  if (keep_colors)
    cells.count = 0;
  else
    CLIBdeallocateColors(display, &cells);

  int w = picture->width, h = picture->height;
  // A size the server would refuse skips the pixmap but not the call: a picture 40000 wide and 100
  // high still returns 1, with pixmap 0 and the sizes 40000 and 100. Callers that need the pixmap
  // must test it as well as the result.
  if (pixmap && pixmap_size_ok(w, h)) {
    Pixmap pm = XCreatePixmap(display, info->root, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              static_cast<unsigned>(picture->depth));
    if (pm) {
      // X requires the GC to match the pixmap's depth. The fallback GC is made on the root window,
      // so it fits pictures of the root's depth.
      XPutImage(display, pm, gc ? gc : display_image_gc(info), picture, 0, 0, 0, 0, static_cast<unsigned>(w),
                static_cast<unsigned>(h));
      *pixmap = pm;
    }
  }
  if (width) *width = w;
  if (height) *height = h;
  if (image)
    *image = picture;
  else
    free_image(picture);
  return 1;
}

// Passes no place for the image, so CVPvOpen frees it once the pixmap is drawn and only the pixmap
// is left to release.
PixRec *CVPvFileToPixmap(Display *display, GC gc, const char *name, int keep_colors) {
  Pixmap pm = 0;
  int w = 0, h = 0;
  if (!CVPvOpen(display, gc, name, nullptr, &pm, &w, &h, keep_colors)) return nullptr;
  pix_record = {pm, w, h};
  return &pix_record;
}

// Without a pixmap nothing is drawn, so the GC has no effect on this path.
ImgRec *CVPvFileToImage(Display *display, GC gc, const char *name, int keep_colors) {
  XImage *image = nullptr;
  int w = 0, h = 0;
  if (!CVPvOpen(display, gc, name, &image, nullptr, &w, &h, keep_colors)) return nullptr;
  img_record = {image, w, h};
  return &img_record;
}

// Clearing the pixmap makes a second call on the same record harmless. The display must be the one
// the pixmap was made on.
void CVFreePixRec(Display *display, PixRec *record) {
  if (!record || !record->pixmap) return;
  XFreePixmap(display, record->pixmap);
  record->pixmap = 0;
}

void CVFreeImgRec(ImgRec *record) {
  if (!record) return;
  free_image(record->image);
  record->image = nullptr;
}

static void (*version_stripper)(char *) = nullptr;

void CVPvSetVersionStripper(void (*strip)(char *)) { version_stripper = strip; }

// Checks that the file exists, picks the kind from the extension and reads the picture through
// CVPvFileToImage. The result is null on failure, else a handle to be released with close_image.
ImageHandle *open_image(Display *display, const char *path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) {
    cv_error(60058, path ? path : "");
    return nullptr;
  }
  char ext[PV_MAXPATHLEN] = "";
  if (const char *e = find_ext(path)) std::snprintf(ext, sizeof ext, "%s", e);
  // Runs before the upper-casing, so the remover sees the extension in its original case. It edits
  // a local copy and leaves the path alone.
  if (version_stripper) version_stripper(ext);
  strupr(ext);

  // Zeroed memory matters: close_image may be called on a handle whose record was never filled,
  // and then finds a null image there.
  auto *handle = static_cast<ImageHandle *>(std::calloc(1, sizeof(ImageHandle)));
  if (!handle) {
    cv_error(60060, "load_image", 159);
    return nullptr;
  }
  handle->display = display;
  if (std::strcmp(ext, ".DDIF") == 0 || std::strcmp(ext, ".IMG") == 0) {
    handle->kind = IMG_KIND_DDIF;
    std::printf("NO IMAGE SERVICES");
    close_image(handle);
    return nullptr;
  }
  handle->kind = IMG_KIND_BRIDGE;
  CliNodeInfo *info = display ? CLIGetNodeInfo(display) : nullptr;
  ImgRec *record = info ? CVPvFileToImage(display, display_image_gc(info), path, 0) : nullptr;
  if (!record) {
    close_image(handle);
    return nullptr;
  }
  // The handle owns the image from now on; the shared record lets go of it,
  // so a later free through the record cannot reach it twice.
  handle->record = *record;
  record->image = nullptr;
  handle->image = handle->record.image;
  int w = handle->record.width, h = handle->record.height;
  // Only the handle's own size is cut: a picture 1600 wide on a display 1280 wide gives a width of
  // 1280, while the record and the image keep 1600.
  if (w > info->width) w = info->width;
  if (h > info->height) h = info->height;
  handle->width = static_cast<std::uint16_t>(w);
  handle->height = static_cast<std::uint16_t>(h);
  return handle;
}

// Returns 1 whether or not anything was drawn, so the result does not tell a caller that the
// handle was unusable.
int load_image(ImageHandle *handle, const XRectangle *rect, Drawable drawable) {
  if (!handle || !handle->image || !rect) return 1;
  CliNodeInfo *info = CLIGetNodeInfo(handle->display);
  if (!info) return 1;
  XPutImage(handle->display, drawable, display_image_gc(info), handle->image, 0, 0, rect->x, rect->y, rect->width,
            rect->height);
  return 1;
}

void close_image(ImageHandle *handle) {
  if (!handle) return;
  // The handle's image pointer is the same image as the record's, so freeing through the record is
  // enough; freeing both would release it twice.
  if (handle->kind == IMG_KIND_BRIDGE) CVFreeImgRec(&handle->record);
  std::free(handle);
}

// ---- the older entry points

PixRec *GIFto_bitmap(Display *display, GC gc, const char *name) { return CVPvFileToPixmap(display, gc, name, 0); }
PixRec *TIFto_bitmap(Display *display, GC gc, const char *name) { return CVPvFileToPixmap(display, gc, name, 0); }
// The argument order differs from the GIF and TIFF calls: the GC comes last, after a number that
// is ignored.
PixRec *PCXFileToPixmap(Display *display, const char *name, int, GC gc) {
  return CVPvFileToPixmap(display, gc, name, 0);
}
PixRec *SUNFileToPixmap(Display *display, const char *name, int, GC gc) {
  return CVPvFileToPixmap(display, gc, name, 0);
}
ImgRec *GIFto_image(Display *display, GC gc, const char *name) { return CVPvFileToImage(display, gc, name, 0); }
ImgRec *PCXFileToImage(Display *display, const char *name, int, GC gc) {
  return CVPvFileToImage(display, gc, name, 0);
}
ImgRec *SUNFileToImage(Display *display, const char *name, int, GC gc) {
  return CVPvFileToImage(display, gc, name, 0);
}

// Asks for the image and the pixmap together, so on success the caller has both to release. The
// colour cells are not kept.
static int build_picture(GprPicture *p) {
  if (!p) return 0;
  return CVPvOpen(p->display, p->gc, p->name, &p->image, &p->pixmap, &p->width, &p->height, 0);
}
int build_GIF(GprPicture *picture) { return build_picture(picture); }
int GPRbuild_TIFF(GprPicture *picture) { return build_picture(picture); }
int build_XBM(GprPicture *picture) { return build_picture(picture); }

// Takes the address of the caller's pointer so that it can be nulled, which makes a repeated call
// do nothing.
void GIFKillImage(XImage **image) {
  if (!image) return;
  free_image(*image);
  *image = nullptr;
}
void PCXFree(ImgRec *record) { CVFreeImgRec(record); }
void GIFKillPixmap(Display *display, Pixmap *pixmap) {
  if (!pixmap || !*pixmap) return;
  XFreePixmap(display, *pixmap);
  *pixmap = 0;
}

int GIFget_page(Display *, const char *, int) { return 0; }
int GIFdisplay_file(Display *, Drawable, GC, const char *) { return 0; }
int GIFget_pages_in_file(const char *) { return 0; }
int TIFdisplay_file(Display *, Drawable, GC, const char *) { return 0; }
ImgRec *XBMto_image(Display *, GC, const char *) { return nullptr; }
// Leaves the caller's pointer as it is, unlike GIFKillImage, which frees the image and clears it.
void XBMKillImage(XImage **) {}
void XBMKillPixmap(Display *, Pixmap *) {}
PixRec *XBMto_bitmap(Display *, GC, const char *) { return nullptr; }
int XBMdisplay_file(Display *, Drawable, GC, const char *) { return 0; }
int PCXFileDisplay(Display *, Drawable, GC, const char *) { return 0; }
int SUNFileDisplay(Display *, Drawable, GC, const char *) { return 0; }
// The picture component reads every format through CVPvOpen and needs no
// set-up of its own.
void PCXInit(Display *, Colormap) {}
void PCXshare_colors(int) {}
void init_grf_color_lookup(Display *) {}
// Gives pixel 0 for every colour, without consulting the display.
unsigned long get_best_grf_color(Display *, int, int, int) { return 0; }
void quit_grf_color_lookup() {}

int IdsCreatePresentSurface() {
  std::printf("no IdsCreatePresentSurface");
  return 0;
}
int IdsCreateRendering() {
  std::printf("no IdsCreateRender");
  return 0;
}
void IdsDeleteRendering() { std::printf("no IdsDeleteRendering"); }
void IdsDeletePresentSurface() { std::printf("no IdsDeletePresentSurface"); }
void ImgDeleteFrame() { std::printf("no ImgDeleteFrame"); }
void ImgCloseDDIFFile() { std::printf("no ImgCloseDDIFFile"); }
int ImgOpenDDIFFile() {
  std::printf("no ImgOpenDDIFFile");
  return -1;
}
int ImgImportDDIFFrame() {
  std::printf("no ImgImportDDIFFrame");
  return 0;
}
