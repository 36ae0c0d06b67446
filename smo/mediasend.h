// What the audio and movie objects share in talking to the media server: a
// send whose failure is kept in the object's error properties and raised as
// its media-error event. Command texts are built whole with cv_format: a
// command too long for the media client is refused there, never cut short
// and sent.
#pragma once
#include "smo/smoobj.h"

// Where an object's class keeps what a failed command leaves.
struct SmoMediaErrorProps {
  int error_text;     // the failure text
  int status;         // "0" after a failure
  int error_switch;   // the switch of the media-error event
};

// Sends a command line through the media client into `reply` (of `size`
// bytes). 1 on success; on failure the reply text and the status "0" are
// stored and the media-error event raised, and 0 is given.
int SMOmediaSend(SmoObject *obj, const char *command, char *reply, int size, const SmoMediaErrorProps &props);
