// Graphic objects: the live Graphic class (a drawing area showing a picture
// as its background) and the static graphic class (drawn once into the run
// window's backing pixmap, then dropped from the page).
#pragma once
#include <X11/Intrinsic.h>

#include "lib/pvbridge.h"
#include "smo/imgblock.h"
#include "smo/smoobj.h"

// One row of the graphic table. The image number, GL window and destroying
// flag serve the image-service display, which the run time does not use.
struct SmoGraphicSlot {
  SmoObject *obj;
  Window window;
  Widget widget;
  int image;
  Window gl_window;
  int destroying;
};

// The table grows as objects are made, so creation never lacks a row.
int gGetNew();
int gGetId(const SmoObject *obj);
void gDelete(int row);
int gCount();
SmoGraphicSlot *gRow(int row);

void SMOGraphicRegister(SmoClass *cls);
int SMOGraphicOBJMenu(SmoObject *obj, int choice, void *data);
int SMOGraphicOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
Window SMOGraphicCreate(Widget parent, SmoObject *obj);
int gShowPicture(Window window, SmoObject *obj, const char *file, int capture, int creating);
PixRec *gStoredToPixmap(SmoObject *obj, SmoImageRec *rec);
void GPRSetTransparent(SmoObject *obj, int width, int height, int creating);
int getDtype(const SmoObject *obj);
void gExposeCallback(Widget w, XtPointer client, XtPointer call);
