#include "smo/mediasend.h"

#include <cstdarg>
#include <cstdio>

#include "lib/avclient.h"
#include "smo/defclass.h"
#include "smo/propif.h"
#include "smo/smotags.h"

std::string SMOmediaCommand(const char *fmt, ...) {
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

int SMOmediaSend(SmoObject *obj, const char *command, char *reply, int size, const SmoMediaErrorProps &props) {
  if (call_avhost(SMOobjDisplay(obj), command, reply, size)) return 1;
  if (size > 0) reply[size - 1] = '\0';
  SMOsetPropValue(obj, props.error_text, reply);
  SMOsetPropValue(obj, props.status, "0");
  SMOgenObjEvent(obj, EV_MEDIA_ERROR, props.error_switch, 0, 0);
  return 0;
}
