// The core's observer of collections (py/qnhost.h): nothing on the board. A host program that samples the
// heap (qnrun's --heap-stats) links its own in place of this face library.
#include "py/qnhost.h"

void qn_host_collection_observed(void) {}
