#include "lib/help.h"

#include <string>

static Widget help_parent = nullptr;
static std::string help_topic;

// Remembers where help will be shown; the viewer opens on first use.
void help_init(Widget parent, const char *topic, const char *) {
  help_parent = parent;
  help_topic = topic ? topic : "";
}
