// Character handling for names: UTF-8 <-> UTF-16, case folding for case-blind lookup, and the
// IBM PC code page that short names on old media may use.
#include "platform/fatfs/ff_internal.h"

// Converts characters between the forms that names take: UTF-8 in path strings, UTF-16 in long
// names and code page 437 bytes in short ones. ff_utf8_next decodes one character per call and
// advances the caller's pointer, while ff_utf16_to_utf8 encodes a whole run. ff_wtoupper folds by
// range arithmetic and returns characters outside its ranges unchanged; it sees single UTF-16
// units, so characters above U+FFFF are not folded.
WCHAR ff_wtoupper(WCHAR c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') ? (WCHAR)(c - 0x20) : c;
    }
    // 0xF7 is the division sign, not a letter; 0xFF is handled apart because its capital lies
    // outside Latin-1.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return (WCHAR)(c - 0x20);
    }
    if (c == 0xFF) {
        return 0x178;
    }
    // Pairs sit side by side: 0x101 becomes 0x100 here, while in the next block 0x13A becomes
    // 0x139.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return (WCHAR)(c & ~1u);  // upper case at even code points
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return (c & 1) ? c : (WCHAR)(c - 1);  // upper case at odd code points
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) {
        return (WCHAR)(c - 0x20);
    }
    // Final sigma folds to the same capital as 0x3C3, so both forms match; subtracting 0x20 would
    // give 0x3A2, which is unassigned.
    if (c == 0x3C2) {
        return 0x3A3;
    }
    if (c >= 0x430 && c <= 0x44F) {
        return (WCHAR)(c - 0x20);
    }
    if (c >= 0x450 && c <= 0x45F) {
        return (WCHAR)(c - 0x50);
    }
    if (c >= 0xFF41 && c <= 0xFF5A) {
        return (WCHAR)(c - 0x20);
    }
    return c;
}

// Code page 437, bytes 0x80-0xFF.
static const WCHAR cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

WCHAR ff_oem2uni(BYTE c) {
    return c < 0x80 ? c : cp437_high[c - 0x80];
}

// Returns 1 or 2 units, 0 at the end of the string, or -1 for malformed input; *s moves only on
// success.
int ff_utf8_next(const TCHAR **s, WCHAR out[2]) {
    const BYTE *p = (const BYTE *)*s;
    DWORD c = p[0];
    if (c == 0) {
        return 0;
    }
    int extra;
    // Smallest value that needs this length. Without it the bytes C0 AF would decode to '/', a
    // separator that ff_create_name's own test never saw.
    DWORD min;
    if (c < 0x80) {
        extra = 0;
        min = 0;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        c &= 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        c &= 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        c &= 0x07;
        min = 0x10000;
    } else {
        return -1;
    }
    for (int i = 1; i <= extra; i++) {
        // A terminator fails this test too, so a cut-off sequence never reads past the end of the
        // string.
        if ((p[i] & 0xC0) != 0x80) {
            return -1;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return -1;  // overlong, out of range or an encoded surrogate
    }
    *s += extra + 1;
    if (c >= 0x10000) {
        // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
        // 0xDE00.
        c -= 0x10000;
        out[0] = (WCHAR)(0xD800 | (c >> 10));
        out[1] = (WCHAR)(0xDC00 | (c & 0x3FF));
        return 2;
    }
    out[0] = (WCHAR)c;
    return 1;
}

// len counts the terminator. Returns the bytes written without it, or 0 when the text does not
// fit, in which case dst is left unterminated.
UINT ff_utf16_to_utf8(const WCHAR *src, UINT n, TCHAR *dst, UINT len) {
    UINT o = 0;
    for (UINT i = 0; i < n; i++) {
        DWORD c = src[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (src[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // an unpaired surrogate
        }
        UINT need = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // Checked for the whole character plus the terminator, so no sequence is cut in half: a
        // three-byte character needs len of at least o + 4.
        if (o + need + 1 > len) {
            return 0;
        }
        if (need == 1) {
            dst[o++] = (TCHAR)c;
        } else if (need == 2) {
            dst[o++] = (TCHAR)(0xC0 | (c >> 6));
            dst[o++] = (TCHAR)(0x80 | (c & 0x3F));
        } else if (need == 3) {
            dst[o++] = (TCHAR)(0xE0 | (c >> 12));
            dst[o++] = (TCHAR)(0x80 | ((c >> 6) & 0x3F));
            dst[o++] = (TCHAR)(0x80 | (c & 0x3F));
        } else {
            dst[o++] = (TCHAR)(0xF0 | (c >> 18));
            dst[o++] = (TCHAR)(0x80 | ((c >> 12) & 0x3F));
            dst[o++] = (TCHAR)(0x80 | ((c >> 6) & 0x3F));
            dst[o++] = (TCHAR)(0x80 | (c & 0x3F));
        }
    }
    dst[o] = 0;
    return o;
}
