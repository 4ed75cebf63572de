// socketpool.SocketPool and the socketpool module: the pool's constructor, socket(), getaddrinfo(), its
// constants and gaierror.
#include "shared-bindings/socketpool/SocketPool.h"
#include <string.h>
#include "platform/net/socket.h"
#include "py/argcheck.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/socketpool/Socket.h"

qn_int_t socketpool_validate_port(qn_obj_t port) {
    qn_int_t value = qn_arg_validate_int_min(qn_obj_get_int(port), 0, QN_QSTR_port);
    return qn_arg_validate_int_range(value, 0, 65535, QN_QSTR_port);
}

static qn_obj_t socketpool_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    socketpool_socketpool_obj_t *self = qn_obj_malloc(socketpool_socketpool_obj_t, type);
    common_hal_socketpool_socketpool_construct(self, args[0]);
    return QN_OBJ_FROM_PTR(self);
}

static qn_obj_t socketpool_socket_fun(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_family, ARG_type, ARG_proto };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_family, QN_ARG_INT, {.u_int = SOCKETPOOL_AF_INET}},
        {QN_QSTR_type, QN_ARG_INT, {.u_int = SOCKETPOOL_SOCK_STREAM}},
        {QN_QSTR_proto, QN_ARG_INT, {.u_int = SOCKETPOOL_IPPROTO_IP}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    socketpool_socketpool_obj_t *self = (socketpool_socketpool_obj_t *)QN_OBJ_TO_PTR(args[0]);
    return QN_OBJ_FROM_PTR(common_hal_socketpool_socket(self, (uint8_t)vals[ARG_family].u_int,
                                                        (uint8_t)vals[ARG_type].u_int, (uint8_t)vals[ARG_proto].u_int));
}
static QN_DEFINE_CONST_FUN_OBJ_KW(socketpool_socket_obj, 1, socketpool_socket_fun);

static qn_obj_t socketpool_getaddrinfo(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_host, ARG_port, ARG_family, ARG_type, ARG_proto, ARG_flags };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_host, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},   {QN_QSTR_port, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_family, QN_ARG_INT, {.u_int = 0}},         {QN_QSTR_type, QN_ARG_INT, {.u_int = 0}},
        {QN_QSTR_proto, QN_ARG_INT, {.u_int = 0}},          {QN_QSTR_flags, QN_ARG_INT, {.u_int = 0}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    if (!qn_obj_is_str(vals[ARG_host].u_obj)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), QN_QSTR_host, QN_QSTR_str,
                                (qstr)qn_obj_get_type(vals[ARG_host].u_obj)->name);
    }
    size_t hostlen;
    const char *host = qn_obj_str_get_data(vals[ARG_host].u_obj, &hostlen);
    qn_int_t port = socketpool_validate_port(vals[ARG_port].u_obj);
    if (strlen(host) != hostlen) {
        common_hal_socketpool_socketpool_raise_gaierror(SOCKETPOOL_EAI_NONAME);  // a NUL inside names nothing
    }
    return common_hal_socketpool_getaddrinfo_raise(host, port, vals[ARG_family].u_int, vals[ARG_type].u_int,
                                                   vals[ARG_proto].u_int, vals[ARG_flags].u_int);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(socketpool_getaddrinfo_obj, 3, socketpool_getaddrinfo);

QN_DEFINE_CONST_OBJ_TYPE(socketpool_gaierror_type, QN_QSTR_gaierror, QN_TYPE_FLAG_NONE, make_new,
                         qn_obj_exception_make_new, print, qn_obj_exception_print, attr, qn_obj_exception_attr, parent,
                         &qn_type_OSError);

static const qn_rom_map_elem_t socketpool_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_socket), QN_ROM_PTR(&socketpool_socket_obj)},
    {QN_ROM_QSTR(QN_QSTR_getaddrinfo), QN_ROM_PTR(&socketpool_getaddrinfo_obj)},
    {QN_ROM_QSTR(QN_QSTR_gaierror), QN_ROM_PTR(&socketpool_gaierror_type)},
    {QN_ROM_QSTR(QN_QSTR_AF_INET), QN_ROM_INT(SOCKETPOOL_AF_INET)},
    {QN_ROM_QSTR(QN_QSTR_AF_INET6), QN_ROM_INT(SOCKETPOOL_AF_INET6)},
    {QN_ROM_QSTR(QN_QSTR_SOCK_STREAM), QN_ROM_INT(SOCKETPOOL_SOCK_STREAM)},
    {QN_ROM_QSTR(QN_QSTR_SOCK_DGRAM), QN_ROM_INT(SOCKETPOOL_SOCK_DGRAM)},
    {QN_ROM_QSTR(QN_QSTR_SOCK_RAW), QN_ROM_INT(SOCKETPOOL_SOCK_RAW)},
    {QN_ROM_QSTR(QN_QSTR_SOL_SOCKET), QN_ROM_INT(SOCKETPOOL_SOL_SOCKET)},
    {QN_ROM_QSTR(QN_QSTR_SO_REUSEADDR), QN_ROM_INT(SOCKETPOOL_SO_REUSEADDR)},
    {QN_ROM_QSTR(QN_QSTR_TCP_NODELAY), QN_ROM_INT(SOCKETPOOL_TCP_NODELAY)},
    {QN_ROM_QSTR(QN_QSTR_IPPROTO_IP), QN_ROM_INT(SOCKETPOOL_IPPROTO_IP)},
    {QN_ROM_QSTR(QN_QSTR_IPPROTO_ICMP), QN_ROM_INT(SOCKETPOOL_IPPROTO_ICMP)},
    {QN_ROM_QSTR(QN_QSTR_IPPROTO_TCP), QN_ROM_INT(SOCKETPOOL_IPPROTO_TCP)},
    {QN_ROM_QSTR(QN_QSTR_IPPROTO_UDP), QN_ROM_INT(SOCKETPOOL_IPPROTO_UDP)},
    {QN_ROM_QSTR(QN_QSTR_IPPROTO_IPV6), QN_ROM_INT(SOCKETPOOL_IPPROTO_IPV6)},
    {QN_ROM_QSTR(QN_QSTR_IPPROTO_RAW), QN_ROM_INT(SOCKETPOOL_IPPROTO_RAW)},
    // The stack's own option number, passed through at the IP level.
    {QN_ROM_QSTR(QN_QSTR_IP_MULTICAST_TTL), QN_ROM_INT(ZSOCK_IP_MULTICAST_TTL)},
    {QN_ROM_QSTR(QN_QSTR_EAI_NONAME), QN_ROM_INT(SOCKETPOOL_EAI_NONAME)},
};
static QN_DEFINE_CONST_DICT(socketpool_locals_dict, socketpool_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(socketpool_socketpool_type, QN_QSTR_SocketPool, QN_TYPE_FLAG_NONE, make_new,
                         socketpool_make_new, locals_dict, &socketpool_locals_dict);

static const qn_rom_map_elem_t socketpool_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_socketpool)},
    {QN_ROM_QSTR(QN_QSTR_SocketPool), QN_ROM_PTR(&socketpool_socketpool_type)},
    {QN_ROM_QSTR(QN_QSTR_Socket), QN_ROM_PTR(&socketpool_socket_type)},
};
QN_DEFINE_MODULE(qn_module_socketpool, socketpool_module_globals_table);
