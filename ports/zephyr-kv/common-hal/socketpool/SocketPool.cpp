// The pool over the radio: the radio check, name resolution through the stack's resolver (the module's
// family numbers translated both ways, so getaddrinfo's answers can be handed to socket()) and gaierror.
#include "shared-bindings/socketpool/SocketPool.h"
#include <stdio.h>
#include <string.h>
#include "platform/net/socket.h"
#include "ports/zephyr-kv/common-hal/socketpool/resolve.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/qntext.h"
#include "py/runtime.h"
#include "shared-bindings/wifi/Radio.h"

void common_hal_socketpool_socketpool_construct(socketpool_socketpool_obj_t *self, qn_obj_t radio) {
    (void)self;
    if (radio != QN_OBJ_FROM_PTR(&common_hal_wifi_radio_obj)) {
        qn_raise_ValueError(QN_ERROR_TEXT("SocketPool can only be used with wifi.radio or hostnetwork.HostNetwork"));
    }
}

void common_hal_socketpool_socketpool_raise_gaierror(int err) {
    vstr_t text;
    qn_print_t print;
    vstr_init_print(&text, 64, &print);
    if (err == DNS_EAI_NONAME) {
        qn_printf(&print, "%S", QN_ERROR_TEXT("Name or service not known"));
    } else {
        char fmt[QN_ROM_TEXT_MAX_BUF];
        qn_printf(&print, decompress(QN_ERROR_TEXT("%q failure: %d"), fmt), QN_QSTR_getaddrinfo, err);
    }
    qn_obj_t args[2] = {QN_OBJ_NEW_SMALL_INT(err), qn_obj_new_str_from_vstr(&text)};
    qn_raise_obj(qn_obj_new_exception_args(&socketpool_gaierror_type, 2, args));
}

// The stack's list for host and port (a C string host, a decimal service); raises gaierror.
static struct zsock_addrinfo *lookup(const char *host, uint32_t port, const struct zsock_addrinfo *hints) {
    char service[6];
    snprintf(service, sizeof service, "%d", (int)port);
    struct zsock_addrinfo *list = nullptr;
    int err = zsock_getaddrinfo(host, service, hints, &list);
    if (err != 0) {
        common_hal_socketpool_socketpool_raise_gaierror(err);
    }
    if (list == nullptr) {
        common_hal_socketpool_socketpool_raise_gaierror(DNS_EAI_NONAME);
    }
    return list;
}

// The host text as a C string (bytes objects and slices need not end in NUL); NUL inside is no name.
static const char *host_text(const char *host, size_t hostlen, char *buf, size_t buf_len) {
    if (hostlen >= buf_len || memchr(host, '\0', hostlen) != nullptr) {
        common_hal_socketpool_socketpool_raise_gaierror(DNS_EAI_NONAME);
    }
    memcpy(buf, host, hostlen);
    buf[hostlen] = '\0';
    return buf;
}

void socketpool_resolve_host_or_throw(int family, int type, const char *host, size_t hostlen, uint32_t port,
                                      struct net_sockaddr *out) {
    char name[256];
    struct zsock_addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = family;
    hints.ai_socktype = type;
    struct zsock_addrinfo *list = lookup(host_text(host, hostlen, name, sizeof name), port, &hints);
    memset(out, 0, sizeof *out);
    memcpy(out, list->ai_addr, list->ai_addrlen < sizeof *out ? list->ai_addrlen : sizeof *out);
    zsock_freeaddrinfo(list);
}

// Between the module's family numbers and the stack's; others pass unchanged (the resolver refuses them).
static int family_to_stack(qn_int_t family) {
    return family == SOCKETPOOL_AF_INET ? NET_AF_INET : family == SOCKETPOOL_AF_INET6 ? NET_AF_INET6 : (int)family;
}
static qn_int_t family_from_stack(int family) {
    return family == NET_AF_INET ? SOCKETPOOL_AF_INET : family == NET_AF_INET6 ? SOCKETPOOL_AF_INET6 : family;
}

typedef struct {
    nlr_jump_callback_node_t callback;  // first: the callback receives the node
    struct zsock_addrinfo *list;
} list_guard_t;

static void free_list(void *node) {
    zsock_freeaddrinfo(((list_guard_t *)node)->list);
}

qn_obj_t common_hal_socketpool_getaddrinfo_raise(const char *host, qn_int_t port, qn_int_t family, qn_int_t type,
                                                 qn_int_t proto, qn_int_t flags) {
    struct zsock_addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_flags = (int)flags;
    hints.ai_family = family_to_stack(family);
    hints.ai_socktype = (int)type;
    hints.ai_protocol = (int)proto;
    struct zsock_addrinfo *list = lookup(host, (uint32_t)port, &hints);
    // An allocation that fails below must not lose the stack's list.
    list_guard_t guard;
    guard.list = list;
    nlr_push_jump_callback(&guard.callback, free_list);
    qn_obj_t result = qn_obj_new_list(0, nullptr);
    for (struct zsock_addrinfo *ai = list; ai != nullptr; ai = ai->ai_next) {
        const char *canon = ai->ai_canonname != nullptr ? ai->ai_canonname : "";
        qn_obj_t address = socketpool_sockaddr_to_tuple(ai->ai_addr);
        qn_obj_t addr_items[2] = {qn_obj_subscr(address, QN_OBJ_NEW_SMALL_INT(0), QN_OBJ_SENTINEL),
                                  QN_OBJ_NEW_SMALL_INT(port)};
        qn_obj_t items[5] = {QN_OBJ_NEW_SMALL_INT(family_from_stack(ai->ai_family)),
                             QN_OBJ_NEW_SMALL_INT(ai->ai_socktype), QN_OBJ_NEW_SMALL_INT(ai->ai_protocol),
                             qn_obj_new_str(canon, strlen(canon)), qn_obj_new_tuple(2, addr_items)};
        qn_obj_list_append(result, qn_obj_new_tuple(5, items));
    }
    nlr_pop_jump_callback(true);
    return result;
}
