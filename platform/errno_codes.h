// Error numbers of the board's C library (newlib numbering, which the RTOS returns negated).
// The host's <errno.h> is taken in first and its numbers replaced, so a later include of it changes nothing.
#pragma once
#include <errno.h>

// Numbers 1..34 are the same on the host; above that the board's differ, so a file that includes this
// header and calls the host's system calls may compare the host's errno only with the small numbers.
// The list gives every name with its number, for tables of error names; the defines below match it.
#define KV_ERRNO_LIST(X) \
    X(EPERM, 1) X(ENOENT, 2) X(ESRCH, 3) X(EINTR, 4) X(EIO, 5) X(ENXIO, 6) X(E2BIG, 7) X(ENOEXEC, 8) \
    X(EBADF, 9) X(ECHILD, 10) X(EAGAIN, 11) X(ENOMEM, 12) X(EACCES, 13) X(EFAULT, 14) X(ENOTBLK, 15) \
    X(EBUSY, 16) X(EEXIST, 17) X(EXDEV, 18) X(ENODEV, 19) X(ENOTDIR, 20) X(EISDIR, 21) X(EINVAL, 22) \
    X(ENFILE, 23) X(EMFILE, 24) X(ENOTTY, 25) X(ETXTBSY, 26) X(EFBIG, 27) X(ENOSPC, 28) X(ESPIPE, 29) \
    X(EROFS, 30) X(EMLINK, 31) X(EPIPE, 32) X(EDOM, 33) X(ERANGE, 34) X(ENOMSG, 35) X(EIDRM, 36) \
    X(EDEADLK, 45) X(ENOLCK, 46) X(ENOSTR, 60) X(ENODATA, 61) X(ETIME, 62) X(ENOSR, 63) X(ENOLINK, 67) \
    X(EPROTO, 71) X(EMULTIHOP, 74) X(EBADMSG, 77) X(ENOSYS, 88) X(ENOTEMPTY, 90) X(ENAMETOOLONG, 91) \
    X(ELOOP, 92) X(EOPNOTSUPP, 95) X(EPFNOSUPPORT, 96) X(ECONNRESET, 104) X(ENOBUFS, 105) \
    X(EAFNOSUPPORT, 106) X(EPROTOTYPE, 107) X(ENOTSOCK, 108) X(ENOPROTOOPT, 109) X(ESHUTDOWN, 110) \
    X(ECONNREFUSED, 111) X(EADDRINUSE, 112) X(ECONNABORTED, 113) X(ENETUNREACH, 114) X(ENETDOWN, 115) \
    X(ETIMEDOUT, 116) X(EHOSTDOWN, 117) X(EHOSTUNREACH, 118) X(EINPROGRESS, 119) X(EALREADY, 120) \
    X(EDESTADDRREQ, 121) X(EMSGSIZE, 122) X(EPROTONOSUPPORT, 123) X(ESOCKTNOSUPPORT, 124) \
    X(EADDRNOTAVAIL, 125) X(ENETRESET, 126) X(EISCONN, 127) X(ENOTCONN, 128) X(ETOOMANYREFS, 129) \
    X(EDQUOT, 132) X(ESTALE, 133) X(ENOTSUP, 134) X(ENOMEDIUM, 135) X(EILSEQ, 138) X(EOVERFLOW, 139) \
    X(ECANCELED, 140) X(ENOTRECOVERABLE, 141) X(EOWNERDEAD, 142)

#undef EPERM
#undef ENOENT
#undef ESRCH
#undef EINTR
#undef EIO
#undef ENXIO
#undef E2BIG
#undef ENOEXEC
#undef EBADF
#undef ECHILD
#undef EAGAIN
#undef ENOMEM
#undef EACCES
#undef EFAULT
#undef ENOTBLK
#undef EBUSY
#undef EEXIST
#undef EXDEV
#undef ENODEV
#undef ENOTDIR
#undef EISDIR
#undef EINVAL
#undef ENFILE
#undef EMFILE
#undef ENOTTY
#undef ETXTBSY
#undef EFBIG
#undef ENOSPC
#undef ESPIPE
#undef EROFS
#undef EMLINK
#undef EPIPE
#undef EDOM
#undef ERANGE
#undef ENOMSG
#undef EIDRM
#undef EDEADLK
#undef ENOLCK
#undef ENOSTR
#undef ENODATA
#undef ETIME
#undef ENOSR
#undef ENOLINK
#undef EPROTO
#undef EMULTIHOP
#undef EBADMSG
#undef ENOSYS
#undef ENOTEMPTY
#undef ENAMETOOLONG
#undef ELOOP
#undef EOPNOTSUPP
#undef EPFNOSUPPORT
#undef ECONNRESET
#undef ENOBUFS
#undef EAFNOSUPPORT
#undef EPROTOTYPE
#undef ENOTSOCK
#undef ENOPROTOOPT
#undef ESHUTDOWN
#undef ECONNREFUSED
#undef EADDRINUSE
#undef ECONNABORTED
#undef ENETUNREACH
#undef ENETDOWN
#undef ETIMEDOUT
#undef EHOSTDOWN
#undef EHOSTUNREACH
#undef EINPROGRESS
#undef EALREADY
#undef EDESTADDRREQ
#undef EMSGSIZE
#undef EPROTONOSUPPORT
#undef ESOCKTNOSUPPORT
#undef EADDRNOTAVAIL
#undef ENETRESET
#undef EISCONN
#undef ENOTCONN
#undef ETOOMANYREFS
#undef EDQUOT
#undef ESTALE
#undef ENOTSUP
#undef ENOMEDIUM
#undef EILSEQ
#undef EOVERFLOW
#undef ECANCELED
#undef ENOTRECOVERABLE
#undef EOWNERDEAD
#undef EWOULDBLOCK
#undef EDEADLOCK

// A new number has to be entered three times: in KV_ERRNO_LIST, as an #undef and as a define here.
// Without the #undef the host's macro could clash with this one; without the define the name would
// be gone.
#define EPERM 1
#define ENOENT 2
#define ESRCH 3
// entropy.cpp compares the host's errno with this after getrandom(); that works because 4 means
// the same on both sides.
#define EINTR 4
#define EIO 5
#define ENXIO 6
#define E2BIG 7
#define ENOEXEC 8
#define EBADF 9
#define ECHILD 10
#define EAGAIN 11
#define ENOMEM 12
#define EACCES 13
#define EFAULT 14
#define ENOTBLK 15
#define EBUSY 16
#define EEXIST 17
#define EXDEV 18
#define ENODEV 19
#define ENOTDIR 20
#define EISDIR 21
#define EINVAL 22
#define ENFILE 23
#define EMFILE 24
#define ENOTTY 25
#define ETXTBSY 26
#define EFBIG 27
#define ENOSPC 28
#define ESPIPE 29
#define EROFS 30
#define EMLINK 31
#define EPIPE 32
#define EDOM 33
#define ERANGE 34
// From here on the numbers can part from the host's. Linux commonly has ENOMSG at 42, so a raw
// host errno of 42 matches no name in this header.
#define ENOMSG 35
#define EIDRM 36
// Linux commonly uses 35 for this, which is ENOMSG here: a host number passed on untranslated
// would turn a deadlock into a missing message.
#define EDEADLK 45
#define ENOLCK 46
// Some numbers, such as 60 to 63 here, happen to agree with Linux as well; that does not make the
// range around them comparable.
#define ENOSTR 60
#define ENODATA 61
#define ETIME 62
#define ENOSR 63
#define ENOLINK 67
#define EPROTO 71
#define EMULTIHOP 74
#define EBADMSG 77
// 88 is ENOTSOCK on common Linux hosts, whose own ENOSYS is 38.
#define ENOSYS 88
#define ENOTEMPTY 90
#define ENAMETOOLONG 91
#define ELOOP 92
// Separate from ENOTSUP (134) here, while Linux gives both names 95. Code that means to accept
// either has to test for both.
#define EOPNOTSUPP 95
#define EPFNOSUPPORT 96
#define ECONNRESET 104
#define ENOBUFS 105
#define EAFNOSUPPORT 106
#define EPROTOTYPE 107
#define ENOTSOCK 108
#define ENOPROTOOPT 109
#define ESHUTDOWN 110
#define ECONNREFUSED 111
#define EADDRINUSE 112
#define ECONNABORTED 113
#define ENETUNREACH 114
#define ENETDOWN 115
// Linux's usual 110 for a timeout is ESHUTDOWN in this numbering.
#define ETIMEDOUT 116
#define EHOSTDOWN 117
#define EHOSTUNREACH 118
#define EINPROGRESS 119
#define EALREADY 120
#define EDESTADDRREQ 121
#define EMSGSIZE 122
#define EPROTONOSUPPORT 123
#define ESOCKTNOSUPPORT 124
#define EADDRNOTAVAIL 125
#define ENETRESET 126
#define EISCONN 127
#define ENOTCONN 128
#define ETOOMANYREFS 129
#define EDQUOT 132
#define ESTALE 133
// Having its own number lets ENOTSUP stand beside EOPNOTSUPP in one switch, which would be a
// duplicate case with Linux's numbers.
#define ENOTSUP 134
#define ENOMEDIUM 135
#define EILSEQ 138
#define EOVERFLOW 139
#define ECANCELED 140
#define ENOTRECOVERABLE 141
#define EOWNERDEAD 142
// An alias, not a number of its own, so KV_ERRNO_LIST leaves it out: a switch built from the list
// would otherwise hold 11 twice. It expands to EAGAIN, so the two compare equal.
#define EWOULDBLOCK EAGAIN
// An alias as well: it expands to 45 through EDEADLK.
#define EDEADLOCK EDEADLK
