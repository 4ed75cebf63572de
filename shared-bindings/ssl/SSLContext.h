// ssl.SSLContext: the type and the operations its binding calls.
#pragma once
#include "py/obj.h"
#include "shared-module/ssl/SSLContext.h"
#include "shared-module/ssl/SSLSocket.h"

extern const qn_obj_type_t ssl_sslcontext_type;

void common_hal_ssl_sslcontext_construct(ssl_sslcontext_obj_t *self);
void common_hal_ssl_sslcontext_load_verify_locations(ssl_sslcontext_obj_t *self, qn_obj_t cadata);
void common_hal_ssl_sslcontext_set_default_verify_paths(ssl_sslcontext_obj_t *self);
void common_hal_ssl_sslcontext_load_cert_chain(ssl_sslcontext_obj_t *self, const qn_buffer_info_t *cert,
                                               const qn_buffer_info_t *key);
int common_hal_ssl_sslcontext_get_verify_mode(ssl_sslcontext_obj_t *self);
void common_hal_ssl_sslcontext_set_verify_mode(ssl_sslcontext_obj_t *self, int mode);
bool common_hal_ssl_sslcontext_get_check_hostname(ssl_sslcontext_obj_t *self);
void common_hal_ssl_sslcontext_set_check_hostname(ssl_sslcontext_obj_t *self, bool value);
ssl_sslsocket_obj_t *common_hal_ssl_sslcontext_wrap_socket(ssl_sslcontext_obj_t *self, qn_obj_t sock,
                                                          bool server_side, const char *server_hostname);
