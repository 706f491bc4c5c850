// The process-wide settings beside the control record that rooms below
// the front end read: extra UCI information, self-play, and the clock
// start of a search.
#pragma once

extern int uci_extra;
extern int selfplay;
extern double start;  // when the running search started (MonotonicSeconds)
