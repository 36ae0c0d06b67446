// What the audio and movie objects share in talking to the media server: a
// command text built whole, and a send whose failure is kept in the
// object's error properties and raised as its media-error event.
#pragma once
#include <string>

#include "smo/smoobj.h"

// The text of a printf format, however long: a command too long for the
// media client is refused there, never cut short and sent.
std::string SMOmediaCommand(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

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
