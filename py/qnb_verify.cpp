// Verifying function data from a compiled file. The prelude is decoded within the block; every
// instruction is decoded once to check its operands and mark instruction starts; then the code is
// followed from its first instruction, its jump targets and its handlers with an abstract value stack
// (what kind of word each slot holds) and the block stack, exactly as the interpreter moves them, so that
// no path can overrun the frame, pop below its block or hand an instruction a word it cannot take.
// Relies on py/qnb_verify.h, py/bc.h.
#include "py/qnb_verify.h"
#include <string.h>
#include "py/bc.h"
#include "py/misc.h"
#include "py/runtime.h"

QN_NORETURN static void invalid(void) {
    qn_raise_ValueError(QN_ERROR_TEXT("invalid .qnb file"));
}

// ---------------------------------------------------------------------------------------------------
// Bounded reading.

typedef struct _cursor_t {
    const byte *p;
    const byte *end;
} cursor_t;

static byte cursor_byte(cursor_t *c) {
    if (c->p >= c->end) {
        invalid();
    }
    return *c->p++;
}

// A var-int of at most max_bytes bytes, decoded as the interpreter decodes it.
static size_t cursor_uint(cursor_t *c, unsigned max_bytes) {
    size_t v = 0;
    byte b;
    unsigned n = 0;
    do {
        if (++n > max_bytes) {
            invalid();
        }
        b = cursor_byte(c);
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    return v;
}

// Skips a run of bytes ended by one with bit 7 clear (signature, size header) within max bytes.
static void cursor_skip_continued(cursor_t *c, unsigned max_bytes) {
    unsigned n = 0;
    while (cursor_byte(c) & 0x80) {
        if (++n >= max_bytes) {
            invalid();
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// The prelude.

#define MAX_STATE (0xffff)  // the frame records its state size in 16 bits
#define MAX_EXC_STACK (0xff)

typedef struct _fun_shape_t {
    qn_bytecode_signature_t sig;
    const byte *code;  // first instruction
    const byte *end;
    size_t n_free;      // leading positional slots holding closed-over cells
    size_t locals_min;  // slots the frame's locals need at least
    byte *is_cell;      // per slot: holds a cell for the whole call
} fun_shape_t;

static void decode_prelude(fun_shape_t *f, const byte *fun_data, size_t len, const qn_module_constants_t *constants,
                           size_t n_qstr) {
    cursor_t c = {fun_data, fun_data + len};
    cursor_skip_continued(&c, 12);
    const byte *ip = fun_data;
    qn_bytecode_decode_signature(&ip, &f->sig);
    cursor_skip_continued(&c, 8);
    size_t n_info;
    size_t n_cell;
    qn_bytecode_decode_size(&ip, &n_info, &n_cell);
    const qn_bytecode_signature_t *sig = &f->sig;
    if (sig->n_state == 0 || sig->n_state > MAX_STATE || sig->n_exc_stack > MAX_EXC_STACK ||
        sig->n_def_pos_args > sig->n_pos_args || n_info > (size_t)(c.end - ip) ||
        n_cell > (size_t)(c.end - ip) - n_info) {
        invalid();
    }
    size_t n_args = sig->n_pos_args + sig->n_kwonly_args + ((sig->scope_flags & QN_SCOPE_FLAG_VARARGS) ? 1 : 0) +
                    ((sig->scope_flags & QN_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
    if (n_args > sig->n_state) {
        invalid();
    }
    f->locals_min = n_args;
    f->is_cell = m_new0(byte, sig->n_state);

    // Source information: the name, one name per parameter (free variables are named "*"), the line table.
    cursor_t info = {ip, ip + n_info};
    if (cursor_uint(&info, 5) >= n_qstr) {
        invalid();
    }
    f->n_free = 0;
    for (size_t i = 0; i < sig->n_pos_args + sig->n_kwonly_args; i++) {
        size_t idx = cursor_uint(&info, 5);
        if (idx >= n_qstr) {
            invalid();
        }
        if (i == f->n_free && i < sig->n_pos_args && constants->qstr_table[idx] == QN_QSTR__star_) {
            f->is_cell[i] = 1;
            f->n_free++;
        }
    }
    while (info.p < info.end) {
        if (cursor_byte(&info) & 0x80) {
            cursor_byte(&info);  // a two-byte entry must end inside the table
        }
    }
    // The cell list.
    for (const byte *p = info.end; p < info.end + n_cell; p++) {
        if (*p >= sig->n_state) {
            invalid();
        }
        f->is_cell[*p] = 1;
        if ((size_t)*p + 1 > f->locals_min) {
            f->locals_min = (size_t)*p + 1;
        }
    }
    f->code = info.end + n_cell;
    f->end = fun_data + len;
    if (f->code >= f->end) {
        invalid();  // no instruction at all
    }
}

size_t qnb_free_var_count(const byte *fun_data, const qn_module_constants_t *constants) {
    qn_bytecode_prelude_t prelude;
    qn_bytecode_prelude_decode(fun_data, &prelude);
    const byte *p = prelude.arg_names;
    size_t n = 0;
    while (n < prelude.sig.n_pos_args && constants->qstr_table[qn_decode_uint(&p)] == QN_QSTR__star_) {
        n++;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------------
// Instructions.

typedef struct _insn_t {
    byte op;
    size_t arg;     // the operand (slot of the one-byte local forms)
    byte extra;     // the byte after the operand, if any
    size_t target;  // jumps: the destination's offset from the first instruction
    size_t next;    // offset of the following instruction
} insn_t;

static void decode_insn(const fun_shape_t *f, size_t offset, insn_t *in) {
    cursor_t c = {f->code + offset, f->end};
    byte op = cursor_byte(&c);
    in->op = op;
    in->arg = 0;
    in->extra = 0;
    in->target = 0;
    unsigned format = qn_bc_format_table.f[op];
    switch (format & 7) {
        case QN_BC_FORMAT_BYTE:
            if (op >= QN_BC_LOAD_FAST_MULTI && op < QN_BC_LOAD_FAST_MULTI + QN_BC_FAST_MULTI_NUM) {
                in->arg = op - QN_BC_LOAD_FAST_MULTI;
            } else if (op >= QN_BC_STORE_FAST_MULTI && op < QN_BC_STORE_FAST_MULTI + QN_BC_FAST_MULTI_NUM) {
                in->arg = op - QN_BC_STORE_FAST_MULTI;
            }
            break;
        case QN_BC_FORMAT_QSTR:
        case QN_BC_FORMAT_VAR_UINT:
            in->arg = cursor_uint(&c, op == QN_BC_LOAD_CONST_SMALL_INT ? 6 : 5);
            break;
        case QN_BC_FORMAT_OFFSET: {
            byte b = cursor_byte(&c);
            ptrdiff_t v = b;
            bool two = (b & 0x80) != 0;
            if (two) {
                v = (b & 0x7f) | ((ptrdiff_t)cursor_byte(&c) << 7);
            }
            if (qn_bc_label_is_signed(op)) {
                v -= two ? QN_BC_LABEL_SIGNED_2_EXCESS : QN_BC_LABEL_SIGNED_1_EXCESS;
            }
            ptrdiff_t target = (c.p - f->code) + v;
            if (target < 0 || target >= f->end - f->code) {
                invalid();
            }
            in->target = (size_t)target;
            break;
        }
        default:
            invalid();  // not an opcode
    }
    if (format & QN_BC_FORMAT_EXTRA_BYTE) {
        in->extra = cursor_byte(&c);
    }
    in->next = (size_t)(c.p - f->code);
}

// ---------------------------------------------------------------------------------------------------
// The abstract frame: what each value-stack slot holds, and the block stack.

enum {
    W_OBJ = 1,     // an object
    W_CELL,        // a cell object (closed-over variable)
    W_LIST,        // the list, dict or set a comprehension or display fills
    W_DICT,
    W_SET,
    W_NAME,        // an interned string pushed as a constant: what a call takes as a keyword name
    W_NONE,        // None
    W_EXC,         // the exception a handler starts with
    W_MARK,        // None or the exception: what a finally or with handler starts with
    W_NULL,        // the null marker
    W_SELF,        // a method's self slot: an object or the null marker
    W_ITER0,       // the four slots of an iterator on the stack
    W_ITER1,
    W_ITER2,
    W_ITER3,
    W_RAW,         // a jump's destination, saved while a finally runs on the way
    W_RETVAL,      // a return value, saved while a finally runs on the way
    W_COUNT,       // the small int that resumes the jump or return after that finally
};

static inline bool is_obj(byte w) {
    return w >= W_OBJ && w <= W_MARK;
}

// What END_FINALLY, WITH_CLEANUP and a finally left by a jump may find as a handler's marker: never a
// small int, which the interpreter would take as a count resuming a jump.
static inline bool is_marker(byte w) {
    return w == W_NONE || w == W_EXC || w == W_MARK;
}

// The four slots FOR_ITER takes (top last): an iterator made on the stack, or the null marker and an
// iterator object (a comprehension's argument) with two unused slots.
static bool is_iterator_block(const byte *s) {
    return (s[0] == W_ITER0 && s[1] == W_ITER1 && s[2] == W_ITER2 && s[3] == W_ITER3) ||
           (s[0] == W_NULL && is_obj(s[1]) && s[2] == W_NULL && s[3] == W_NULL);
}

#define BLOCK_EXCEPT (0)
#define BLOCK_FINALLY (1)
#define BLOCK_WITH (2)

typedef struct _vblock_t {
    uint32_t handler;      // offset of the handler
    uint16_t entry_depth;  // the stack depth the handler starts from
    uint16_t kind;
} vblock_t;

// A finally being run on the way out of a jump or a return (one per W_COUNT on the stack, in order):
// what the interpreter does when the finally's END_FINALLY resumes.
#define PEND_UNWIND (1)
#define PEND_RETURN (2)
typedef struct _pend_t {
    uint32_t dest;      // unwind: the destination
    uint8_t kind;       // PEND_*
    uint8_t remaining;  // unwind: blocks still to leave
    uint8_t drop_iter;  // unwind: an iterator under the destination goes too
    uint8_t unused;
} pend_t;

typedef struct _vstate_t {
    size_t depth;
    size_t n_blocks;
    size_t n_pend;
    byte *slots;
    vblock_t *blocks;
    pend_t *pends;
    struct _vstate_t *next;       // another state recorded at the same target
    struct _vstate_t *next_work;  // the next state to follow
    size_t offset;
    bool queued;
} vstate_t;

typedef struct _verifier_t {
    const fun_shape_t *f;
    const qn_module_constants_t *constants;
    qn_raw_code_t *const *children;
    size_t n_children;
    size_t code_len;
    size_t limit;  // deepest value stack the frame has room for
    byte *marks;   // per code offset: MARK_START, MARK_TARGET
    size_t n_targets;
    size_t *target_offsets;  // sorted
    vstate_t **recorded;     // per target: the states it is reached with (one per unwinding in progress)
    vstate_t *work;          // states to follow
    size_t n_states;
    vstate_t cur;            // the path being followed
} verifier_t;

#define MARK_START (1)
#define MARK_TARGET (2)

static void push(verifier_t *v, byte w) {
    if (v->cur.depth >= v->limit) {
        invalid();
    }
    v->cur.slots[v->cur.depth++] = w;
}

static size_t floor_depth(const vstate_t *s) {
    return s->n_blocks > 0 ? s->blocks[s->n_blocks - 1].entry_depth : 0;
}

// Slot i counted from the top (0 is TOS), which must exist above the innermost block's floor.
static byte peek(verifier_t *v, size_t i) {
    if (i >= v->cur.depth || v->cur.depth - 1 - i < floor_depth(&v->cur)) {
        invalid();
    }
    return v->cur.slots[v->cur.depth - 1 - i];
}

static void pop(verifier_t *v, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (peek(v, i) >= W_RAW) {
            invalid();  // only the unwinding machinery removes what it saved
        }
    }
    v->cur.depth -= n;
}

static void pop_objs(verifier_t *v, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (!is_obj(peek(v, i))) {
            invalid();
        }
    }
    v->cur.depth -= n;
}

// The two default objects of a function: a tuple and a dict, None or the null marker each.
static void pop_defaults(verifier_t *v) {
    for (size_t i = 0; i < 2; i++) {
        byte w = peek(v, i);
        if (w != W_NULL && !is_obj(w)) {
            invalid();
        }
    }
    v->cur.depth -= 2;
}

static void need_room(verifier_t *v, size_t extra) {
    if (v->cur.depth + extra > v->limit) {
        invalid();
    }
}

static size_t target_index(const verifier_t *v, size_t offset) {
    size_t lo = 0;
    size_t hi = v->n_targets;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (v->target_offsets[mid] < offset) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;  // every offset asked for is a target
}

// What a slot holds where two paths meet: objects of different kinds are just objects (None or the
// exception stays a marker), a method's self slot may be either; anything else must agree.
static byte join(byte a, byte b) {
    if (a == b) {
        return a;
    }
    if (is_marker(a) && is_marker(b)) {
        return W_MARK;
    }
    if (is_obj(a) && is_obj(b)) {
        return W_OBJ;
    }
    bool self_a = a == W_SELF || a == W_NULL || is_obj(a);
    bool self_b = b == W_SELF || b == W_NULL || is_obj(b);
    if (self_a && self_b) {
        return W_SELF;
    }
    invalid();
}

// Joins a state into a target. Paths that meet there with the same unwinding in progress must agree on
// the depth and the blocks, and their slot kinds are joined (a state whose kinds get weaker is followed
// again); a different unwinding in progress (a finally run on the way out of another jump) is a state of
// its own, as the interpreter goes on differently from it.
static void merge(verifier_t *v, size_t offset, size_t depth, const byte *slots, size_t n_blocks,
                  const vblock_t *blocks, size_t n_pend, const pend_t *pends) {
    vstate_t **head = &v->recorded[target_index(v, offset)];
    vstate_t *s = *head;
    while (s != nullptr && (s->n_pend != n_pend || memcmp(s->pends, pends, n_pend * sizeof(pend_t)) != 0)) {
        s = s->next;
    }
    if (s == nullptr) {
        // States are bounded by the code's size, so a file cannot make the walk take unbounded time.
        if (++v->n_states > 4 * v->n_targets + 64) {
            invalid();
        }
        s = m_new_obj(vstate_t);
        s->depth = depth;
        s->n_blocks = n_blocks;
        s->n_pend = n_pend;
        s->slots = m_new(byte, depth + 1);
        memcpy(s->slots, slots, depth);
        s->blocks = m_new(vblock_t, n_blocks + 1);
        memcpy(s->blocks, blocks, n_blocks * sizeof(vblock_t));
        s->pends = m_new(pend_t, n_pend + 1);
        memcpy(s->pends, pends, n_pend * sizeof(pend_t));
        s->offset = offset;
        s->next = *head;
        *head = s;
    } else {
        if (s->depth != depth || s->n_blocks != n_blocks ||
            memcmp(s->blocks, blocks, n_blocks * sizeof(vblock_t)) != 0) {
            invalid();
        }
        bool weakened = false;
        for (size_t i = 0; i < depth; i++) {
            byte w = join(s->slots[i], slots[i]);
            weakened |= w != s->slots[i];
            s->slots[i] = w;
        }
        if (!weakened || s->queued) {
            return;
        }
    }
    s->queued = true;
    s->next_work = v->work;
    v->work = s;
}

static void merge_cur(verifier_t *v, size_t offset) {
    merge(v, offset, v->cur.depth, v->cur.slots, v->cur.n_blocks, v->cur.blocks, v->cur.n_pend, v->cur.pends);
}

// Saved counts in the first n slots (each has its record in pends, in order).
static size_t counts_below(const vstate_t *s, size_t n) {
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        k += s->slots[i] == W_COUNT;
    }
    return k;
}

// A finally or with handler run on the way out of a jump or a return: the stack up to `base`, then the
// saved word and the resuming count; the block stays until the handler's END_FINALLY.
static void enter_finally_on_the_way_out(verifier_t *v, const vblock_t *b, size_t base, byte saved, const pend_t *p) {
    if (base + 2 > v->limit || v->cur.n_pend >= v->f->sig.n_exc_stack) {
        invalid();
    }
    size_t n_pend = counts_below(&v->cur, base);
    byte keep[2] = {v->cur.slots[base], v->cur.slots[base + 1]};
    pend_t keep_pend = v->cur.pends[n_pend];
    v->cur.slots[base] = saved;
    v->cur.slots[base + 1] = W_COUNT;
    v->cur.pends[n_pend] = *p;
    merge(v, b->handler, base + 2, v->cur.slots, v->cur.n_blocks, v->cur.blocks, n_pend + 1, v->cur.pends);
    v->cur.slots[base] = keep[0];
    v->cur.slots[base + 1] = keep[1];
    v->cur.pends[n_pend] = keep_pend;
}

// A running finally left by a jump or a return: its marker (or the saved word and count of a finally
// itself run on the way out) goes from under the word on top.
static void cancel_running_finally(verifier_t *v) {
    byte marker = peek(v, 1);
    byte top = v->cur.slots[v->cur.depth - 1];
    if (marker == W_COUNT) {
        byte saved = peek(v, 2);
        if (saved != W_RAW && saved != W_RETVAL) {
            invalid();
        }
        v->cur.depth -= 2;
        v->cur.n_pend--;  // the topmost count: any above it went with the blocks already left
    } else if (is_marker(marker)) {
        v->cur.depth -= 1;
    } else {
        invalid();
    }
    v->cur.slots[v->cur.depth - 1] = top;
}

// The interpreter's unwind loop from the instruction at ip, with the destination on top of the stack.
static void continue_unwind(verifier_t *v, size_t ip, pend_t p) {
    while (p.remaining > 0) {
        p.remaining--;
        if (v->cur.n_blocks == 0) {
            invalid();
        }
        const vblock_t *b = &v->cur.blocks[v->cur.n_blocks - 1];
        if (b->kind != BLOCK_EXCEPT) {
            if (b->handler > ip) {
                // The finally runs first, from its block's own stack with the destination on top.
                if (v->cur.depth != (size_t)b->entry_depth + 1) {
                    invalid();
                }
                enter_finally_on_the_way_out(v, b, b->entry_depth, W_RAW, &p);
                return;
            }
            cancel_running_finally(v);
        }
        v->cur.n_blocks--;
    }
    v->cur.depth--;  // the destination
    if (p.drop_iter) {
        if (v->cur.depth < 4 || !is_iterator_block(&v->cur.slots[v->cur.depth - 4])) {
            invalid();
        }
        v->cur.depth -= 4;
    }
    if (v->cur.depth < floor_depth(&v->cur)) {
        invalid();
    }
    merge_cur(v, p.dest);
}

static void unwind_jump(verifier_t *v, size_t ip, const insn_t *in) {
    pend_t p = {(uint32_t)in->target, PEND_UNWIND, (uint8_t)(in->extra & 0x7f), (uint8_t)(in->extra >> 7), 0};
    if (p.remaining > v->cur.n_blocks) {
        invalid();
    }
    need_room(v, 1);
    v->cur.slots[v->cur.depth++] = W_RAW;
    continue_unwind(v, ip, p);
}

// The interpreter's return from the instruction at ip, with the value on top of the stack.
static void return_value(verifier_t *v, size_t ip) {
    byte value = peek(v, 0);
    if (!is_obj(value) && value != W_RETVAL) {
        invalid();
    }
    while (v->cur.n_blocks > 0) {
        const vblock_t *b = &v->cur.blocks[v->cur.n_blocks - 1];
        if (b->kind != BLOCK_EXCEPT) {
            if (b->handler > ip) {
                pend_t p = {0, PEND_RETURN, 0, 0, 0};
                enter_finally_on_the_way_out(v, b, b->entry_depth, W_RETVAL, &p);
                return;
            }
            cancel_running_finally(v);
        }
        v->cur.n_blocks--;
    }
}

static void setup_block(verifier_t *v, const insn_t *in, uint16_t kind) {
    if (v->cur.n_blocks >= v->f->sig.n_exc_stack) {
        invalid();
    }
    vblock_t *b = &v->cur.blocks[v->cur.n_blocks++];
    b->handler = (uint32_t)in->target;
    b->entry_depth = (uint16_t)v->cur.depth;
    b->kind = kind;
    // An exception arriving anywhere in the block resets the stack to here and pushes itself.
    need_room(v, 1);
    v->cur.slots[v->cur.depth] = W_EXC;
    merge(v, in->target, v->cur.depth + 1, v->cur.slots, v->cur.n_blocks, v->cur.blocks,
          counts_below(&v->cur, v->cur.depth), v->cur.pends);
}

static const qn_raw_code_t *child(verifier_t *v, size_t index) {
    if (index >= v->n_children) {
        invalid();
    }
    return v->children[index];
}

// One instruction at ip on the current path; returns false when the path does not go on to the next one.
static bool step(verifier_t *v, size_t ip, const insn_t *in) {
    byte op = in->op;
    size_t arg = in->arg;
    const fun_shape_t *f = v->f;
    if (op >= QN_BC_LOAD_CONST_SMALL_INT_MULTI && op < QN_BC_LOAD_FAST_MULTI) {
        push(v, W_OBJ);
        return true;
    }
    if (op >= QN_BC_LOAD_FAST_MULTI && op < QN_BC_LOAD_FAST_MULTI + QN_BC_FAST_MULTI_NUM) {
        op = QN_BC_LOAD_FAST_N;
    } else if (op >= QN_BC_STORE_FAST_MULTI && op < QN_BC_STORE_FAST_MULTI + QN_BC_FAST_MULTI_NUM) {
        op = QN_BC_STORE_FAST_N;
    } else if (op >= QN_BC_UNARY_OP_MULTI && op < QN_BC_UNARY_OP_MULTI + QN_BC_UNARY_OP_MULTI_NUM) {
        pop_objs(v, 1);
        push(v, W_OBJ);
        return true;
    } else if (op >= QN_BC_BINARY_OP_MULTI && op < QN_BC_BINARY_OP_MULTI + QN_BC_BINARY_OP_MULTI_NUM) {
        pop_objs(v, 2);
        push(v, W_OBJ);
        return true;
    }
    size_t n_pos = arg & 0xff;
    size_t n_kw = (arg >> 8) & 0xff;
    switch (op) {
        case QN_BC_LOAD_CONST_STRING:
            push(v, W_NAME);
            return true;
        case QN_BC_LOAD_NAME:
        case QN_BC_LOAD_GLOBAL:
        case QN_BC_LOAD_CONST_SMALL_INT:
        case QN_BC_LOAD_CONST_OBJ:
        case QN_BC_LOAD_DEREF:
        case QN_BC_LOAD_CONST_FALSE:
        case QN_BC_LOAD_CONST_TRUE:
        case QN_BC_LOAD_BUILD_CLASS:
        case QN_BC_MAKE_FUNCTION:
            push(v, W_OBJ);
            return true;
        case QN_BC_LOAD_NULL:
            push(v, W_NULL);
            return true;
        case QN_BC_LOAD_CONST_NONE:
            push(v, W_NONE);
            return true;
        case QN_BC_LOAD_FAST_N:
            push(v, f->is_cell[arg] ? W_CELL : W_OBJ);
            return true;
        case QN_BC_LOAD_ATTR:
        case QN_BC_GET_ITER:
        case QN_BC_YIELD_VALUE:
            pop_objs(v, 1);
            push(v, W_OBJ);
            return true;
        case QN_BC_LOAD_METHOD:
            pop_objs(v, 1);
            push(v, W_OBJ);
            push(v, W_SELF);
            return true;
        case QN_BC_LOAD_SUPER_METHOD:
            pop_objs(v, 3);
            push(v, W_OBJ);
            push(v, W_SELF);
            return true;
        case QN_BC_STORE_NAME:
        case QN_BC_STORE_GLOBAL:
        case QN_BC_STORE_FAST_N:
        case QN_BC_STORE_DEREF:
        case QN_BC_IMPORT_STAR:
        case QN_BC_POP_JUMP_IF_TRUE:
        case QN_BC_POP_JUMP_IF_FALSE:
            pop_objs(v, 1);
            if (op == QN_BC_POP_JUMP_IF_TRUE || op == QN_BC_POP_JUMP_IF_FALSE) {
                merge_cur(v, in->target);
            }
            return true;
        case QN_BC_DELETE_NAME:
        case QN_BC_DELETE_GLOBAL:
        case QN_BC_DELETE_FAST:
        case QN_BC_DELETE_DEREF:
            return true;
        case QN_BC_STORE_ATTR:
        case QN_BC_STORE_SUBSCR: {
            // The value (or null, to delete) under the object (and the index).
            size_t n = op == QN_BC_STORE_ATTR ? 1 : 2;
            byte value = peek(v, n);
            if (value != W_NULL && !is_obj(value)) {
                invalid();
            }
            pop_objs(v, n);
            pop(v, 1);
            return true;
        }
        case QN_BC_IMPORT_NAME:
        case QN_BC_LOAD_SUBSCR:
        case QN_BC_YIELD_FROM:
            pop_objs(v, 2);
            push(v, W_OBJ);
            return true;
        case QN_BC_IMPORT_FROM:
            if (!is_obj(peek(v, 0))) {
                invalid();
            }
            push(v, W_OBJ);
            return true;
        case QN_BC_MAKE_CLOSURE:
        case QN_BC_MAKE_CLOSURE_DEFARGS: {
            for (size_t i = 0; i < in->extra; i++) {
                if (peek(v, i) != W_CELL) {
                    invalid();
                }
            }
            pop(v, in->extra);
            if (op == QN_BC_MAKE_CLOSURE_DEFARGS) {
                pop_defaults(v);
            }
            push(v, W_OBJ);
            return true;
        }
        case QN_BC_MAKE_FUNCTION_DEFARGS:
            pop_defaults(v);
            push(v, W_OBJ);
            return true;
        case QN_BC_BUILD_TUPLE:
        case QN_BC_BUILD_LIST:
        case QN_BC_BUILD_SET:
        case QN_BC_BUILD_SLICE:
            pop_objs(v, arg);
            push(v, op == QN_BC_BUILD_LIST ? W_LIST : op == QN_BC_BUILD_SET ? W_SET : W_OBJ);
            return true;
        case QN_BC_BUILD_MAP:
            push(v, W_DICT);
            return true;
        case QN_BC_STORE_MAP:
            if (peek(v, 2) != W_DICT) {
                invalid();
            }
            pop_objs(v, 2);
            return true;
        case QN_BC_STORE_COMP: {
            size_t kind = arg & 3;
            size_t n_values = kind == 1 ? 2 : 1;
            static const byte collection[3] = {W_LIST, W_DICT, W_SET};
            if (kind > 2 || (arg >> 2) < n_values || peek(v, arg >> 2) != collection[kind]) {
                invalid();
            }
            pop_objs(v, n_values);
            return true;
        }
        case QN_BC_UNPACK_SEQUENCE:
        case QN_BC_UNPACK_EX: {
            size_t n = op == QN_BC_UNPACK_SEQUENCE ? arg : n_pos + n_kw + 1;
            pop_objs(v, 1);
            need_room(v, n);
            for (size_t i = 0; i < n; i++) {
                push(v, W_OBJ);
            }
            return true;
        }
        case QN_BC_CALL_FUNCTION:
        case QN_BC_CALL_FUNCTION_VAR_KW:
        case QN_BC_CALL_METHOD:
        case QN_BC_CALL_METHOD_VAR_KW: {
            bool var = op == QN_BC_CALL_FUNCTION_VAR_KW || op == QN_BC_CALL_METHOD_VAR_KW;
            bool method = op == QN_BC_CALL_METHOD || op == QN_BC_CALL_METHOD_VAR_KW;
            // From the top: the star bitmap, keyword pairs (a null name is a ** mapping), positionals,
            // then self (methods) and the callable.
            size_t i = 0;
            if (var && !is_obj(peek(v, i++))) {
                invalid();
            }
            for (size_t k = 0; k < n_kw; k++, i += 2) {
                byte name = peek(v, i + 1);
                if (!is_obj(peek(v, i)) || !(name == W_NAME || (var && name == W_NULL))) {
                    invalid();
                }
            }
            for (size_t k = 0; k < n_pos; k++, i++) {
                if (!is_obj(peek(v, i))) {
                    invalid();
                }
            }
            if (method) {
                byte self = peek(v, i++);
                if (self != W_SELF && self != W_NULL && !is_obj(self)) {
                    invalid();
                }
            }
            if (!is_obj(peek(v, i++))) {
                invalid();
            }
            pop(v, i);
            push(v, W_OBJ);
            return true;
        }
        case QN_BC_UNWIND_JUMP:
            unwind_jump(v, ip, in);
            return false;
        case QN_BC_JUMP:
            merge_cur(v, in->target);
            return false;
        case QN_BC_JUMP_IF_TRUE_OR_POP:
        case QN_BC_JUMP_IF_FALSE_OR_POP:
            if (!is_obj(peek(v, 0))) {
                invalid();
            }
            merge_cur(v, in->target);
            v->cur.depth--;
            return true;
        case QN_BC_SETUP_WITH:
            // The context manager becomes __exit__ and its self; the block starts above them.
            pop_objs(v, 1);
            push(v, W_OBJ);
            push(v, W_SELF);
            setup_block(v, in, BLOCK_WITH);
            push(v, W_OBJ);  // what __enter__ returned
            return true;
        case QN_BC_SETUP_EXCEPT:
        case QN_BC_SETUP_FINALLY:
            setup_block(v, in, op == QN_BC_SETUP_EXCEPT ? BLOCK_EXCEPT : BLOCK_FINALLY);
            return true;
        case QN_BC_WITH_CLEANUP: {
            // (exit, self, marker), or (exit, self, saved word, count) on the way out of a jump or return.
            if (v->cur.n_blocks == 0 || v->cur.blocks[v->cur.n_blocks - 1].kind != BLOCK_WITH) {
                invalid();
            }
            size_t base = v->cur.blocks[v->cur.n_blocks - 1].entry_depth;  // above exit and self
            bool resuming = v->cur.depth == base + 2 && v->cur.slots[base + 1] == W_COUNT;
            if (!resuming && !(v->cur.depth == base + 1 && is_marker(v->cur.slots[base]))) {
                invalid();
            }
            if (base < 2 || !is_obj(v->cur.slots[base - 2]) ||
                (v->cur.slots[base - 1] != W_SELF && !is_obj(v->cur.slots[base - 1]))) {
                invalid();
            }
            need_room(v, resuming ? 1 : 2);  // the call's arguments go above the top
            if (resuming) {
                v->cur.slots[base - 2] = v->cur.slots[base];
                v->cur.slots[base - 1] = W_COUNT;
                v->cur.depth = base;
            } else {
                // A true __exit__ result swallows the exception: None or the exception stays.
                v->cur.slots[base - 2] = join(v->cur.slots[base], W_NONE);
                v->cur.depth = base - 1;
            }
            return true;
        }
        case QN_BC_END_FINALLY: {
            if (v->cur.n_blocks == 0 || v->cur.depth == 0) {
                invalid();
            }
            byte marker = v->cur.slots[v->cur.depth - 1];
            v->cur.n_blocks--;
            if (marker == W_COUNT) {
                // Resumes the jump or return that ran this finally, from here.
                v->cur.depth--;
                pend_t p = v->cur.pends[--v->cur.n_pend];
                byte saved = peek(v, 0);
                if (p.kind == PEND_UNWIND && saved == W_RAW) {
                    continue_unwind(v, ip, p);
                } else if (p.kind == PEND_RETURN && saved == W_RETVAL) {
                    return_value(v, ip);
                } else {
                    invalid();
                }
                return false;
            }
            if (!is_marker(marker)) {
                invalid();
            }
            v->cur.depth--;
            if (v->cur.depth < floor_depth(&v->cur)) {
                invalid();
            }
            return true;
        }
        case QN_BC_POP_EXCEPT_JUMP:
            if (v->cur.n_blocks == 0) {
                invalid();
            }
            v->cur.n_blocks--;
            if (v->cur.depth < floor_depth(&v->cur)) {
                invalid();
            }
            merge_cur(v, in->target);
            return false;
        case QN_BC_GET_ITER_STACK:
            pop_objs(v, 1);
            need_room(v, 4);
            push(v, W_ITER0);
            push(v, W_ITER1);
            push(v, W_ITER2);
            push(v, W_ITER3);
            return true;
        case QN_BC_FOR_ITER:
            peek(v, 3);
            if (!is_iterator_block(&v->cur.slots[v->cur.depth - 4])) {
                invalid();
            }
            v->cur.depth -= 4;
            merge_cur(v, in->target);
            v->cur.depth += 4;
            push(v, W_OBJ);
            return true;
        case QN_BC_DUP_TOP:
        case QN_BC_DUP_TOP_TWO: {
            size_t n = op == QN_BC_DUP_TOP ? 1 : 2;
            byte w[2];
            for (size_t i = 0; i < n; i++) {
                w[i] = peek(v, n - 1 - i);
                if (w[i] >= W_ITER0) {
                    invalid();
                }
            }
            for (size_t i = 0; i < n; i++) {
                push(v, w[i]);
            }
            return true;
        }
        case QN_BC_POP_TOP:
            pop(v, 1);
            return true;
        case QN_BC_ROT_TWO:
        case QN_BC_ROT_THREE: {
            size_t n = op == QN_BC_ROT_TWO ? 2 : 3;
            for (size_t i = 0; i < n; i++) {
                if (peek(v, i) >= W_RAW) {
                    invalid();
                }
            }
            byte *s = &v->cur.slots[v->cur.depth - n];
            byte top = s[n - 1];
            memmove(s + 1, s, n - 1);
            s[0] = top;
            return true;
        }
        case QN_BC_RETURN_VALUE:
            return_value(v, ip);
            return false;
        case QN_BC_RAISE_LAST:
            return false;
        case QN_BC_RAISE_OBJ:
        case QN_BC_RAISE_FROM:
            pop_objs(v, op == QN_BC_RAISE_OBJ ? 1 : 2);
            return false;
        default:
            invalid();
    }
}

// Operand checks that do not depend on the path: names, constants, slots, children, counts.
static void check_operands(verifier_t *v, const insn_t *in, fun_shape_t *f, size_t n_qstr, size_t n_obj) {
    byte op = in->op;
    unsigned format = qn_bc_format_table.f[op] & 7;
    if (format == QN_BC_FORMAT_QSTR && in->arg >= n_qstr) {
        invalid();
    }
    bool slot_op = (op >= QN_BC_LOAD_FAST_N && op <= QN_BC_DELETE_DEREF) ||
                   (op >= QN_BC_LOAD_FAST_MULTI && op < QN_BC_STORE_FAST_MULTI + QN_BC_FAST_MULTI_NUM);
    if (slot_op) {
        if (in->arg >= f->sig.n_state) {
            invalid();
        }
        if (in->arg + 1 > f->locals_min) {
            f->locals_min = in->arg + 1;
        }
        bool deref = op == QN_BC_LOAD_DEREF || op == QN_BC_STORE_DEREF || op == QN_BC_DELETE_DEREF;
        bool writes = op == QN_BC_STORE_FAST_N || op == QN_BC_DELETE_FAST ||
                      (op >= QN_BC_STORE_FAST_MULTI && op < QN_BC_STORE_FAST_MULTI + QN_BC_FAST_MULTI_NUM);
        // A cell slot holds its cell for the whole call; only the cell operations reach into it.
        if ((deref && !f->is_cell[in->arg]) || (writes && f->is_cell[in->arg])) {
            invalid();
        }
    }
    switch (op) {
        case QN_BC_LOAD_CONST_OBJ:
            if (in->arg >= n_obj) {
                invalid();
            }
            break;
        case QN_BC_MAKE_FUNCTION:
        case QN_BC_MAKE_FUNCTION_DEFARGS:
        case QN_BC_MAKE_CLOSURE:
        case QN_BC_MAKE_CLOSURE_DEFARGS: {
            // A closure fills exactly the child's free variables with cells; a plain function has none.
            bool closure = op == QN_BC_MAKE_CLOSURE || op == QN_BC_MAKE_CLOSURE_DEFARGS;
            if (qnb_free_var_count(child(v, in->arg)->fun_data, v->constants) != (closure ? in->extra : 0)) {
                invalid();
            }
            break;
        }
        case QN_BC_BUILD_SLICE:
            if (in->arg != 2 && in->arg != 3) {
                invalid();
            }
            break;
        case QN_BC_UNPACK_EX:
        case QN_BC_CALL_FUNCTION:
        case QN_BC_CALL_FUNCTION_VAR_KW:
        case QN_BC_CALL_METHOD:
        case QN_BC_CALL_METHOD_VAR_KW:
            if (in->arg > 0xffff) {
                invalid();
            }
            break;
        default:
            break;
    }
}

void qnb_verify_fun_data(const byte *fun_data, size_t len, const qn_module_constants_t *constants, size_t n_qstr,
                         size_t n_obj, qn_raw_code_t *const *children, size_t n_children) {
    fun_shape_t f;
    decode_prelude(&f, fun_data, len, constants, n_qstr);
    verifier_t v;
    v.f = &f;
    v.constants = constants;
    v.children = children;
    v.n_children = n_children;
    v.code_len = (size_t)(f.end - f.code);
    v.marks = m_new0(byte, v.code_len);

    // Every instruction once: operands, starts and targets.
    insn_t in;
    for (size_t off = 0; off < v.code_len; off = in.next) {
        v.marks[off] |= MARK_START;
        decode_insn(&f, off, &in);
        check_operands(&v, &in, &f, n_qstr, n_obj);
        if ((qn_bc_format_table.f[in.op] & 7) == QN_BC_FORMAT_OFFSET) {
            v.marks[in.target] |= MARK_TARGET;
        }
    }
    v.n_targets = 1;  // the first instruction
    for (size_t off = 0; off < v.code_len; off++) {
        if ((v.marks[off] & MARK_TARGET) && !(v.marks[off] & MARK_START)) {
            invalid();  // into the middle of an instruction
        }
        v.n_targets += off > 0 && (v.marks[off] & MARK_TARGET);
    }
    v.marks[0] |= MARK_TARGET;
    v.target_offsets = m_new(size_t, v.n_targets);
    for (size_t off = 0, i = 0; off < v.code_len; off++) {
        if (v.marks[off] & MARK_TARGET) {
            v.target_offsets[i++] = off;
        }
    }
    if (f.locals_min > f.sig.n_state) {
        invalid();
    }
    v.limit = f.sig.n_state - f.locals_min;
    v.recorded = m_new0(vstate_t *, v.n_targets);
    v.work = nullptr;
    v.n_states = 0;
    v.cur.slots = m_new(byte, v.limit + 2);
    v.cur.blocks = m_new(vblock_t, f.sig.n_exc_stack + 1);
    v.cur.pends = m_new(pend_t, f.sig.n_exc_stack + 1);

    // Follow every path: from each recorded state until the path ends or meets another target.
    merge(&v, 0, 0, v.cur.slots, 0, v.cur.blocks, 0, v.cur.pends);
    while (v.work != nullptr) {
        vstate_t *s = v.work;
        v.work = s->next_work;
        s->queued = false;
        size_t off = s->offset;
        v.cur.depth = s->depth;
        v.cur.n_blocks = s->n_blocks;
        v.cur.n_pend = s->n_pend;
        memcpy(v.cur.slots, s->slots, s->depth);
        memcpy(v.cur.blocks, s->blocks, s->n_blocks * sizeof(vblock_t));
        memcpy(v.cur.pends, s->pends, s->n_pend * sizeof(pend_t));
        for (;;) {
            decode_insn(&f, off, &in);
            if (!step(&v, off, &in)) {
                break;
            }
            if (in.next >= v.code_len) {
                invalid();  // would run past the end of the code
            }
            off = in.next;
            if (v.marks[off] & MARK_TARGET) {
                merge_cur(&v, off);
                break;
            }
        }
    }
    // The working tables are garbage now; the collector takes them.
}
