// The display stack's part in the supervisor (a face the display modules implement): refreshing from
// the tick's background work, letting go of a finished program's objects, and the collector's roots.
#pragma once

// Automatic refresh of the display, from the supervisor tick's background run (main thread).
void displayio_background(void);
// End of a program run, before its heap goes: buses moved off the heap, the display back to auto refresh.
void reset_displays(void);
// Marks what the display and its bus refer to on the heap.
void displayio_gc_collect(void);
