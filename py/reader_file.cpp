// The file byte reader the lexer uses for source files: opened with the host's open(name, "rb")
// (py/qnhost.h) and read through the file's stream in small buffers. Relies on py/stream.h and the heap.
#include <string.h>
#include "py/qnhost.h"
#include "py/misc.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/stream.h"

#define READER_DEFAULT_BUF_SIZE (25)
#define READER_MIN_BUF_SIZE (9)
#define READER_MAX_BUF_SIZE (255)

typedef struct _qn_reader_vfs_t {
    qn_obj_t file;
    byte bufpos;
    byte buflen;
    byte bufsize;
    byte buf[];
} qn_reader_vfs_t;

// Fills the buffer with one read; a failed read raises OSError, so a source that cannot be read to its
// end never looks like one that ended there.
static void fill(qn_reader_vfs_t *reader) {
    int err;
    qn_uint_t n = qn_stream_rw(reader->file, reader->buf, reader->bufsize, &err, QN_STREAM_RW_READ);
    if (err != 0) {
        qn_raise_OSError(err);
    }
    reader->buflen = (byte)n;
    reader->bufpos = 0;
}

static qn_uint_t vfs_readbyte(void *data) {
    qn_reader_vfs_t *reader = (qn_reader_vfs_t *)data;
    if (reader->bufpos >= reader->buflen) {
        if (reader->buflen < reader->bufsize) {
            return QN_READER_EOF;
        }
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        fill(reader);
        if (reader->buflen == 0) {
            return QN_READER_EOF;
        }
    }
    return reader->buf[reader->bufpos++];
}

static void vfs_close(void *data) {
    qn_reader_vfs_t *reader = (qn_reader_vfs_t *)data;
    qn_stream_close(reader->file);
    m_free(reader);
}

// The stream's preferred read size, clamped; FAT files cannot say.
static size_t preferred_size(qn_obj_t file) {
    const qn_stream_p_t *s = qn_get_stream(file);
    if (s == nullptr || s->ioctl == nullptr) {
        return READER_DEFAULT_BUF_SIZE;
    }
    int err;
    qn_uint_t n = s->ioctl(file, QN_STREAM_GET_BUFFER_SIZE, 0, &err);
    if (n == QN_STREAM_ERROR || n == 0) {
        return READER_DEFAULT_BUF_SIZE;
    }
    return n < READER_MIN_BUF_SIZE ? READER_MIN_BUF_SIZE : n > READER_MAX_BUF_SIZE ? READER_MAX_BUF_SIZE : n;
}

void qn_reader_new_file(qn_reader_t *reader, qstr filename) {
    qn_obj_t args[2] = {QN_OBJ_NEW_QSTR(filename), QN_OBJ_NEW_QSTR(QN_QSTR_rb)};
    qn_obj_t file = qn_vfs_open(2, args, nullptr);
    size_t size = preferred_size(file);
    qn_reader_vfs_t *rp = (qn_reader_vfs_t *)m_malloc(sizeof(qn_reader_vfs_t) + size);
    rp->file = file;
    rp->bufsize = (byte)size;
    fill(rp);
    reader->data = rp;
    reader->readbyte = vfs_readbyte;
    reader->close = vfs_close;
}
