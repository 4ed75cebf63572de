// The memory byte reader: hands out the bytes of a buffer in order. Relies on the collected heap.
#include "py/reader.h"
#include "py/misc.h"

typedef struct _qn_reader_mem_t {
    size_t free_len;  // 0: the caller keeps the buffer; all ones: read-only data; else our heap block
    const byte *beg;  // keeps the buffer alive for the collector
    const byte *cur;
    const byte *end;
} qn_reader_mem_t;

static qn_uint_t mem_readbyte(void *data) {
    qn_reader_mem_t *reader = (qn_reader_mem_t *)data;
    if (reader->cur < reader->end) {
        return *reader->cur++;
    }
    return QN_READER_EOF;
}

static void mem_close(void *data) {
    qn_reader_mem_t *reader = (qn_reader_mem_t *)data;
    if (reader->free_len != 0 && reader->free_len != (size_t)QN_READER_EOF) {
        m_del(char, (char *)reader->beg, reader->free_len);
    }
    m_del_obj(qn_reader_mem_t, reader);
}

void qn_reader_new_mem(qn_reader_t *reader, const byte *buf, size_t len, size_t free_len) {
    qn_reader_mem_t *rm = m_new_obj(qn_reader_mem_t);
    rm->free_len = free_len;
    rm->beg = buf;
    rm->cur = buf;
    rm->end = buf + len;
    reader->data = rm;
    reader->readbyte = mem_readbyte;
    reader->close = mem_close;
}
