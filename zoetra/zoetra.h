// Animation player: what the run windows use of it.
#pragma once

// Asks a running animation to stop; it looks at the request between frames.
void zoetra_stop();
// True once a stop was asked for and no animation has taken it yet.
int zoetra_stop_requested();
