// The ssl module: TLS over any socket-like object, with the built-in bundle of root authorities.
#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/ssl/SSLContext.h"
#include "shared-bindings/ssl/SSLSocket.h"

// Fills the ssl module with two types, three certificate-mode integers and a function that makes
// contexts. Each call of that function allocates a fresh object tagged with the SSLContext type,
// runs the common_hal constructor on it and only then wraps it for Python, so callers share no
// context through it.
static qn_obj_t ssl_create_default_context(void) {
    ssl_sslcontext_obj_t *self = qn_obj_malloc(ssl_sslcontext_obj_t, &ssl_sslcontext_type);
    common_hal_ssl_sslcontext_construct(self);
    return QN_OBJ_FROM_PTR(self);
}
static QN_DEFINE_CONST_FUN_OBJ_0(ssl_create_default_context_obj, ssl_create_default_context);

// The modes are stored in the table as plain integers, while the types and the function are stored
// as pointers.
static const qn_rom_map_elem_t ssl_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_ssl)},
    {QN_ROM_QSTR(QN_QSTR_CERT_NONE), QN_ROM_INT(SSL_CERT_NONE)},
    {QN_ROM_QSTR(QN_QSTR_CERT_OPTIONAL), QN_ROM_INT(SSL_CERT_OPTIONAL)},
    {QN_ROM_QSTR(QN_QSTR_CERT_REQUIRED), QN_ROM_INT(SSL_CERT_REQUIRED)},
    {QN_ROM_QSTR(QN_QSTR_create_default_context), QN_ROM_PTR(&ssl_create_default_context_obj)},
    {QN_ROM_QSTR(QN_QSTR_SSLContext), QN_ROM_PTR(&ssl_sslcontext_type)},
    {QN_ROM_QSTR(QN_QSTR_SSLSocket), QN_ROM_PTR(&ssl_sslsocket_type)},
};
QN_DEFINE_MODULE(qn_module_ssl, ssl_module_globals_table);
