// Loading .qnb files: reader primitives bounded by the bytes the input holds, the header checks, the
// interned-string table, constant objects and the raw code tree. Every function data block goes through
// the verifier (py/qnb_verify.h) before its raw code is made. Relies on py/persistentcode.h.
#include "py/persistentcode.h"
#include <string.h>
#include "py/bc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/qnhost.h"
#include "py/qnb_format.h"
#include "py/qnb_verify.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"

// The empty bytes constant that every file shares (its hash precomputed: the object is read-only).
static const qn_obj_str_t empty_bytes_obj = {{&qn_type_bytes}, 5381, QN_STR_TEXT_ASCII, 0, (const byte *)""};

typedef struct _qnb_loader_t {
    nlr_jump_callback_node_t close_callback;  // first: the callback receives this record
    qn_reader_t *reader;
    size_t left;  // bytes of the input not read yet
    qn_module_constants_t *constants;
    size_t n_qstr;
    size_t n_obj;
} qnb_loader_t;

QN_NORETURN static void incompatible(void) {
    qn_raise_ValueError(QN_ERROR_TEXT("incompatible .qnb file"));
}

QN_NORETURN static void truncated(void) {
    qn_raise_ValueError(QN_ERROR_TEXT("truncated .qnb file"));
}

static void close_reader(void *ctx) {
    qnb_loader_t *ld = (qnb_loader_t *)ctx;
    ld->reader->close(ld->reader->data);
}

// A length or count from the file must fit in what the file still holds, before anything is allocated.
static void need(qnb_loader_t *ld, size_t n) {
    if (n > ld->left) {
        truncated();
    }
}

static byte read_byte(qnb_loader_t *ld) {
    need(ld, 1);
    ld->left--;
    qn_uint_t b = ld->reader->readbyte(ld->reader->data);
    if (b == QN_READER_EOF) {
        truncated();  // the file ended before its stated size
    }
    return (byte)b;
}

static void read_bytes(qnb_loader_t *ld, byte *buf, size_t n) {
    need(ld, n);
    while (n-- > 0) {
        *buf++ = read_byte(ld);
    }
}

// A variable-length unsigned integer; one that does not fit a word is refused.
static size_t read_uint(qnb_loader_t *ld) {
    size_t val = 0;
    byte b;
    do {
        b = read_byte(ld);
        if (val > (SIZE_MAX >> 7)) {
            incompatible();
        }
        val = (val << 7) | (b & 0x7f);
    } while (b & 0x80);
    return val;
}

static void read_header(qnb_loader_t *ld) {
    byte header[4];
    read_bytes(ld, header, sizeof(header));
    if (header[0] == QNB_FOREIGN_MAGIC) {
        qn_raise_ValueError(QN_ERROR_TEXT("Quenlo .qnb file; use Korvane qnb-cross"));
    }
    unsigned arch = QNB_FEATURE_ARCH(header[2]);
    if (header[0] != QNB_MAGIC || header[1] != QNB_VERSION ||
        (arch != 0 && QNB_FEATURE_SUB_VERSION(header[2]) != QNB_SUB_VERSION) || header[3] > QNB_SMALL_INT_BITS_MAX) {
        incompatible();
    }
    if (arch != 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("native code in .qnb unsupported"));
    }
    if (header[2] & QNB_FEATURE_RESERVED) {
        incompatible();
    }
}

static void load_qstr_table(qnb_loader_t *ld) {
    for (size_t i = 0; i < ld->n_qstr; i++) {
        size_t v = read_uint(ld);
        size_t q;
        if (QNB_QSTR_IS_STATIC(v)) {
            q = v >> 1;
            // Only the static pool's numbers are fixed; 0 is no string at all.
            if (q == 0 || q >= QN_QSTR_STATIC_POOL_LEN) {
                incompatible();
            }
        } else {
            size_t len = v >> 1;
            need(ld, len + 1);
            if (len > QSTR_MAX_LEN) {
                incompatible();
            }
            byte *text = m_new(byte, len + 1);
            read_bytes(ld, text, len);
            read_byte(ld);  // terminator
            if (!qn_utf8_check(text, len)) {
                incompatible();
            }
            q = qstr_from_strn((const char *)text, len);
            m_del(byte, text, len + 1);
            if (q > UINT16_MAX) {
                qn_raise_msg(&qn_type_MemoryError, QN_ERROR_TEXT("too many interned strings"));
            }
        }
        ld->constants->qstr_table[i] = (qstr_short_t)q;
    }
}

// The L bytes of a text constant in a buffer of exactly that length.
static void read_text(qnb_loader_t *ld, vstr_t *vstr, size_t len) {
    need(ld, len);
    vstr_init_len(vstr, len);
    read_bytes(ld, (byte *)vstr->buf, len);
}

static qn_obj_t load_obj(qnb_loader_t *ld, unsigned depth) {
    byte kind = read_byte(ld);
    switch (kind) {
        case QNB_CONST_NONE:
            return qn_const_none;
        case QNB_CONST_FALSE:
            return qn_const_false;
        case QNB_CONST_TRUE:
            return qn_const_true;
        case QNB_CONST_ELLIPSIS:
            return qn_const_ellipsis;
        case QNB_CONST_STR:
        case QNB_CONST_BYTES:
        case QNB_CONST_INT:
        case QNB_CONST_FLOAT:
        case QNB_CONST_COMPLEX:
        case QNB_CONST_TUPLE:
            break;
        default:
            incompatible();
    }
    size_t len = read_uint(ld);
    if (kind == QNB_CONST_TUPLE) {
        need(ld, len);  // every item takes a byte at least
        if (depth >= QNB_MAX_TUPLE_DEPTH) {
            incompatible();
        }
        qn_obj_t tuple = qn_obj_new_tuple(len, nullptr);
        qn_obj_tuple_t *t = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(tuple);
        for (size_t i = 0; i < len; i++) {
            t->items[i] = load_obj(ld, depth + 1);
        }
        return tuple;
    }
    if (kind == QNB_CONST_BYTES && len == 0) {
        read_byte(ld);
        return QN_OBJ_FROM_PTR(&empty_bytes_obj);
    }
    vstr_t vstr;
    read_text(ld, &vstr, len);
    if (kind == QNB_CONST_STR || kind == QNB_CONST_BYTES) {
        read_byte(ld);  // terminator
        if (kind == QNB_CONST_BYTES) {
            return qn_obj_new_bytes_from_vstr(&vstr);
        }
        if (!qn_utf8_check((const byte *)vstr.buf, vstr.len)) {
            incompatible();
        }
        return qn_obj_new_str_from_vstr(&vstr);
    }
    qn_obj_t num;
    if (kind == QNB_CONST_INT) {
        num = qn_parse_num_integer(vstr.buf, vstr.len, 10, nullptr);
    } else {
        num = qn_parse_num_decimal(vstr.buf, vstr.len, kind == QNB_CONST_COMPLEX, kind == QNB_CONST_COMPLEX, nullptr);
    }
    vstr_clear(&vstr);
    return num;
}

static qn_raw_code_t *load_raw_code(qnb_loader_t *ld, unsigned depth) {
    size_t k = read_uint(ld);
    if ((k & QNB_RAW_CODE_KIND_MASK) != 0) {
        incompatible();
    }
    if (depth >= QNB_MAX_CODE_DEPTH) {
        incompatible();
    }
    size_t len = k >> QNB_RAW_CODE_LEN_SHIFT;
    need(ld, len);
    byte *fun_data = (byte *)m_malloc_without_collect(len);
    read_bytes(ld, fun_data, len);
    qn_raw_code_t **children = nullptr;
    size_t n_children = 0;
    if (k & QNB_RAW_CODE_HAS_CHILDREN) {
        n_children = read_uint(ld);
        need(ld, n_children);  // every child takes a byte at least
        if (n_children > 0) {
            children = m_new0(qn_raw_code_t *, n_children);
            for (size_t i = 0; i < n_children; i++) {
                children[i] = load_raw_code(ld, depth + 1);
            }
        }
    }
    qnb_verify_fun_data(fun_data, len, ld->constants, ld->n_qstr, ld->n_obj, children, n_children);
    qn_raw_code_t *rc = qn_emit_glue_new_raw_code();
    qn_emit_glue_assign_bytecode(rc, fun_data, children, (uint16_t)qn_bytecode_scope_flags(fun_data), len);
    return rc;
}

void qn_raw_code_load(qn_reader_t *reader, size_t size, qn_compiled_module_t *cm) {
    qnb_loader_t ld;
    ld.reader = reader;
    ld.left = size;
    ld.constants = &cm->context->constants;
    nlr_push_jump_callback(&ld.close_callback, close_reader);

    read_header(&ld);
    ld.n_qstr = read_uint(&ld);
    ld.n_obj = read_uint(&ld);
    // Every entry takes a byte at least, so the counts are bounded by the file before the tables exist.
    need(&ld, ld.n_qstr);
    need(&ld, ld.n_qstr + ld.n_obj);
    if (ld.n_qstr == 0) {
        incompatible();  // entry 0, the source name, is always there
    }
    size_t qstr_bytes = QN_ALIGN_UP(ld.n_qstr * sizeof(qstr_short_t), sizeof(qn_obj_t));
    byte *block = (byte *)m_malloc(qstr_bytes + ld.n_obj * sizeof(qn_obj_t));
    memset(block, 0, qstr_bytes + ld.n_obj * sizeof(qn_obj_t));
    // The tables are stored at once so that the collector sees the objects loaded into them.
    ld.constants->qstr_table = (qstr_short_t *)block;
    ld.constants->obj_table = (qn_obj_t *)(block + qstr_bytes);
    load_qstr_table(&ld);
    for (size_t i = 0; i < ld.n_obj; i++) {
        ld.constants->obj_table[i] = load_obj(&ld, 0);
    }
    cm->rc = load_raw_code(&ld, 0);
    if (ld.left != 0) {
        incompatible();  // bytes after the module's code
    }
    nlr_pop_jump_callback(true);
}

void qn_raw_code_load_mem(const byte *buf, size_t len, qn_compiled_module_t *cm) {
    qn_reader_t reader;
    qn_reader_new_mem(&reader, buf, len, 0);
    qn_raw_code_load(&reader, len, cm);
}

void qn_raw_code_load_file(qstr filename, qn_compiled_module_t *cm) {
    // The file's size bounds every length read from it.
    qn_obj_t args[2] = {QN_OBJ_NEW_QSTR(filename), QN_OBJ_NEW_QSTR(QN_QSTR_rb)};
    qn_obj_t file = qn_vfs_open(2, args, nullptr);
    int err;
    qn_off_t size = qn_stream_seek(file, 0, 2, &err);  // from the end
    qn_stream_close(file);
    if (size == (qn_off_t)QN_STREAM_ERROR) {
        qn_raise_OSError(err);
    }
    qn_reader_t reader;
    qn_reader_new_file(&reader, filename);
    qn_raw_code_load(&reader, (size_t)size, cm);
}
