/*
 * Passes one command to the display's media client; after a failure the properties are stored
 * before the event, so its handlers can read them.
 */
#include "smo/mediasend.h"

#include "lib/avclient.h"
#include "smo/defclass.h"
#include "smo/propif.h"
#include "smo/smotags.h"

int SMOmediaSend(SmoObject *obj, const char *command, char *reply, int size, const SmoMediaErrorProps &props) {
  if (call_avhost(SMOobjDisplay(obj), command, reply, size)) return 1;
  if (size > 0) reply[size - 1] = '\0';
  SMOsetPropValue(obj, props.error_text, reply);
  SMOsetPropValue(obj, props.status, "0");
  SMOgenObjEvent(obj, EV_MEDIA_ERROR, props.error_switch, 0, 0);
  return 0;
}
