// The variable store's name indexes, seen from outside for diagnostics.
#pragma once

// How many name indexes of lists the store has built so far. Each list's
// index is built once, on first use, and then kept up to date; a count that
// grows while no new list is looked up shows an index being thrown away.
long VARindex_builds();
