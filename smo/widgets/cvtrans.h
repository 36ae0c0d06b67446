// CvTransparent: the run-time widget of a Transparent object, a rectangle
// that takes pointer events and draws nothing. Its window is InputOnly, so
// whatever lies under it stays visible without a captured background.
#pragma once
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

// The instance record is Core's own: the widget has no fields of its own.
struct CvTransClassRec {
  CoreClassPart core_class;
};

extern CvTransClassRec cvTransClassRec;
extern WidgetClass cvTransWidgetClass;

// The window-attribute bits an InputOnly window accepts: window gravity,
// override redirect, event mask, do-not-propagate mask and cursor. Any
// other bit makes XCreateWindow fail with BadMatch.
constexpr unsigned long CVTRANS_INPUT_ONLY_MASK = 0x5A20;
