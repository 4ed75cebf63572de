// ssl.SSLContext: the authorities to trust, the own certificate, check_hostname and wrap_socket.
#include "shared-bindings/ssl/SSLContext.h"
#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/ssl/SSLSocket.h"
#include "shared-bindings/util.h"

static ssl_sslcontext_obj_t *self_of(qn_obj_t o) {
    return (ssl_sslcontext_obj_t *)QN_OBJ_TO_PTR(o);
}

static qn_obj_t ssl_sslcontext_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 1, false);  // the protocol is ignored
    ssl_sslcontext_obj_t *self = qn_obj_malloc(ssl_sslcontext_obj_t, &ssl_sslcontext_type);
    common_hal_ssl_sslcontext_construct(self);
    return QN_OBJ_FROM_PTR(self);
}

// The whole contents of a file, read as bytes.
static qn_obj_t read_file(qn_obj_t path) {
    qn_obj_t open_args[2] = {path, QN_OBJ_NEW_QSTR(QN_QSTR_rb)};
    qn_obj_t f = qn_call_function_n_kw(qn_load_global(QN_QSTR_open), 2, 0, open_args);
    qn_obj_t dest[2];
    qn_load_method(f, QN_QSTR_read, dest);
    qn_obj_t contents = qn_call_method_n_kw(0, 0, dest);
    qn_load_method(f, QN_QSTR_close, dest);
    qn_call_method_n_kw(0, 0, dest);
    return contents;
}

static qn_obj_t ssl_sslcontext_load_cert_chain(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_certfile, ARG_keyfile };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_certfile, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_keyfile, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t cert = read_file(vals[ARG_certfile].u_obj);
    qn_obj_t key = vals[ARG_keyfile].u_obj == qn_const_none ? cert : read_file(vals[ARG_keyfile].u_obj);
    qn_buffer_info_t cert_info, key_info;
    qn_get_buffer_raise(cert, &cert_info, QN_BUF_READ);
    qn_get_buffer_raise(key, &key_info, QN_BUF_READ);
    common_hal_ssl_sslcontext_load_cert_chain(self_of(args[0]), &cert_info, &key_info);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(ssl_sslcontext_load_cert_chain_obj, 2, ssl_sslcontext_load_cert_chain);

static qn_obj_t ssl_sslcontext_load_verify_locations(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_cafile, ARG_capath, ARG_cadata };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_cafile, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_capath, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_cadata, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    if (vals[ARG_cafile].u_obj != qn_const_none) {
        qn_raise_NotImplementedError_varg(QN_ERROR_TEXT("%q"), QN_QSTR_cafile);
    }
    if (vals[ARG_capath].u_obj != qn_const_none) {
        qn_raise_NotImplementedError_varg(QN_ERROR_TEXT("%q"), QN_QSTR_capath);
    }
    qn_obj_t cadata = vals[ARG_cadata].u_obj;
    if (!qn_obj_is_str(cadata)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), QN_QSTR_cadata, QN_QSTR_str,
                                qn_obj_get_type(cadata)->name);
    }
    common_hal_ssl_sslcontext_load_verify_locations(self_of(args[0]), cadata);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(ssl_sslcontext_load_verify_locations_obj, 1, ssl_sslcontext_load_verify_locations);

static qn_obj_t ssl_sslcontext_set_default_verify_paths(qn_obj_t self_in) {
    common_hal_ssl_sslcontext_set_default_verify_paths(self_of(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(ssl_sslcontext_set_default_verify_paths_obj, ssl_sslcontext_set_default_verify_paths);

static qn_obj_t ssl_sslcontext_get_check_hostname(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_ssl_sslcontext_get_check_hostname(self_of(self_in)));
}

static qn_obj_t ssl_sslcontext_set_check_hostname(qn_obj_t self_in, qn_obj_t value) {
    common_hal_ssl_sslcontext_set_check_hostname(self_of(self_in), qn_obj_is_true(value));
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(ssl_sslcontext_check_hostname, ssl_sslcontext_get_check_hostname,
                       ssl_sslcontext_set_check_hostname);

static qn_obj_t ssl_sslcontext_get_verify_mode(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_ssl_sslcontext_get_verify_mode(self_of(self_in)));
}

static qn_obj_t ssl_sslcontext_set_verify_mode(qn_obj_t self_in, qn_obj_t value) {
    qn_int_t mode = qn_arg_validate_int_range(qn_obj_get_int(value), SSL_CERT_NONE, SSL_CERT_REQUIRED, QN_QSTR_verify_mode);
    common_hal_ssl_sslcontext_set_verify_mode(self_of(self_in), (int)mode);
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(ssl_sslcontext_verify_mode, ssl_sslcontext_get_verify_mode, ssl_sslcontext_set_verify_mode);

static qn_obj_t ssl_sslcontext_wrap_socket(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_sock, ARG_server_side, ARG_server_hostname };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_sock, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_server_side, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_server_hostname, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    const char *hostname = nullptr;
    if (vals[ARG_server_hostname].u_obj != qn_const_none) {
        hostname = qn_obj_str_get_str(vals[ARG_server_hostname].u_obj);
    }
    bool server_side = vals[ARG_server_side].u_bool;
    if (server_side && hostname != nullptr) {
        qn_raise_ValueError(QN_ERROR_TEXT("Server side context cannot have hostname"));
    }
    return QN_OBJ_FROM_PTR(common_hal_ssl_sslcontext_wrap_socket(self_of(args[0]), vals[ARG_sock].u_obj, server_side,
                                                                 hostname));
}
static QN_DEFINE_CONST_FUN_OBJ_KW(ssl_sslcontext_wrap_socket_obj, 2, ssl_sslcontext_wrap_socket);

static const qn_rom_map_elem_t ssl_sslcontext_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_check_hostname), QN_ROM_PTR(&ssl_sslcontext_check_hostname_obj)},
    {QN_ROM_QSTR(QN_QSTR_load_cert_chain), QN_ROM_PTR(&ssl_sslcontext_load_cert_chain_obj)},
    {QN_ROM_QSTR(QN_QSTR_load_verify_locations), QN_ROM_PTR(&ssl_sslcontext_load_verify_locations_obj)},
    {QN_ROM_QSTR(QN_QSTR_set_default_verify_paths), QN_ROM_PTR(&ssl_sslcontext_set_default_verify_paths_obj)},
    {QN_ROM_QSTR(QN_QSTR_verify_mode), QN_ROM_PTR(&ssl_sslcontext_verify_mode_obj)},
    {QN_ROM_QSTR(QN_QSTR_wrap_socket), QN_ROM_PTR(&ssl_sslcontext_wrap_socket_obj)},
};
static QN_DEFINE_CONST_DICT(ssl_sslcontext_locals_dict, ssl_sslcontext_locals_table);

QN_DEFINE_CONST_OBJ_TYPE(ssl_sslcontext_type, QN_QSTR_SSLContext, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, ssl_sslcontext_make_new,
                         locals_dict, &ssl_sslcontext_locals_dict);
