// Names: parsing a path component into its long name and short-name candidate, the short-name text and
// checksum, and unique short aliases with numeric tails.
#include "platform/fatfs/ff_internal.h"

#include <string.h>

// Turns one path component at a time into the two forms a FAT directory works with: the UTF-16
// long name in the volume's lfnbuf, and an 11-byte space-padded candidate plus flags in dp->fn.
// ff_create_name fills both, and ff_gen_short_name later turns the candidate into an alias the
// directory does not hold yet. lfnbuf is shared by the whole volume, so parsing another component
// overwrites it and the alias has to be made before that. ff_sfn_text and ff_sum_sfn take finished
// 11-byte names as input.
static bool is_separator(TCHAR c) {
    return c == '/' || c == '\\';
}

// Characters a long name may not hold.
static bool bad_lfn_char(WCHAR c) {
    return c < 0x20 || c == 0x7F || (c < 0x80 && strchr("\"*:<>?|", (int)c) != nullptr);
}

// Characters valid in a long name but not in a short one.
static bool bad_sfn_char(WCHAR c) {
    return c >= 0x80 || strchr("+,;=[]", (int)c) != nullptr;
}

// Converts the characters lfn[from..to) into at most max short-name bytes. Returns the bytes written.
static UINT fill_sfn_part(const WCHAR *lfn, UINT from, UINT to, BYTE *out, UINT max, BYTE *cf, BYTE lower_flag,
                          BYTE *cases) {
    UINT n = 0;
    for (UINT i = from; i < to; i++) {
        WCHAR c = lfn[i];
        // Dropped, not replaced: "my file" gives MYFILE, and NS_LOSS records that the short form
        // no longer spells the name.
        if (c == ' ' || c == '.') {
            *cf |= NS_LOSS;
            continue;
        }
        if (n == max) {
            *cf |= NS_LOSS;
            break;
        }
        if (bad_sfn_char(c)) {
            *cf |= NS_LOSS;
            c = '_';
        } else if (c >= 'a' && c <= 'z') {
            *cases |= lower_flag;
            c = (WCHAR)(c - 0x20);
        } else if (c >= 'A' && c <= 'Z') {
            *cases |= (BYTE)(lower_flag << 1);
        }
        out[n++] = (BYTE)c;
    }
    return n;
}

FRESULT ff_create_name(DIR *dp, const TCHAR **path) {
    WCHAR *lfn = dp->obj.fs->lfnbuf;
    const TCHAR *p = *path;
    UINT di = 0;
    while (*p != 0 && !is_separator(*p)) {
        WCHAR u[2];
        int n = ff_utf8_next(&p, u);
        // n < 0 must be caught before the cast to UINT. A surrogate pair counts as two units, and
        // stopping at FF_MAX_LFN leaves lfn[di] for the terminator.
        if (n < 0 || (n == 1 && bad_lfn_char(u[0])) || di + (UINT)n > FF_MAX_LFN) {
            return FR_INVALID_NAME;
        }
        lfn[di++] = u[0];
        if (n == 2) {
            lfn[di++] = u[1];
        }
    }
    while (is_separator(*p)) {
        p++;
    }
    *path = p;
    BYTE last = *p == 0 ? NS_LAST : 0;
    BYTE *fn = dp->fn;
    memset(fn, ' ', 11);

    // Must come before the trimming below, which would strip both names to nothing. ff_follow_path
    // tells ".." from "." by fn[1].
    if ((di == 1 && lfn[0] == '.') || (di == 2 && lfn[0] == '.' && lfn[1] == '.')) {
        lfn[di] = 0;
        memset(fn, '.', di);
        fn[NSFLAG] = last | NS_DOT;
        return FR_OK;
    }
    // Trailing dots and spaces are not part of a name.
    while (di > 0 && (lfn[di - 1] == ' ' || lfn[di - 1] == '.')) {
        di--;
    }
    if (di == 0) {
        return FR_INVALID_NAME;
    }
    lfn[di] = 0;

    BYTE cf = 0;
    UINT si = 0;
    while (lfn[si] == ' ' || lfn[si] == '.') {
        si++;
    }
    if (si > 0) {
        cf |= NS_LOSS;
    }
    UINT dot = di;
    // The last dot splits body and extension: "a.tar.gz" becomes ATAR and GZ, with loss. Leading
    // dots lie before si and do not count, so ".profile" is all body.
    for (UINT i = di; i > si; i--) {
        if (lfn[i - 1] == '.') {
            dot = i - 1;
            break;
        }
    }
    // cases: bit 0 lower body, bit 1 upper body, bit 2 lower ext, bit 3 upper ext.
    BYTE cases = 0;
    UINT nb = fill_sfn_part(lfn, si, dot, fn, 8, &cf, 0x01, &cases);
    if (dot < di) {
        fill_sfn_part(lfn, dot + 1, di, fn + 8, 3, &cf, 0x04, &cases);
    }
    if (nb == 0) {
        cf |= NS_LOSS;
        fn[0] = '_';
    }
    if (cf & NS_LOSS) {
        cf |= NS_LFN;
    } else if ((cases & 0x03) == 0x03 || (cases & 0x0C) == 0x0C) {
        cf |= NS_LFN;  // mixed case needs the long name to keep it
    } else {
        // One case per part fits in flags: "readme.TXT" sets only NS_BODY, while "ReadMe.txt" took
        // the branch above.
        if (cases & 0x01) {
            cf |= NS_BODY;
        }
        if (cases & 0x04) {
            cf |= NS_EXT;
        }
    }
    fn[NSFLAG] = cf | last;
    return FR_OK;
}

// Rotates the 8-bit sum right by one, then adds the next byte, so order counts: after 'A' (0x41) a
// space gives 0x80 + 0x20 + 0x20 = 0xC0. Long-name entries store this sum to tie them to their
// short entry, so it has to be taken from the final alias.
BYTE ff_sum_sfn(const BYTE *dir) {
    BYTE sum = 0;
    for (UINT i = 0; i < 11; i++) {
        sum = (BYTE)(((sum & 1) << 7) + (sum >> 1) + dir[i]);
    }
    return sum;
}

void ff_sfn_text(const BYTE *dir, bool lower, TCHAR *out) {
    WCHAR w[12];
    UINT n = 0;
    BYTE nt = lower ? dir[DIR_NTres] : 0;
    for (UINT i = 0; i < 11; i++) {
        BYTE c = dir[i];
        if (c == ' ') {
            continue;
        }
        // DDEM in the first byte marks a deleted entry, so a name that really starts with it is
        // stored with RDDEM.
        if (i == 0 && c == RDDEM) {
            c = DDEM;
        }
        if (i == 8) {
            w[n++] = '.';
        }
        WCHAR u = ff_oem2uni(c);
        if (u >= 'A' && u <= 'Z' && (nt & (i < 8 ? NTRES_LOWER_BODY : NTRES_LOWER_EXT))) {
            u = (WCHAR)(u + 0x20);
        }
        w[n++] = u;
    }
    // On overflow the converter returns 0 without terminating out.
    if (ff_utf16_to_utf8(w, n, out, FF_SFN_BUF + 1) == 0) {
        out[0] = 0;
    }
}

// True when an entry in dp's directory has the short name fn.
static FRESULT sfn_exists(DIR *dp, const BYTE *fn, bool *exists) {
    DIR scan = *dp;
    *exists = false;
    FRESULT res = ff_dir_sdi(&scan, 0);
    while (res == FR_OK) {
        if ((res = ff_move_window(scan.obj.fs, scan.sect)) != FR_OK) {
            return res;
        }
        const BYTE *e = ff_dir_entry(&scan);
        if (e[0] == 0) {
            return FR_OK;
        }
        if (e[0] != DDEM && (e[DIR_Attr] & AM_MASK) != AM_LFN && memcmp(e, fn, 11) == 0) {
            *exists = true;
            return FR_OK;
        }
        res = ff_dir_next(&scan, false);
    }
    return res == FR_NO_FILE ? FR_OK : res;
}

// Writes base, '~' and n into eight bytes, shortening the base to make room: LONGNAME with n = 12
// has two digits, so 7 - 2 = 5 letters stay and LONGN~12 results. More than seven digits would
// wrap 7 - nd.
static UINT put_tail(BYTE *fn, const BYTE *base, UINT blen, UINT n) {
    char digits[8];
    UINT nd = 0;
    do {
        digits[nd++] = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    UINT plen = blen < 7 - nd ? blen : 7 - nd;
    memset(fn, ' ', 8);
    memcpy(fn, base, plen);
    fn[plen] = '~';
    for (UINT i = 0; i < nd; i++) {
        fn[plen + 1 + i] = (BYTE)digits[nd - 1 - i];
    }
    return plen;
}

// The scan below reads tails of at most three digits, so a larger limit needs that test widened
// too.
#define MAX_TAIL 999

FRESULT ff_gen_short_name(DIR *dp) {
    BYTE *fn = dp->fn;
    BYTE base[8];
    memcpy(base, fn, 8);
    UINT blen = 8;
    while (blen > 0 && base[blen - 1] == ' ') {
        blen--;
    }
    // One pass over the directory collects the tails already taken for this base and extension.
    BYTE used[(MAX_TAIL + 8) / 8];
    memset(used, 0, sizeof(used));
    bool plain_taken = false;
    DIR scan = *dp;
    FRESULT res = ff_dir_sdi(&scan, 0);
    while (res == FR_OK) {
        if ((res = ff_move_window(scan.obj.fs, scan.sect)) != FR_OK) {
            return res;
        }
        const BYTE *e = ff_dir_entry(&scan);
        if (e[0] == 0) {
            break;
        }
        if (e[0] != DDEM && (e[DIR_Attr] & AM_MASK) != AM_LFN && !(e[DIR_Attr] & AM_VOL) &&
            memcmp(e + 8, fn + 8, 3) == 0) {
            if (memcmp(e, fn, 8) == 0) {
                plain_taken = true;
            }
            UINT elen = 8;
            while (elen > 0 && e[elen - 1] == ' ') {
                elen--;
            }
            UINT t = elen;
            while (t > 0 && e[t - 1] >= '0' && e[t - 1] <= '9') {
                t--;
            }
            UINT nd = elen - t;
            if (nd >= 1 && nd <= 3 && t >= 1 && e[t - 1] == '~') {
                UINT n = 0;
                for (UINT i = t; i < elen; i++) {
                    n = n * 10 + (e[i] - '0');
                }
                UINT plen = blen < 7 - nd ? blen : 7 - nd;
                // Counts only tails that put_tail would build for this base: with LONGNAME,
                // LONGNA~1 marks 1 (six letters kept), but LO~1 cannot clash and is ignored.
                if (n >= 1 && t - 1 == plen && memcmp(e, base, plen) == 0) {
                    used[n / 8] |= (BYTE)(1u << (n % 8));
                }
            }
        }
        res = ff_dir_next(&scan, false);
    }
    if (res != FR_OK && res != FR_NO_FILE) {
        return res;
    }
    // A lossless name keeps its plain form, even if mixed case gave it a long name.
    if (!(fn[NSFLAG] & NS_LOSS) && !plain_taken) {
        return FR_OK;
    }
    for (UINT n = 1; n <= MAX_TAIL; n++) {
        if (!(used[n / 8] & (1u << (n % 8)))) {
            put_tail(fn, base, blen, n);
            return FR_OK;
        }
    }
    // Every short tail is taken: mix a hash of the long name into the base.
    const WCHAR *lfn = dp->obj.fs->lfnbuf;
    // FNV-1a over the UTF-16 units; the seed gives a fresh value after a clash. Two base
    // characters, four hex digits and "~1" fill at most eight bytes, and each candidate needs its
    // own scan because used[] does not cover it.
    for (UINT seed = 0; seed < 64; seed++) {
        DWORD h = 0x811C9DC5u ^ seed;
        for (UINT i = 0; lfn[i] != 0; i++) {
            h = (h ^ lfn[i]) * 0x01000193u;
        }
        BYTE hashed[8];
        UINT keep = blen < 2 ? blen : 2;
        memcpy(hashed, base, keep);
        for (UINT i = 0; i < 4; i++) {
            hashed[keep + i] = (BYTE)"0123456789ABCDEF"[(h >> (12 - 4 * i)) & 0xF];
        }
        put_tail(fn, hashed, keep + 4, 1);
        bool exists;
        if ((res = sfn_exists(dp, fn, &exists)) != FR_OK) {
            return res;
        }
        if (!exists) {
            return FR_OK;
        }
    }
    return FR_DENIED;
}
