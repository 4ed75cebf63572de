// The network's own table of host names (on the simulated board: the world file's [[host]] entries), which
// the resolver consults for names that are not dotted quads or localhost. The PC's resolver is never asked.
#pragma once
#include <stdbool.h>
#include "platform/net/net_ip.h"

// The address of a name in the table (names compare without regard to case); false when it is not there.
bool net_hosts_lookup(const char *name, struct net_in_addr *addr);
