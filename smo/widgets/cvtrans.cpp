// The CvTransparent widget class: a direct subclass of Core whose realize
// makes an InputOnly window, so the X server delivers button, motion,
// enter and leave events to it while what lies under it shows through.
#include "smo/widgets/cvtrans.h"

static_assert(CVTRANS_INPUT_ONLY_MASK ==
                  (CWWinGravity | CWOverrideRedirect | CWEventMask | CWDontPropagate | CWCursor),
              "the InputOnly attribute mask");

namespace {

void trans_realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes) {
  // Core asks for a background, a border and perhaps bit gravity or
  // backing store; an InputOnly window refuses them all.
  const unsigned long filtered = *mask & CVTRANS_INPUT_ONLY_MASK;
  Widget parent = XtParent(w);
  Window parent_window = XtWindowOfObject(parent);
  if (!XtIsWidget(parent) || !parent_window) parent_window = XtParent(parent) ? XtWindow(XtParent(parent)) : 0;
  // Depth 0 and CopyFromParent: an InputOnly window has no depth and no
  // visual of its own, and the parent's depth given literally is BadMatch.
  w->core.window = XCreateWindow(XtDisplay(w), parent_window, w->core.x, w->core.y, w->core.width,
                                 w->core.height, 0, 0, InputOnly, CopyFromParent, filtered, attributes);
}

// The window keeps the size Xt gives it; there is nothing to lay out.
void trans_resize(Widget) {}

}  // namespace

CvTransClassRec cvTransClassRec = {
    {
        /* superclass            */ reinterpret_cast<WidgetClass>(&widgetClassRec),
        /* class_name            */ const_cast<String>("CvTransparent"),
        /* widget_size           */ sizeof(WidgetRec),
        /* class_initialize      */ nullptr,
        /* class_part_initialize */ nullptr,
        /* class_inited          */ False,
        /* initialize            */ nullptr,
        /* initialize_hook       */ nullptr,
        /* realize               */ trans_realize,
        /* actions               */ nullptr,
        /* num_actions           */ 0,
        /* resources             */ nullptr,
        /* num_resources         */ 0,
        /* xrm_class             */ NULLQUARK,
        /* compress_motion       */ True,
        /* compress_exposure     */ static_cast<XtEnum>(XtExposeCompressSeries | XtExposeGraphicsExpose | XtExposeNoExpose),
        /* compress_enterleave   */ True,
        /* visible_interest      */ False,
        /* destroy               */ nullptr,
        /* resize                */ trans_resize,
        /* expose                */ XtInheritExpose,
        /* set_values            */ nullptr,
        /* set_values_hook       */ nullptr,
        /* set_values_almost     */ XtInheritSetValuesAlmost,
        /* get_values_hook       */ nullptr,
        /* accept_focus          */ XtInheritAcceptFocus,
        // The version the toolkit checks classes against.
        /* version               */ XtVersion,
        /* callback_private      */ nullptr,
        /* tm_table              */ XtInheritTranslations,
        /* query_geometry        */ XtInheritQueryGeometry,
        /* display_accelerator   */ XtInheritDisplayAccelerator,
        /* extension             */ nullptr,
    },
};

WidgetClass cvTransWidgetClass = reinterpret_cast<WidgetClass>(&cvTransClassRec);
