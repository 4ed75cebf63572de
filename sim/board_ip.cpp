// The station's address set without joining a network (tests): the interface as DHCP would leave it.
#include "sim/board_ip.h"
#include "platform/net/net_if.h"
#include "platform/net/socket.h"

// Checks that a text address lies in the accepted loopback range, then brings the station up and
// configures it; rejected text leaves the interface untouched.
bool sim_parse_board_ip(const char *text, uint32_t *addr) {
    struct net_in_addr in;
    if (net_addr_pton(NET_AF_INET, text, &in) != 0 || in.s4_addr[0] != 127 || in.s4_addr[1] != 0 ||
        in.s4_addr[3] < 2 || in.s4_addr[3] > 254) {
        return false;
    }
    if (addr != nullptr) {
        *addr = net_in_addr_to_u32(&in);
    }
    return true;
}

void sim_set_board_ip(const char *text) {
    uint32_t addr;
    if (!sim_parse_board_ip(text, &addr)) {
        return;
    }
    struct net_if *station = net_if_get_wifi_sta();
    net_if_up(station);
    net_if_ipv4_set(station, net_in_addr_from_u32(addr), net_in_addr_from_u32(0xffffff00),
                    net_in_addr_from_u32((addr & 0xffffff00) | 1));
}
