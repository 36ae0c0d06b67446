#include "core/tooltalkicon.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/param.h"
#include "core/report.h"
#include "core/var.h"
#include "core/walk.h"
#include "lib/tooltalk.h"

namespace {

constexpr int VERB_REQUEST = 368;
constexpr int VERB_REGISTER = 369;
constexpr int VERB_UNREGISTER = 370;
constexpr int VERB_YES = 264;

// A name as the store can hold it. The stores happen while a peer's message
// is handled, where the store's report of a name too long would wait for
// OK with every other message unanswered: a longer name (the flag of an
// operation of more than 18 characters, say) is cut to what a name holds,
// as a value is cut to what a value holds.
std::string storable(const char *name) {
  std::string n = name;
  const std::size_t open = n.find('[');
  std::string base = n.substr(0, open), rest = open == std::string::npos ? "" : n.substr(open);
  if (base.size() > static_cast<std::size_t>(VAR_NAME_MAX)) base.resize(VAR_NAME_MAX);
  if (!rest.empty()) {
    // The word after "[" names an element or an index variable: as long.
    const std::size_t end = rest.find_first_of("[]", 1);
    const std::size_t word = (end == std::string::npos ? rest.size() : end) - 1;
    if (word > static_cast<std::size_t>(VAR_NAME_MAX)) rest.erase(1 + VAR_NAME_MAX, word - VAR_NAME_MAX);
  }
  return base + rest;
}

VarHandle named(const std::string &name) {
  if (name.empty() || name[0] != '@') return VAR_NONE;
  // VARins_var normalises the name in place and may add one character.
  std::string buffer(name);
  buffer.append(2, '\0');
  return VARins_var(&VAR_TABLE, buffer.data());
}

}  // namespace

const char *RUNtt_get_var(const char *name) {
  if (!name) return nullptr;
  const std::string n = storable(name);
  VarHandle h = named(n);
  if (h == VAR_NONE) return nullptr;
  if (!VARis_sys_var(n.c_str())) {
    const VarNode *n = VARget_vlink(h);
    if (!n || !n->value) return nullptr;
  }
  return VARget_vvalue(h);
}

const char *RUNtt_set_var(const char *name, const char *value, int length) {
  if (!name) return nullptr;
  VarHandle h = named(storable(name));
  if (h == VAR_NONE) return nullptr;
  // A peer chooses the length: what does not fit a variable is cut to what
  // one holds, since the store's refusal would be a report waiting for OK
  // in the middle of the message handling.
  std::size_t n = value && length > 0 ? static_cast<std::size_t>(length) : 0;
  if (n > VAR_VALUE_MAX) n = VAR_VALUE_MAX;
  std::string text(value ? value : "", n);
  VARput_vvalue(h, text.c_str());
  const char *v = RUNtt_get_var(name);
  return v ? v : "";
}

IcoHandle RUNtooltalk_proc(CvHandle, IcoPacket *p) {
  VARset_sys_var(SV_TIMEOUT, "0");
  const std::string message = RUNslot_stored(p, 1);
  const int wait = RUNslot_verb(p, 2) == VERB_YES;
  const int count = std::atoi(RUNslot_text(p, 3));
  const int timeout = std::atoi(RUNslot_text(p, 4)) * 1000;
  const char *err = nullptr;
  switch (RUNslot_verb(p, 0)) {
    case VERB_REQUEST:
      err = cvtt_request(message.c_str(), count, wait, RUNtt_get_var, RUNtt_set_var, timeout);
      break;
    case VERB_REGISTER:
      err = cvtt_register(message.c_str(), nullptr, RUNtt_get_var, RUNtt_set_var, timeout);
      break;
    case VERB_UNREGISTER:
      err = cvtt_unregister(message.c_str(), 0);
      break;
    default:
      err = "Invalid Tooltalk Function";
      break;
  }
  if (USER_ESCAPE) {
    // The user ended the run while the call waited (on a peer, or on a bus
    // that answers nothing): what the call says of it is no news to report.
    meta_v |= META_STOP;
    return ICO_NONE;
  }
  if (err) {
    const bool timed_out = std::strncmp(err, "TIMEOUT", 7) == 0;
    std::string text = err;   // the report may run handlers that reuse the buffer
    if (timed_out) VARset_sys_var(SV_TIMEOUT, "1");
    CVbeep(0, text.c_str());
  }
  return p->next;
}
