// Repainting part of a rich-text control's view, for the transparency
// refresh that has just given the control a new background.
#include "text/wyseedit.h"

void (*WyseUpdateContentProc)(WyseEdit *ed, int x, int y, int width, int height) = nullptr;

void WysUpdateContent(WyseEdit *ed, int x, int y, int width, int height) {
  if (!ed || width <= 0 || height <= 0 || !WyseUpdateContentProc) return;
  WyseUpdateContentProc(ed, x, y, width, height);
}
