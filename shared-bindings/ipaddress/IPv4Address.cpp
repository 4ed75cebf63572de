// ipaddress.IPv4Address and the ipaddress module: construction from an integer, dotted text or 4 bytes,
// packed, printing, equality and hashing.
#include "shared-bindings/ipaddress/IPv4Address.h"
#include <string.h>
#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

// Creates IPv4 address objects and makes them printable, comparable and hashable. Both the class
// constructor and ip_address() pass through one conversion routine, which reduces an integer, text
// or buffer to four bytes with the first dotted number first. The object keeps those bytes in a
// bytes object, and printing, equality and hashing all read them back through one accessor.
static ipaddress_ipv4address_obj_t *address_of(qn_obj_t self_in) {
    return (ipaddress_ipv4address_obj_t *)QN_OBJ_TO_PTR(self_in);
}

static qn_obj_t ipv4address_from(const qn_obj_type_t *type, qn_obj_t address) {
    uint8_t bytes[4];
    const uint8_t *buf;
    size_t len;
    qn_buffer_info_t info;
    // The order of the tests matters: text is recognised before buffers are tried, so a
    // four-character string such as "1234" is parsed as an address and not taken as four packed
    // bytes.
    if (qn_obj_is_int(address)) {
        uint32_t value = (uint32_t)qn_obj_get_int_truncated(address);
        // The lowest byte becomes the first dotted number: 0x0100007F gives 7F, 00, 00, 01, which
        // prints as 127.0.0.1. Shifting gives this result whatever the byte order of the
        // processor.
        bytes[0] = (uint8_t)value;
        bytes[1] = (uint8_t)(value >> 8);
        bytes[2] = (uint8_t)(value >> 16);
        bytes[3] = (uint8_t)(value >> 24);
        buf = bytes;
        len = 4;
    } else if (qn_obj_is_str(address)) {
        size_t text_len;
        const char *text = qn_obj_str_get_data(address, &text_len);
        uint32_t value;
        if (!ipaddress_parse_ipv4address(text, text_len, &value)) {
            qn_raise_ValueError(QN_ERROR_TEXT("Not a valid IP string"));
        }
        memcpy(bytes, &value, 4);  // the first dotted number is the lowest byte, so first in memory
        buf = bytes;
        len = 4;
    } else if (qn_get_buffer(address, &info, QN_BUF_READ)) {
        // Packed input must be exactly four bytes; shorter or longer buffers raise and are neither
        // padded nor cut.
        if (info.len != 4) {
            qn_raise_ValueError_varg(QN_ERROR_TEXT("Address must be %d bytes long"), 4);
        }
        buf = (const uint8_t *)info.buf;
        len = 4;
    } else {
        qn_arg_error_invalid(QN_QSTR_address);
    }
    ipaddress_ipv4address_obj_t *self = qn_obj_malloc(ipaddress_ipv4address_obj_t, type);
    // Here buf points either at the local array, which is gone once this function returns, or at
    // the caller's buffer, which may change later. The constructor must therefore copy the bytes
    // and not keep the pointer.
    common_hal_ipaddress_ipv4address_construct(self, buf, len);
    return QN_OBJ_FROM_PTR(self);
}

static qn_obj_t ipv4address_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    static const qn_arg_t allowed[] = {{QN_QSTR_address, QN_ARG_OBJ | QN_ARG_REQUIRED, {}}};
    qn_arg_val_t address;
    qn_arg_parse_all_kw_array(n_args, n_kw, args, 1, allowed, &address);
    return ipv4address_from(type, address.u_obj);
}

static qn_obj_t ipv4address_get_packed(qn_obj_t self_in) {
    return common_hal_ipaddress_ipv4address_get_packed(address_of(self_in));
}
KV_READ_ONLY_PROPERTY(ipv4address_packed, ipv4address_get_packed);

// Drops the length because ip_bytes holds four bytes by construction; callers index 0 to 3 and
// compare or hash 4 bytes relying on that. The pointer belongs to the bytes object.
static const uint8_t *packed_bytes(qn_obj_t self_in) {
    size_t len;
    return (const uint8_t *)qn_obj_str_get_data(address_of(self_in)->ip_bytes, &len);
}

// The print kind is ignored, so str() and repr() give the same dotted text with no quotes or class
// name.
static void ipv4address_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    (void)kind;
    const uint8_t *b = packed_bytes(self_in);
    qn_printf(print, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// Equal only to another address with the same bytes; any other operand is simply unequal.
static qn_obj_t ipv4address_binary_op(qn_binary_op_t op, qn_obj_t lhs, qn_obj_t rhs) {
    // A null result tells the runtime that the operator is not supported, so ordering and
    // arithmetic are left to its usual error.
    if (op != QN_BINARY_OP_EQUAL) {
        return QN_OBJ_NULL;
    }
    if (!qn_obj_is_type(rhs, &ipaddress_ipv4address_type)) {
        return qn_const_false;
    }
    return qn_obj_new_bool(memcmp(packed_bytes(lhs), packed_bytes(rhs), 4) == 0);
}

// Hashes the same four bytes that equality compares, so equal addresses get equal hashes and work
// as the same dictionary key. Changing one of the two means changing the other.
static qn_obj_t ipv4address_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    if (op != QN_UNARY_OP_HASH) {
        return QN_OBJ_NULL;
    }
    return QN_OBJ_NEW_SMALL_INT(qstr_compute_hash(packed_bytes(self_in), 4));
}

static const qn_rom_map_elem_t ipv4address_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_packed), QN_ROM_PTR(&ipv4address_packed_obj)},
};
static QN_DEFINE_CONST_DICT(ipv4address_locals_dict, ipv4address_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(ipaddress_ipv4address_type, QN_QSTR_Address, QN_TYPE_FLAG_EQ_ANY_TYPE | QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         ipv4address_make_new, print, ipv4address_print, binary_op, ipv4address_binary_op, unary_op,
                         ipv4address_unary_op, locals_dict, &ipv4address_locals_dict);

// Narrower than the class constructor: a bytes object of length 4 is accepted by IPv4Address but
// raises ValueError here.
static qn_obj_t ipaddress_ip_address(qn_obj_t value) {
    if (!qn_obj_is_int(value) && !qn_obj_is_str(value)) {
        qn_raise_ValueError(QN_ERROR_TEXT("Only int or string supported for ip"));
    }
    return ipv4address_from(&ipaddress_ipv4address_type, value);
}
static QN_DEFINE_CONST_FUN_OBJ_1(ipaddress_ip_address_obj, ipaddress_ip_address);

static const qn_rom_map_elem_t ipaddress_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_ipaddress)},
    {QN_ROM_QSTR(QN_QSTR_ip_address), QN_ROM_PTR(&ipaddress_ip_address_obj)},
    {QN_ROM_QSTR(QN_QSTR_IPv4Address), QN_ROM_PTR(&ipaddress_ipv4address_type)},
};
QN_DEFINE_MODULE(qn_module_ipaddress, ipaddress_module_globals_table);
