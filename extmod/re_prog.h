// Compiled regular expressions: the byte program, its instruction set, the compiler's two passes and the
// backtracking matcher. Relies on py/qnconfig.h only; the matcher raises through the runtime (stack, pending).
#pragma once
#include "py/qnconfig.h"

// Opcodes; operands follow the opcode byte. Offsets are signed bytes relative to the next instruction.
enum : byte {
    CHAR = 0x01,         // byte c
    ANY = 0x02,          // any byte, newline included
    CLASS = 0x03,        // count n, then n (lo, hi) pairs
    CLASS_NOT = 0x04,    // as CLASS, complemented
    NAMED_CLASS = 0x05,  // letter d D s S w W
    BOL = 0x50,          // only at the start of the whole subject
    EOL = 0x51,          // only at the end of the subject
    JMP = 0x60,          // offset
    SPLIT = 0x61,        // next first, then the target
    RSPLIT = 0x62,       // the target first, then next
    SAVE = 0x7e,         // capture slot k
    MATCH = 0x7f,
};

// A class pair whose lo byte is 0 is not a range: hi is then a named-class letter, or 0 for the NUL
// byte itself (so a range that starts at NUL is stored as (0, 0) and (1, hi)), or RE_CLASS_PAIR_WIDE.
#define RE_CLASS_PAIR_SPECIAL (0)
// In a str pattern, a range of characters beyond ASCII: the pair (0, 1), then three more pairs holding
// the first and last code points in three bytes each, most significant first. Counted as four pairs.
#define RE_CLASS_PAIR_WIDE (1)
#define RE_CLASS_WIDE_PAIRS (4)

// The program: a lazy any-byte loop for searching, SAVE 0, the pattern's code, SAVE 1, MATCH.
typedef struct _ByteProg {
    int bytelen;  // code bytes
    int len;      // instructions
    int sub;      // capturing groups
    byte insts[];
} ByteProg;

#define RE_SEARCH_LOOP_BYTES (5)  // RSPLIT +3, ANY, JMP -5; SAVE 0 follows
#define RE_MAX_GROUPS (63)     // SAVE 2g+1 must fit a signed byte

// Code bytes the pattern compiles to (prologue and epilogue included), or -1 for a syntax error: a
// trailing backslash, an unclosed class or group, a quantifier with nothing to repeat. A str pattern
// (is_str) is UTF-8: a quantifier then repeats the whole character before it, not its last byte.
int re_sizecode(const byte *re, size_t len, bool is_str = false);
// Emits the program into prog, which has room for exactly bytelen code bytes (the measured size). False
// when an offset, a group slot or a class count does not fit its byte, or when a `)` ends the pattern
// early. May raise the recursion-depth error for groups nested too deeply for the machine stack.
bool re_compile(const byte *re, size_t len, ByteProg *prog, int bytelen, bool is_str = false);

// What may be matched: `^` holds only at begin_line, consuming stops at end. In a str subject (is_str)
// `.`, a negated class and a complemented named class consume a whole UTF-8 character.
typedef struct _Subject {
    const byte *begin_line;
    const byte *begin;
    const byte *end;
    bool is_str;
} Subject;

// Runs the program from pc (the first byte for a search, the SAVE 0 after the prologue for an anchored
// match) with caps[0 .. ncaps) cleared by the caller. True on a match, caps then holding its slots. Runs
// background callbacks and raises a pending exception as it goes; deep backtracking raises the
// recursion-depth error. A loop over a one-character atom runs without a level per repetition, and a
// loop whose body matched nothing is not entered again at the same place.
bool re_exec(const byte *pc, const Subject *input, const byte **caps, int ncaps);

// The program's anchored entry point.
static inline const byte *re_prog_match_start(const ByteProg *prog) {
    return prog->insts + RE_SEARCH_LOOP_BYTES;
}
