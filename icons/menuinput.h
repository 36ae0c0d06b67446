// The menu input icon (type 0): the user picks one of several areas of the
// current run window by mouse, by a label key, by a digit, letter or
// function key, or by moving a highlight and confirming it.
#pragma once
#include <X11/Intrinsic.h>

#include "core/dispatch.h"
#include "icons/incontent.h"

constexpr int MENU_LABELS = 30;
constexpr int MENU_LABEL_TEXT = 30;   // characters of one label name

// The labels of the running menu; bLabelsDefined (core/runstate.h) says
// whether slot 4 gave any.
extern CvKey ipLabelsArray[MENU_LABELS];
// The time-out timer of the running menu, MENU_NO_TIMER when none.
constexpr XtIntervalId MENU_NO_TIMER = static_cast<XtIntervalId>(-1);
extern XtIntervalId interval;

IcoHandle RUNmenu_input_proc(CvHandle first, IcoPacket *icon);
int inpm_check(XEvent *event);
int RUNGenerateLabelsArray(IcoPacket *icon, CvKey *labels);
// The area a key stands for, -1 for none; -2 after the help flow ran (the
// icon asks again) and -3 when the run must stop.
int RUNTranslateKey(const CvKey *key, int labels_defined, const CvKey *labels, int current, int highlight);
bool PCImatching_label(int c);
int BRVto_upper(int c);
