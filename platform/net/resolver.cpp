// The stand-in resolver: dotted addresses, `localhost` and the names the simulated network's table gives;
// it never asks the PC's resolver. One answer per name, for the hinted type (stream when unspecified).
#include "platform/net/socket.h"
#include "platform/errno_codes.h"
#include "platform/net/net_hosts.h"
#include "platform/sys_heap.h"
#include <string.h>
#include <strings.h>

namespace {

const size_t MAX_NAME = 63;  // the longest canonical name an answer carries

// One allocation holds the record, its address and its canonical name.
struct answer {
    struct zsock_addrinfo info;
    struct net_sockaddr addr;
    char canonname[MAX_NAME + 1];
};

bool lookup(const char *host, struct net_in_addr *out) {
    if (net_addr_pton(NET_AF_INET, host, out) == 0) {
        return true;
    }
    if (strcasecmp(host, "localhost") == 0) {
        *out = net_in_addr_from_u32(0x7f000001);
        return true;
    }
    return net_hosts_lookup(host, out);
}

// A port from decimal text 0..65535, or -1.
long parse_port(const char *service) {
    if (service == nullptr || *service == '\0') {
        return 0;
    }
    long port = 0;
    for (const char *p = service; *p != '\0'; p++) {
        if (*p < '0' || *p > '9' || (port = port * 10 + (*p - '0')) > 65535) {
            return -1;
        }
    }
    return port;
}

}  // namespace

int zsock_getaddrinfo(const char *host, const char *service, const struct zsock_addrinfo *hints,
                      struct zsock_addrinfo **res) {
    if (res == nullptr || (host == nullptr && service == nullptr)) {
        return DNS_EAI_NONAME;
    }
    int flags = hints ? hints->ai_flags : 0;
    int family = hints ? hints->ai_family : NET_AF_UNSPEC;
    int type = hints ? hints->ai_socktype : 0;
    int proto = hints ? hints->ai_protocol : 0;
    if (family != NET_AF_UNSPEC && family != NET_AF_INET) {
        return DNS_EAI_FAMILY;
    }
    if (type == 0) {
        type = NET_SOCK_STREAM;
    }
    if (type != NET_SOCK_STREAM && type != NET_SOCK_DGRAM && type != NET_SOCK_RAW) {
        return DNS_EAI_SOCKTYPE;
    }
    if (proto == 0 && type != NET_SOCK_RAW) {
        proto = type == NET_SOCK_STREAM ? NET_IPPROTO_TCP : NET_IPPROTO_UDP;
    }
    long port = parse_port(service);
    if (port < 0) {
        return DNS_EAI_SERVICE;
    }
    struct net_in_addr addr;
    if (host == nullptr) {
        addr = net_in_addr_from_u32((flags & ZSOCK_AI_PASSIVE) ? 0 : 0x7f000001);
    } else if ((flags & ZSOCK_AI_NUMERICHOST) ? net_addr_pton(NET_AF_INET, host, &addr) != 0 : !lookup(host, &addr)) {
        return DNS_EAI_NONAME;
    }
    answer *a = (answer *)sys_heap_malloc(sizeof(answer));
    if (a == nullptr) {
        return DNS_EAI_MEMORY;
    }
    memset(a, 0, sizeof *a);
    struct net_sockaddr_in in = {NET_AF_INET, (uint16_t)((port >> 8 | port << 8) & 0xffff), addr};
    memcpy(&a->addr, &in, sizeof in);
    a->info.ai_flags = flags;
    a->info.ai_family = NET_AF_INET;
    a->info.ai_socktype = type;
    a->info.ai_protocol = proto;
    a->info.ai_addrlen = sizeof(struct net_sockaddr_in);
    a->info.ai_addr = &a->addr;
    if ((flags & ZSOCK_AI_CANONNAME) && host != nullptr && strlen(host) <= MAX_NAME) {
        strcpy(a->canonname, host);
        a->info.ai_canonname = a->canonname;
    }
    *res = &a->info;
    return 0;
}

void zsock_freeaddrinfo(struct zsock_addrinfo *ai) {
    while (ai != nullptr) {
        struct zsock_addrinfo *next = ai->ai_next;
        sys_heap_free(ai);  // the record is the first member of its answer
        ai = next;
    }
}
