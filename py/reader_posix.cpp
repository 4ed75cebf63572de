// The file byte reader over the host's POSIX file calls, for the simulated board until the board's
// own file layer provides qn_reader_new_file. Relies on the collected heap and OSError raising.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include "py/reader.h"
#include "py/misc.h"
#include "py/runtime.h"

#define READER_FILE_BUF_SIZE (128)

typedef struct _qn_reader_posix_t {
    int fd;
    bool at_eof;      // the last read was short: the file is exhausted
    uint16_t bufpos;  // next byte to hand out
    uint16_t buflen;  // bytes held
    byte buf[READER_FILE_BUF_SIZE];
} qn_reader_posix_t;

// The board's error numbers are its own; the host's few that opening and reading a file can give.
static int board_errno(int host_errno) {
    switch (host_errno) {
        case ENOENT: case ENOTDIR: case ENAMETOOLONG: return QN_ENOENT;
        case EACCES: return QN_EACCES;
        case EPERM: return QN_EPERM;
        case EISDIR: return QN_EISDIR;
        case ENOMEM: return QN_ENOMEM;
        case EBADF: return QN_EBADF;
        default: return QN_EIO;
    }
}

// Reads up to a full buffer; returns the byte count or -1 with errno set.
static ssize_t fill(qn_reader_posix_t *reader) {
    ssize_t n;
    do {
        n = read(reader->fd, reader->buf, READER_FILE_BUF_SIZE);
    } while (n < 0 && errno == EINTR);
    return n;
}

static qn_uint_t posix_readbyte(void *data) {
    qn_reader_posix_t *reader = (qn_reader_posix_t *)data;
    if (reader->bufpos >= reader->buflen) {
        if (reader->at_eof) {
            return QN_READER_EOF;
        }
        ssize_t n = fill(reader);
        // A failed read after the first one ends the input: the lexer has no way to report it.
        if (n <= 0) {
            reader->at_eof = true;
            reader->buflen = 0;
            return QN_READER_EOF;
        }
        reader->at_eof = n < READER_FILE_BUF_SIZE;
        reader->buflen = (uint16_t)n;
        reader->bufpos = 0;
    }
    return reader->buf[reader->bufpos++];
}

static void posix_close(void *data) {
    qn_reader_posix_t *reader = (qn_reader_posix_t *)data;
    close(reader->fd);
    m_del_obj(qn_reader_posix_t, reader);
}

void qn_reader_new_file(qn_reader_t *reader, qstr filename) {
    // Allocate first: a MemoryError then leaves no open file behind.
    qn_reader_posix_t *rp = m_new_obj(qn_reader_posix_t);
    int fd;
    do {
        fd = open(qstr_str(filename), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int err = errno;
        m_del_obj(qn_reader_posix_t, rp);
        qn_raise_OSError(board_errno(err));
    }
    rp->fd = fd;
    ssize_t n = fill(rp);
    if (n < 0) {
        int err = errno;
        close(fd);
        m_del_obj(qn_reader_posix_t, rp);
        qn_raise_OSError(board_errno(err));
    }
    rp->at_eof = n < READER_FILE_BUF_SIZE;
    rp->buflen = (uint16_t)n;
    rp->bufpos = 0;
    reader->data = rp;
    reader->readbyte = posix_readbyte;
    reader->close = posix_close;
}
