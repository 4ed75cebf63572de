// The pattern compiler: one recursive translator run twice, first to measure the code, then to emit it.
// Relies on extmod/re_prog.h and the machine-stack guard of py/stackctrl.h (groups nest by recursion).
#include <string.h>
#include "extmod/re_prog.h"
#include "py/stackctrl.h"

typedef struct _re_translator_t {
    const byte *p;    // next pattern byte
    const byte *end;  // end of the pattern
    byte *code;       // null while measuring
    int cap;          // room in code
    int pc;           // code bytes so far
    int len;          // instructions so far
    int sub;          // capturing groups so far
    bool error;       // a value did not fit its byte, or the code its room
    bool is_str;      // UTF-8 pattern: a multi-byte character is one atom
} re_translator_t;

static void put(re_translator_t *t, byte b) {
    if (t->code != nullptr) {
        if (t->pc < t->cap) {
            t->code[t->pc] = b;
        } else {
            t->error = true;
        }
    }
    t->pc++;
}

static void put_op(re_translator_t *t, byte op) {
    put(t, op);
    t->len++;
}

static void set(re_translator_t *t, int at, byte b) {
    if (t->code != nullptr && at < t->cap) {
        t->code[at] = b;
    }
}

// Opens n bytes at position at, moving the code after it up.
static void make_room(re_translator_t *t, int at, int n) {
    if (t->code != nullptr) {
        if (t->pc + n > t->cap) {
            t->error = true;
        } else {
            memmove(t->code + at + n, t->code + at, (size_t)(t->pc - at));
        }
    }
    t->pc += n;
}

// The offset operand that leads from next (the byte after the instruction) to target.
static byte rel(re_translator_t *t, int next, int target) {
    int d = target - next;
    if (d < -128 || d > 127) {
        t->error = true;
        return 0;
    }
    return (byte)(int8_t)d;
}

// Inserts a two-byte branch instruction at `at` whose target is target (a position after the insertion).
static void insert_branch(re_translator_t *t, int at, byte op, int target) {
    make_room(t, at, 2);
    t->len++;
    set(t, at, op);
    set(t, at + 1, rel(t, at + 2, target));
}

static bool is_named_class(byte c) {
    switch (c) {
        case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
            return true;
        default:
            return false;
    }
}

static byte unescape(byte c) {
    switch (c) {
        case 'a': return 7;
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'v': return 11;
        default: return c;
    }
}

// The slot operand of a SAVE; groups beyond RE_MAX_GROUPS do not fit.
static void put_save(re_translator_t *t, int slot) {
    put_op(t, SAVE);
    if (slot > 2 * RE_MAX_GROUPS + 1) {
        t->error = true;
    }
    put(t, (byte)slot);
}

// One class element as pairs: a range starting at NUL is split so that its first pair cannot read as a
// named class. Returns the number of pairs.
static int put_class_range(re_translator_t *t, byte lo, byte hi) {
    int pairs = 0;
    if (lo == 0) {
        put(t, RE_CLASS_PAIR_SPECIAL);
        put(t, 0);
        pairs++;
        if (hi == 0) {
            return pairs;
        }
        lo = 1;
    }
    put(t, lo);
    put(t, hi);
    return pairs + 1;
}

// The character whose lead byte c was just taken: its code point, the pattern moved past its continuation
// bytes (a str pattern is valid UTF-8).
static uint32_t take_char(re_translator_t *t, byte c) {
    if (c < 0xc0) {
        return c;
    }
    int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
    uint32_t cp = c & (0x3f >> more);
    while (more-- > 0 && t->p < t->end) {
        cp = (cp << 6) | (*t->p++ & 0x3f);
    }
    return cp;
}

static void put_code_point(re_translator_t *t, uint32_t cp) {
    put(t, (byte)(cp >> 16));
    put(t, (byte)(cp >> 8));
    put(t, (byte)cp);
}

// `[...]` after its `[`: the opcode, the pair count and the pairs. False when the pattern ends inside.
static bool compile_class(re_translator_t *t) {
    byte op = CLASS;
    if (t->p < t->end && *t->p == '^') {
        op = CLASS_NOT;
        t->p++;
    }
    put_op(t, op);
    int count_at = t->pc;
    put(t, 0);
    int count = 0;
    for (;;) {
        if (t->p >= t->end) {
            return false;
        }
        byte c = *t->p++;
        if (c == ']') {
            break;
        }
        if (c == '\\') {
            if (t->p >= t->end) {
                return false;
            }
            c = *t->p++;
            if (is_named_class(c)) {
                put(t, RE_CLASS_PAIR_SPECIAL);
                put(t, c);
                count++;
                continue;
            }
            c = unescape(c);
        }
        uint32_t lo = t->is_str ? take_char(t, c) : c, hi = lo;
        if (t->end - t->p >= 2 && t->p[0] == '-' && t->p[1] != ']') {
            byte h = t->p[1];  // the upper end is taken literally
            t->p += 2;
            hi = t->is_str ? take_char(t, h) : h;
        }
        if (hi >= 0x80 && t->is_str) {
            put(t, RE_CLASS_PAIR_SPECIAL);
            put(t, RE_CLASS_PAIR_WIDE);
            put_code_point(t, lo);
            put_code_point(t, hi);
            count += RE_CLASS_WIDE_PAIRS;
            continue;
        }
        count += put_class_range(t, (byte)lo, (byte)hi);
    }
    if (count > 255) {
        t->error = true;
    }
    set(t, count_at, (byte)count);
    return true;
}

// Wraps the atom that starts at term in the quantifier c (`?`, `*` or `+`), lazy or greedy.
static void quantify(re_translator_t *t, int term, byte c, bool lazy) {
    int atom_len = t->pc - term;
    switch (c) {
        case '?':
            insert_branch(t, term, lazy ? RSPLIT : SPLIT, term + 2 + atom_len);
            break;
        case '*':
            // SPLIT past the atom and the JMP that leads back to the SPLIT.
            insert_branch(t, term, lazy ? RSPLIT : SPLIT, term + 2 + atom_len + 2);
            put_op(t, JMP);
            put(t, rel(t, t->pc + 1, term));
            break;
        default:  // '+'
            put_op(t, lazy ? SPLIT : RSPLIT);
            put(t, rel(t, t->pc + 1, term));
            break;
    }
}

// Translates one nesting level, stopping at its `)` or the end of the pattern. False on a syntax error.
static bool compile_level(re_translator_t *t) {
    qn_cstack_check();
    int start = t->pc;
    int term = -1;     // start of the most recent atom; -1 where no quantifier may follow
    int alt_jmp = -1;  // operand of the JMP that ends the previous alternative, -1 when there is none
    while (t->p < t->end && *t->p != ')') {
        int atom = t->pc;
        byte c = *t->p++;
        switch (c) {
            case '\\':
                if (t->p >= t->end) {
                    return false;
                }
                c = *t->p++;
                if (is_named_class(c)) {
                    put_op(t, NAMED_CLASS);
                    put(t, c);
                } else {
                    put_op(t, CHAR);
                    put(t, unescape(c));
                }
                break;
            case '.':
                put_op(t, ANY);
                break;
            case '[':
                if (!compile_class(t)) {
                    return false;
                }
                break;
            case '(': {
                bool capture = !(t->end - t->p >= 2 && t->p[0] == '?' && t->p[1] == ':');
                int group = 0;
                if (capture) {
                    group = ++t->sub;
                    put_save(t, 2 * group);
                } else {
                    t->p += 2;
                }
                if (!compile_level(t) || t->p >= t->end) {
                    return false;  // the group was not closed
                }
                t->p++;
                if (capture) {
                    put_save(t, 2 * group + 1);
                }
                break;
            }
            case '^':
                put_op(t, BOL);
                break;
            case '$':
                put_op(t, EOL);
                break;
            case '?':
            case '*':
            case '+': {
                if (term < 0) {
                    return false;  // nothing to repeat
                }
                bool lazy = t->p < t->end && *t->p == '?';
                t->p += lazy;
                quantify(t, term, c, lazy);
                term = -1;
                continue;
            }
            case '|':
                // Alternatives chain: each one's closing JMP leads to the next one's, the last past the end.
                if (alt_jmp >= 0) {
                    set(t, alt_jmp, rel(t, alt_jmp + 1, t->pc));
                }
                insert_branch(t, start, SPLIT, t->pc + 2 + 2);
                put_op(t, JMP);
                alt_jmp = t->pc;
                put(t, 0);
                term = -1;
                continue;
            default:
                put_op(t, CHAR);
                put(t, c);
                // The continuation bytes of a character belong to the same atom.
                while (t->is_str && c >= 0xc0 && t->p < t->end && (*t->p & 0xc0) == 0x80) {
                    put_op(t, CHAR);
                    put(t, *t->p++);
                }
                break;
        }
        term = atom;
    }
    if (alt_jmp >= 0) {
        set(t, alt_jmp, rel(t, alt_jmp + 1, t->pc));
    }
    return true;
}

// Runs the translator over the whole pattern between the fixed prologue and epilogue. Returns false on
// a syntax error; t->p then tells whether the pattern was consumed.
static bool translate(re_translator_t *t) {
    put_op(t, RSPLIT);
    put(t, 3);
    put_op(t, ANY);
    put_op(t, JMP);
    put(t, (byte)(int8_t)-5);
    put_save(t, 0);
    if (!compile_level(t)) {
        return false;
    }
    put_save(t, 1);
    put_op(t, MATCH);
    return true;
}

int re_sizecode(const byte *re, size_t len, bool is_str) {
    re_translator_t t = {re, re + len, nullptr, 0, 0, 0, 0, false, is_str};
    if (!translate(&t)) {
        return -1;
    }
    return t.pc;
}

bool re_compile(const byte *re, size_t len, ByteProg *prog, int bytelen, bool is_str) {
    re_translator_t t = {re, re + len, prog->insts, bytelen, 0, 0, 0, false, is_str};
    bool ok = translate(&t) && !t.error && t.p == t.end && t.pc == bytelen;
    prog->bytelen = t.pc;
    prog->len = t.len;
    prog->sub = t.sub;
    return ok;
}
