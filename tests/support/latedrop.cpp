// latedrop: another Motif client on the test's display that is late with
// drops, as a busy program is. Its window (200 x 100 pixels) takes drops on
// its right half, but asks the dragging program for the dropped value only
// DELAY milliseconds after the drop: the dragging program must keep its
// widgets until the transfer is over. It prints "ready" once its window
// shows, "dropped TEXT" once the value came (an empty TEXT when the
// transfer failed), and runs until killed.
//
//   latedrop DELAY_MS X Y     the window's top left corner on the screen
#include <X11/Xatom.h>
#include <Xm/DragDrop.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

XtAppContext app;
unsigned long delay_ms = 1000;
Widget drag_context = nullptr;

void got_value(Widget, XtPointer, Atom *, Atom *type, XtPointer value, unsigned long *length, int *) {
  std::string text;
  if (value && *type == XA_STRING) text.assign(static_cast<const char *>(value), *length);
  std::printf("dropped %s\n", text.c_str());
  std::fflush(stdout);
  XtFree(static_cast<char *>(value));
}

void start_transfer(XtPointer, XtIntervalId *) {
  XmDropTransferEntryRec entry = {nullptr, XA_STRING};
  Arg args[3];
  XtSetArg(args[0], XmNdropTransfers, &entry);
  XtSetArg(args[1], XmNnumDropTransfers, 1);
  XtSetArg(args[2], XmNtransferProc, got_value);
  XmDropTransferStart(drag_context, args, 3);
}

void dropped(Widget, XtPointer, XtPointer call) {
  auto *cb = static_cast<XmDropProcCallback>(call);
  if (cb->dropAction != XmDROP) {
    Arg args[1];
    XtSetArg(args[0], XmNtransferStatus, XmTRANSFER_FAILURE);
    XmDropTransferStart(cb->dragContext, args, 1);
    return;
  }
  cb->operation = XmDROP_COPY;
  cb->dropSiteStatus = XmVALID_DROP_SITE;
  drag_context = cb->dragContext;
  XtAppAddTimeOut(app, delay_ms, start_transfer, nullptr);
}

void shown(Widget, XtPointer, XEvent *ev, Boolean *) {
  if (ev->type != MapNotify) return;
  std::printf("ready\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: latedrop DELAY_MS X Y\n");
    return 2;
  }
  delay_ms = std::strtoul(argv[1], nullptr, 10);
  int one = 1;
  char *name = argv[0];
  Widget top = XtOpenApplication(&app, "Latedrop", nullptr, 0, &one, &name, nullptr, sessionShellWidgetClass, nullptr, 0);
  XtVaSetValues(top, XmNx, std::atoi(argv[2]), XmNy, std::atoi(argv[3]), XmNtitle, "latedrop", nullptr);
  Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, top, XmNwidth, 200, XmNheight, 100, nullptr);
  Widget area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                        XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                        XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 50, nullptr);
  Atom targets[] = {XA_STRING};
  Arg args[4];
  XtSetArg(args[0], XmNimportTargets, targets);
  XtSetArg(args[1], XmNnumImportTargets, 1);
  XtSetArg(args[2], XmNdropSiteOperations, XmDROP_COPY);
  XtSetArg(args[3], XmNdropProc, dropped);
  XmDropSiteRegister(area, args, 4);
  XtAddEventHandler(top, StructureNotifyMask, False, shown, nullptr);
  XtRealizeWidget(top);
  XtAppMainLoop(app);
}
