// Audio objects: sampled sound and MIDI (class 21) and CD audio (class 22),
// played through the media server. They have no presence at run time: each
// is a push button unmapped as soon as it exists, driven by changes of its
// command property.
#pragma once
#include <X11/Intrinsic.h>

#include <string>

#include "smo/smoobj.h"

void SMOAudioRegister(SmoClass *cls);
Window SMOAudioCreate(Widget parent, SmoObject *obj);
int SMOAudioOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
char *SMOAudioGetValue(SmoObject *obj, int index, int flag);
int SMOAudioGetState(SmoObject *obj, int code);
int SMOAudioOBJMenu(SmoObject *obj, int code, void *data);
void PlayCallback(Widget w, XtPointer obj, XtPointer call_data);
void PlayCompleteCB(SmoObject *obj);
void SMOAudioCommand(SmoObject *obj, int command);
int SMOAudioSend(SmoObject *obj, const char *command);
void SMOAudioParseCdStatus(SmoObject *obj);

// The fields of a CD status text stored in the object, as a reply in the
// reply buffer would be.
void SMOAudioParseCdStatusText(SmoObject *obj, const char *reply);
// The picture the editor shows on the object's button.
std::string SMOAudioPicture(const SmoObject *obj, int depth);
// Forgets the state every audio object shares (tests start afresh).
void SMOAudioReset();
