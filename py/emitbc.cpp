// The bytecode emitter: lays out a scope's function data (signature, size header, names, line table,
// cells, bytecode), tracks the value-stack depth, and settles jump sizes over repeated emitting passes.
// Relies on py/emit.h, py/bc.h (formats), py/lexer.h (constant tokens), py/objexcept.h (errors).
#include <assert.h>
#include <string.h>
#include "py/bc.h"
#include "py/emit.h"
#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/qnstate.h"

// Turns a stream of qn_emit_bc_* calls into one block per scope, names and line table first and
// bytecode after them. The same calls are repeated for each pass: qn_emit_bc_start_pass rewinds
// the offsets, the operations advance them, and qn_emit_bc_end_pass keeps the sizes for the next
// pass. Earlier passes measure stack depth and size, and the emitting pass fills the block and is
// repeated until its layout equals the one it assumed. The operations funnel into emit_bc_pre for
// depth and the two emit_get_cur_to_write functions for space. Each pass therefore has to receive
// the same operations in the same order, with the stack-size pass before the code-size pass.
#define LABEL_UNSET ((size_t)-1)

// One instance serves scope after scope, so sizes, label offsets and counts left by one scope are
// stale until the stack-size and code-size passes of the next have replaced them. code_base holds
// code_info_size bytes of information followed by bytecode_size bytes of bytecode, and is handed
// to the raw code when the layout has settled.
struct _emit_t {
    byte dummy_data[QN_ENCODE_UINT_MAX_BYTES];  // target of writes that are only measured or are dead code
    pass_kind_t pass : 8;
    bool suppress;  // dead code: nothing is written until the next label
    int stack_size;
    qn_emit_common_t *emit_common;
    scope_t *scope;
    size_t last_source_line_offset;
    size_t last_source_line;
    size_t max_num_labels;
    size_t *label_offsets;  // this pass's offset once assigned, else the previous pass's
    size_t code_info_offset;
    size_t code_info_size;
    size_t bytecode_offset;
    size_t bytecode_size;
    byte *code_base;
    bool overflow;  // a jump does not fit its two-byte form
    uint16_t n_info;
    uint16_t n_cell;
    // Where the source-information section starts, and the n_info this pass wrote in the size header.
    size_t info_start;
    size_t n_info_in_header;
    size_t error_line;  // the latest line seen in any pass, for errors raised while emitting
    bool grew;  // an emitting pass needed more room than measured (the block is made larger)
};

// The zeroed emitter has no label table yet; emit_bc_set_max_num_labels has to supply one before a
// scope with labels goes past the scope pass.
emit_t *emit_bc_new(qn_emit_common_t *emit_common) {
    emit_t *emit = m_new0(emit_t, 1);
    emit->emit_common = emit_common;
    return emit;
}

// The count must cover the scope with the most labels, since the table is shared by all of them.
// Its contents start undefined and are filled in by the stack-size pass. Each call allocates a new
// table without releasing the previous one, so call it once per emitter.
void emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels) {
    emit->max_num_labels = max_num_labels;
    emit->label_offsets = (size_t *)m_malloc_without_collect(max_num_labels * sizeof(size_t));
}

// Releases the label table and the emitter but not code_base, because a finished block has been
// passed on to a raw code.
void emit_bc_free(emit_t *emit) {
    m_free(emit->label_offsets);
    m_del_obj(emit_t, emit);
}

pass_kind_t qn_emit_bc_get_pass(emit_t *emit) {
    return emit->pass;
}

int qn_emit_bc_get_stack_size(emit_t *emit) {
    return emit->stack_size;
}

// An error in source that the encodings cannot express, reported at the last recorded line.
QN_NORETURN static void emit_bc_error(emit_t *emit, qn_rom_error_text_t msg) {
    qn_obj_t exc = qn_obj_new_exception_msg(&qn_type_SyntaxError, msg);
    qn_obj_exception_add_traceback(exc, qn_emit_common_source_file(emit->emit_common), emit->error_line,
                                   emit->scope->simple_name);
    qn_raise_obj(exc);
}

// ---------------------------------------------------------------------------------------------------
// Writing. Only the emitting pass writes into the block; other passes measure.

static byte *emit_get_cur_to_write_code_info(void *env, size_t num_bytes_to_write) {
    emit_t *emit = (emit_t *)env;
    if (emit->pass == QN_PASS_SCOPE) {
        return emit->dummy_data;
    }
    size_t at = emit->code_info_offset;
    // The offset advances even when the bytes go to the dummy buffer; that is how a measuring pass
    // gets its size, and how an emitting pass that ran out of room learns how much it needs.
    emit->code_info_offset += num_bytes_to_write;
    if (emit->pass < QN_PASS_EMIT) {
        return emit->dummy_data;
    }
    // A write past the measured end is diverted to the dummy buffer instead of overrunning the
    // block. The grew flag then makes qn_emit_bc_end_pass allocate a larger one and ask for
    // another run.
    if (emit->code_info_offset > emit->code_info_size) {
        emit->grew = true;
        return emit->dummy_data;
    }
    return emit->code_base + at;
}

static void emit_write_code_info_byte(emit_t *emit, byte val) {
    *emit_get_cur_to_write_code_info(emit, 1) = val;
}

static void emit_write_code_info_qstr(emit_t *emit, qstr qst) {
    qn_encode_uint(emit, emit_get_cur_to_write_code_info, qn_emit_common_use_qstr(emit->emit_common, qst));
}

static byte *emit_get_cur_to_write_bytecode(void *env, size_t num_bytes_to_write) {
    emit_t *emit = (emit_t *)env;
    // Dead code does not move the offset, so it takes up no space in any pass and later labels and
    // jumps are computed as if it were absent.
    if (emit->suppress || emit->pass == QN_PASS_SCOPE) {
        return emit->dummy_data;
    }
    size_t at = emit->bytecode_offset;
    emit->bytecode_offset += num_bytes_to_write;
    if (emit->pass < QN_PASS_EMIT) {
        return emit->dummy_data;
    }
    if (emit->bytecode_offset > emit->bytecode_size) {
        emit->grew = true;
        return emit->dummy_data;
    }
    // Bytecode is placed after the information size of the previous pass. If that section comes
    // out at another length in this pass, the placement is wrong, which is why a changed size
    // forces a rerun.
    return emit->code_base + emit->code_info_size + at;
}

static void emit_write_bytecode_raw_byte(emit_t *emit, byte b1) {
    *emit_get_cur_to_write_bytecode(emit, 1) = b1;
}

// Applies the stack effect of the next instruction; the scope keeps the greatest depth.
static void emit_bc_pre(emit_t *emit, int stack_size_delta) {
    if (emit->pass == QN_PASS_SCOPE) {
        return;
    }
    assert(emit->stack_size + stack_size_delta >= 0);
    emit->stack_size += stack_size_delta;
    if (emit->stack_size > emit->scope->stack_size) {
        emit->scope->stack_size = (uint16_t)emit->stack_size;
    }
}

static void emit_write_bytecode_byte(emit_t *emit, int stack_adj, byte b1) {
    emit_bc_pre(emit, stack_adj);
    emit_write_bytecode_raw_byte(emit, b1);
}

static void emit_write_bytecode_byte_uint(emit_t *emit, int stack_adj, byte b, qn_uint_t val) {
    emit_write_bytecode_byte(emit, stack_adj, b);
    qn_encode_uint(emit, emit_get_cur_to_write_bytecode, val);
}

static void emit_write_bytecode_byte_int(emit_t *emit, int stack_adj, byte b, qn_int_t val) {
    emit_write_bytecode_byte(emit, stack_adj, b);
    qn_encode_sint(emit, emit_get_cur_to_write_bytecode, val);
}

// Tables are filled from the stack-size pass on; the scope pass registers nothing.
static void emit_write_bytecode_byte_qstr(emit_t *emit, int stack_adj, byte b, qstr qst) {
    if (emit->pass == QN_PASS_SCOPE) {
        return;
    }
    emit_write_bytecode_byte_uint(emit, stack_adj, b, qn_emit_common_use_qstr(emit->emit_common, qst));
}

static void emit_write_bytecode_byte_obj(emit_t *emit, int stack_adj, byte b, qn_obj_t obj) {
    if (emit->pass == QN_PASS_SCOPE) {
        return;
    }
    emit_write_bytecode_byte_uint(emit, stack_adj, b, qn_emit_common_use_const_obj(emit->emit_common, obj));
}

// A child is identified by its order of creation within the scope. The counter also advances in
// dead code, so a function keeps the same index in each pass and the children array has no gaps.
// The pointer is stored in the emitting pass, when the array is there to take it.
static void emit_write_bytecode_byte_child(emit_t *emit, int stack_adj, byte b, qn_raw_code_t *rc) {
    if (emit->pass == QN_PASS_SCOPE) {
        return;
    }
    qn_emit_common_t *common = emit->emit_common;
    size_t idx = common->ct_cur_child++;
    if (common->pass == QN_PASS_EMIT && common->children != nullptr) {
        common->children[idx] = rc;
    }
    emit_write_bytecode_byte_uint(emit, stack_adj, b, idx);
}

// A jump: the offset is taken from the label offsets known so far. Backward labels are already at
// this pass's offset; forward ones still carry the previous pass's, which is never smaller than the
// final one, so a short form chosen here stays short and the code only shrinks from pass to pass.
static void emit_write_bytecode_byte_label(emit_t *emit, int stack_adj, byte b1, qn_uint_t label) {
    // Depth is adjusted before the dead-code test, because suppressed jumps still count towards
    // the depth seen after the next label.
    emit_bc_pre(emit, stack_adj);
    if (emit->suppress || emit->pass == QN_PASS_SCOPE) {
        return;
    }
    // Taken before the opcode is written: distances are measured from the opcode, and the 2 or 3
    // bytes of the whole jump are subtracted below.
    size_t jump_offset = emit->bytecode_offset;
    emit_write_bytecode_raw_byte(emit, b1);
    bool is_signed = qn_bc_label_is_signed(b1);
    // Removes the break-out-of-for flag, which is not part of the label number; 0x8005 refers to
    // label 5.
    label &= QN_EMIT_LABEL_MASK;
    assert(label < emit->max_num_labels);
    // Forward targets are unknown in this pass, so each jump is given the long form. That makes
    // these offsets upper bounds, from which later passes can only shorten.
    if (emit->pass == QN_PASS_STACK_SIZE) {
        byte *c = emit_get_cur_to_write_bytecode(emit, 2);
        c[0] = 0x80;
        c[1] = is_signed ? 0x80 : 0x00;
        return;
    }
    size_t target = emit->label_offsets[label];
    // 64-bit arithmetic: an unset label (all ones) must come out as out of range, not wrap to a fit.
    int64_t d = target == LABEL_UNSET ? INT64_MAX / 2 : (int64_t)target - (int64_t)jump_offset;
    // One-byte form, 2 bytes in all with the opcode. For an unsigned jump, d = 129 gives v1 = 127
    // and fits, while d = 130 gives 128 and needs the long form. Signed opcodes add an excess so
    // that a limited backward distance also becomes a non-negative value.
    int64_t v1 = d - 2 + (is_signed ? QN_BC_LABEL_SIGNED_1_EXCESS : 0);
    if (v1 >= 0 && v1 < 0x80) {
        emit_write_bytecode_raw_byte(emit, (byte)v1);
        return;
    }
    int64_t v = d - 3 + (is_signed ? QN_BC_LABEL_SIGNED_2_EXCESS : 0);
    if (v < 0 || v > QN_BC_LABEL_2_MAX) {
        // A distance that is too long counts only while emitting, since earlier passes work with
        // offsets that may still shrink. The two bytes are written in any case, to keep the size
        // right.
        if (emit->pass == QN_PASS_EMIT) {
            emit->overflow = true;
        }
        v = 0;
    }
    byte *c = emit_get_cur_to_write_bytecode(emit, 2);
    // The low 7 bits go first, with the top bit marking the long form, and the rest goes into the
    // second byte. For an unsigned jump with d = 303, v is 300 and the bytes are 0xac 0x02.
    c[0] = (byte)(0x80 | (v & 0x7f));
    c[1] = (byte)(v >> 7);
}

// ---------------------------------------------------------------------------------------------------
// Passes.

void qn_emit_bc_start_pass(emit_t *emit, pass_kind_t pass, scope_t *scope) {
    emit->pass = pass;
    emit->stack_size = 0;
    emit->suppress = false;
    emit->scope = scope;
    emit->last_source_line_offset = 0;
    emit->last_source_line = 1;
    emit->error_line = 1;
    emit->bytecode_offset = 0;
    emit->code_info_offset = 0;
    emit->overflow = false;
    emit->grew = false;
    if (pass == QN_PASS_SCOPE) {
        return;
    }
    if (pass == QN_PASS_STACK_SIZE && emit->max_num_labels > 0) {  // code without labels has no table
        // Filling with 0xff bytes makes each entry equal LABEL_UNSET and wipes the offsets left by
        // the previous scope.
        memset(emit->label_offsets, 0xff, emit->max_num_labels * sizeof(size_t));
    }

    qn_bytecode_signature_t sig;
    // A frame needs one slot per local plus the deepest value stack. The stack part is known once
    // the stack-size pass has run, so the signature gets its final value from the code-size pass
    // on.
    sig.n_state = scope->num_locals + scope->stack_size;
    if (sig.n_state == 0) {
        sig.n_state = 1;  // only before the stack has been measured
    }
    sig.n_exc_stack = scope->exc_stack_size;
    sig.scope_flags = scope->scope_flags;
    sig.n_pos_args = scope->num_pos_args;
    sig.n_kwonly_args = scope->num_kwonly_args;
    sig.n_def_pos_args = scope->num_def_pos_args;
    qn_bytecode_encode_signature(emit, emit_get_cur_to_write_code_info, &sig);

    // During the stack-size pass n_info and n_cell still belong to an earlier scope or are zero,
    // so the header is left out. Later passes write the counts found by the pass before them.
    if (pass >= QN_PASS_CODE_SIZE) {
        qn_bytecode_encode_size(emit, emit_get_cur_to_write_code_info, emit->n_info, emit->n_cell);
    }
    // Remembered so that the end of the pass can tell whether the count just written matches the
    // section that follows it.
    emit->n_info_in_header = emit->n_info;
    emit->info_start = emit->code_info_offset;

    emit_write_code_info_qstr(emit, scope->simple_name);
    size_t n_args = scope->num_pos_args + scope->num_kwonly_args;
    for (size_t i = 0; i < n_args; ++i) {
        qstr qst = QN_QSTR__star_;
        if (i < scope->num_posonly_args) {
            // Positional-only: a name no keyword argument matches, so such keywords go to **kwargs.
            emit_write_code_info_qstr(emit, QN_QSTR__slash_);
            continue;
        }
        // Parameters occupy the first local slots, so slot i is looked up to find the name of
        // argument i. The placeholder set above stays in place for a slot that no named parameter
        // claims.
        for (size_t j = 0; j < scope->id_info_len; ++j) {
            id_info_t *id = &scope->id_info[j];
            if ((id->flags & ID_FLAG_IS_PARAM) && id->local_num == i) {
                qst = id->qst;
                break;
            }
        }
        emit_write_code_info_qstr(emit, qst);
    }
}

// Closes the pass by appending the cell list and then, depending on the pass, allocates the block,
// asks for a rerun or hands the block over. The caller must repeat the emitting pass, with the
// same operations, for as long as this returns false.
bool qn_emit_bc_end_pass(emit_t *emit) {
    if (emit->pass == QN_PASS_SCOPE) {
        return true;
    }
    // Every push recorded in the scope must have been matched by a pop. A wrong stack delta in one
    // of the operations below shows up here.
    assert(emit->stack_size == 0);
    scope_t *scope = emit->scope;

    // Measured before the cell bytes are appended, because the header counts names and line table
    // separately from cells.
    size_t n_info = emit->code_info_offset - emit->info_start;
    size_t n_cell = 0;
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL) {
            // Each cell is stored as a single byte holding its local slot, so slot 255 is the last
            // that can be a cell.
            if (id->local_num > 255) {
                emit_bc_error(emit, QN_ERROR_TEXT("too many local variables"));
            }
            emit_write_code_info_byte(emit, (byte)id->local_num);
            ++n_cell;
        }
    }
    emit->n_info = (uint16_t)n_info;
    emit->n_cell = (uint16_t)n_cell;
    if (n_info > 0xffff || n_cell > 0xffff) {
        emit_bc_error(emit, QN_ERROR_TEXT("too many local variables"));
    }

    if (emit->pass == QN_PASS_CODE_SIZE) {
        emit->code_info_size = emit->code_info_offset;
        emit->bytecode_size = emit->bytecode_offset;
        emit->code_base = (byte *)m_malloc_without_collect(emit->code_info_size + emit->bytecode_size);
    } else if (emit->pass == QN_PASS_EMIT) {
        // Equal sizes alone are not enough: the header may hold the n_info of the previous pass
        // while the section has changed length, and then the header would describe the wrong
        // layout.
        if (emit->code_info_offset != emit->code_info_size || emit->bytecode_offset != emit->bytecode_size ||
            emit->n_info_in_header != n_info) {
            // Changed layout: run again. A larger layout (the line table can grow while jumps shrink)
            // needs a larger block; a smaller one fits in place.
            if (emit->grew) {
                m_free(emit->code_base);
                emit->code_base = (byte *)m_malloc_without_collect(emit->code_info_offset + emit->bytecode_offset);
            }
            emit->code_info_size = emit->code_info_offset;
            emit->bytecode_size = emit->bytecode_offset;
            return false;
        }
        // Tested after the layout check, so a jump that was too long in an unsettled pass gets
        // another chance; qn_emit_bc_start_pass clears the flag before the rerun.
        if (emit->overflow) {
            qn_raise_RuntimeError(QN_ERROR_TEXT("bytecode overflow"));
        }
        // From here on the block belongs to the raw code and this emitter must not free it. The
        // next scope's code-size pass allocates its own.
        qn_emit_glue_assign_bytecode(scope->raw_code, emit->code_base, emit->emit_common->children, scope->scope_flags,
                                     emit->code_info_size + emit->bytecode_size);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Source lines.

void qn_emit_bc_set_source_line(emit_t *emit, size_t source_line) {
    // Updated ahead of the early return, so errors carry a line number even in the scope pass or
    // when the optimisation level leaves out the table.
    if (source_line > emit->error_line) {
        emit->error_line = source_line;
    }
    if (emit->pass == QN_PASS_SCOPE || QN_STATE_VM(qn_optimise_value) >= 3 || source_line <= emit->last_source_line) {
        return;
    }
    size_t bytes_to_skip = emit->bytecode_offset - emit->last_source_line_offset;
    size_t lines_to_skip = source_line - emit->last_source_line;
    // A step too large for one entry is split over several. Code that is dead, or a line that
    // produced no bytecode, gives a step of zero bytes and some lines.
    while (bytes_to_skip > 0 || lines_to_skip > 0) {
        size_t b;
        size_t l;
        // The short form takes small line steps. It also works off a byte count too large for the
        // long form, until the remainder fits there.
        if (lines_to_skip <= 6 || bytes_to_skip > QN_LINE_TABLE_2_MAX_BYTES) {
            b = bytes_to_skip < QN_LINE_TABLE_1_MAX_BYTES ? bytes_to_skip : QN_LINE_TABLE_1_MAX_BYTES;
            // Lines are added once the remaining bytes fit in this entry. Adding them earlier
            // would attribute the rest of the skipped bytecode to the new line.
            l = b < bytes_to_skip ? 0 : (lines_to_skip < QN_LINE_TABLE_1_MAX_LINES ? lines_to_skip : QN_LINE_TABLE_1_MAX_LINES);
            // Bytes sit in the low 5 bits and lines in the next 2, leaving the top bit clear: 5
            // bytes and 2 lines give 0x45.
            emit_write_code_info_byte(emit, (byte)(b | (l << 5)));
        } else {
            b = bytes_to_skip;
            l = lines_to_skip < QN_LINE_TABLE_2_MAX_LINES ? lines_to_skip : QN_LINE_TABLE_2_MAX_LINES;
            byte *ci = emit_get_cur_to_write_code_info(emit, 2);
            // The top bit marks the long form. Bits 8 to 10 of the line count go into bits 4 to 6
            // here, and its low 8 bits into the second byte: 5 bytes and 276 lines (0x114) give
            // 0x95 0x14.
            ci[0] = (byte)(0x80 | b | ((l >> 4) & 0x70));
            ci[1] = (byte)l;
        }
        bytes_to_skip -= b;
        lines_to_skip -= l;
    }
    emit->last_source_line_offset = emit->bytecode_offset;
    emit->last_source_line = source_line;
}

// ---------------------------------------------------------------------------------------------------
// Labels and depth.

void qn_emit_bc_label_assign(emit_t *emit, qn_uint_t l) {
    // A label may be reached by a jump, so code after it is live again, whether or not a jump to
    // it was emitted.
    emit->suppress = false;
    if (emit->pass == QN_PASS_SCOPE) {
        return;
    }
    l &= QN_EMIT_LABEL_MASK;
    assert(l < emit->max_num_labels);
    // Code only shrinks from pass to pass, so a label may only move back.
    assert(emit->pass == QN_PASS_STACK_SIZE || emit->bytecode_offset <= emit->label_offsets[l]);
    emit->label_offsets[l] = emit->bytecode_offset;
}

// Corrects the depth without emitting anything, for places where control paths meet with a depth
// the linear count does not show.
void qn_emit_bc_adjust_stack_size(emit_t *emit, qn_int_t delta) {
    emit_bc_pre(emit, delta);
}

// ---------------------------------------------------------------------------------------------------
// Loads, stores and deletes.

void qn_emit_bc_load_const_tok(emit_t *emit, unsigned tok) {
    // Ellipsis has no opcode of its own here and is loaded through the constant object table.
    if (tok == QN_TOKEN_ELLIPSIS) {
        emit_write_bytecode_byte_obj(emit, 1, QN_BC_LOAD_CONST_OBJ, qn_const_ellipsis);
        return;
    }
    assert(tok >= QN_TOKEN_KW_FALSE && tok <= QN_TOKEN_KW_TRUE);
    static_assert(QN_BC_LOAD_CONST_FALSE - QN_TOKEN_KW_FALSE == 66, "constant tokens map onto opcodes");
    // The opcode keeps the token's distance from the False token, so the tokens and the opcodes
    // must both stay consecutive and in the same order.
    emit_write_bytecode_byte(emit, 1, (byte)(QN_BC_LOAD_CONST_FALSE + (tok - QN_TOKEN_KW_FALSE)));
}

void qn_emit_bc_load_const_small_int(emit_t *emit, qn_int_t arg) {
    // Small values are part of the opcode itself: within this range 5 becomes 0x85 and -1 becomes
    // 0x7f. Others follow the opcode as a signed variable-length number.
    if (-QN_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS <= arg &&
        arg < QN_BC_LOAD_CONST_SMALL_INT_MULTI_NUM - QN_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS) {
        emit_write_bytecode_byte(emit, 1, (byte)(0x80 + arg));
    } else {
        emit_write_bytecode_byte_int(emit, 1, QN_BC_LOAD_CONST_SMALL_INT, arg);
    }
}

void qn_emit_bc_load_const_str(emit_t *emit, qstr qst) {
    emit_write_bytecode_byte_qstr(emit, 1, QN_BC_LOAD_CONST_STRING, qst);
}

void qn_emit_bc_load_const_obj(emit_t *emit, qn_obj_t obj) {
    emit_write_bytecode_byte_obj(emit, 1, QN_BC_LOAD_CONST_OBJ, obj);
}

void qn_emit_bc_load_null(emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, QN_BC_LOAD_NULL);
}

void qn_emit_bc_load_local(emit_t *emit, qstr qst, qn_uint_t local_num, int kind) {
    if (kind == QN_EMIT_IDOP_LOCAL_FAST) {
        // The first slots have the number built into the opcode and take one byte; higher slots
        // need an operand.
        if (local_num < QN_BC_FAST_MULTI_NUM) {
            emit_write_bytecode_byte(emit, 1, (byte)(QN_BC_LOAD_FAST_MULTI + local_num));
        } else {
            emit_write_bytecode_byte_uint(emit, 1, QN_BC_LOAD_FAST_N, local_num);
        }
    } else {
        emit_write_bytecode_byte_uint(emit, 1, QN_BC_LOAD_DEREF, local_num);
    }
}

void qn_emit_bc_store_local(emit_t *emit, qstr qst, qn_uint_t local_num, int kind) {
    if (kind == QN_EMIT_IDOP_LOCAL_FAST) {
        if (local_num < QN_BC_FAST_MULTI_NUM) {
            emit_write_bytecode_byte(emit, -1, (byte)(QN_BC_STORE_FAST_MULTI + local_num));
        } else {
            emit_write_bytecode_byte_uint(emit, -1, QN_BC_STORE_FAST_N, local_num);
        }
    } else {
        emit_write_bytecode_byte_uint(emit, -1, QN_BC_STORE_DEREF, local_num);
    }
}

void qn_emit_bc_delete_local(emit_t *emit, qstr qst, qn_uint_t local_num, int kind) {
    emit_write_bytecode_byte_uint(emit, 0, kind == QN_EMIT_IDOP_LOCAL_FAST ? QN_BC_DELETE_FAST : QN_BC_DELETE_DEREF,
                                  local_num);
}

void qn_emit_bc_load_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, 1, kind == QN_EMIT_IDOP_GLOBAL_NAME ? QN_BC_LOAD_NAME : QN_BC_LOAD_GLOBAL, qst);
}

void qn_emit_bc_store_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, -1, kind == QN_EMIT_IDOP_GLOBAL_NAME ? QN_BC_STORE_NAME : QN_BC_STORE_GLOBAL,
                                  qst);
}

void qn_emit_bc_delete_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, 0, kind == QN_EMIT_IDOP_GLOBAL_NAME ? QN_BC_DELETE_NAME : QN_BC_DELETE_GLOBAL,
                                  qst);
}

void qn_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super) {
    // A method load leaves two slots for qn_emit_bc_call_method. The plain form makes them from
    // one object (+1), the super form from three values (-1).
    emit_write_bytecode_byte_qstr(emit, is_super ? -1 : 1, is_super ? QN_BC_LOAD_SUPER_METHOD : QN_BC_LOAD_METHOD,
                                  qst);
}

void qn_emit_bc_load_build_class(emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, QN_BC_LOAD_BUILD_CLASS);
}

void qn_emit_bc_attr(emit_t *emit, qstr qst, int kind) {
    if (kind == QN_EMIT_ATTR_LOAD) {
        emit_write_bytecode_byte_qstr(emit, 0, QN_BC_LOAD_ATTR, qst);
        return;
    }
    // Deleting is storing a null. The null is pushed above the object and swapped beneath it,
    // where the store expects its value, so the net effect is -1.
    if (kind == QN_EMIT_ATTR_DELETE) {
        qn_emit_bc_load_null(emit);
        qn_emit_bc_rot_two(emit);
    }
    emit_write_bytecode_byte_qstr(emit, -2, QN_BC_STORE_ATTR, qst);
}

void qn_emit_bc_subscr(emit_t *emit, int kind) {
    if (kind == QN_EMIT_SUBSCR_LOAD) {
        emit_write_bytecode_byte(emit, -1, QN_BC_LOAD_SUBSCR);
        return;
    }
    // The same null store as for attributes; here the null has to pass below both the object and
    // the index, hence the three-way rotation.
    if (kind == QN_EMIT_SUBSCR_DELETE) {
        qn_emit_bc_load_null(emit);
        qn_emit_bc_rot_three(emit);
    }
    emit_write_bytecode_byte(emit, -3, QN_BC_STORE_SUBSCR);
}

// A name import replaces two values with the module. A from-import leaves the module in place and
// pushes the attribute, so it can be repeated, and a star import consumes the module.
void qn_emit_bc_import(emit_t *emit, qstr qst, int kind) {
    if (kind == QN_EMIT_IMPORT_NAME) {
        emit_write_bytecode_byte_qstr(emit, -1, QN_BC_IMPORT_NAME, qst);
    } else if (kind == QN_EMIT_IMPORT_FROM) {
        emit_write_bytecode_byte_qstr(emit, 1, QN_BC_IMPORT_FROM, qst);
    } else {
        emit_write_bytecode_byte(emit, -1, QN_BC_IMPORT_STAR);
    }
}

// ---------------------------------------------------------------------------------------------------
// Stack manipulation.

void qn_emit_bc_dup_top(emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, QN_BC_DUP_TOP);
}

void qn_emit_bc_dup_top_two(emit_t *emit) {
    emit_write_bytecode_byte(emit, 2, QN_BC_DUP_TOP_TWO);
}

void qn_emit_bc_pop_top(emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, QN_BC_POP_TOP);
}

void qn_emit_bc_rot_two(emit_t *emit) {
    emit_write_bytecode_byte(emit, 0, QN_BC_ROT_TWO);
}

void qn_emit_bc_rot_three(emit_t *emit) {
    emit_write_bytecode_byte(emit, 0, QN_BC_ROT_THREE);
}

// ---------------------------------------------------------------------------------------------------
// Control flow and blocks.

void qn_emit_bc_jump(emit_t *emit, qn_uint_t label) {
    emit_write_bytecode_byte_label(emit, 0, QN_BC_JUMP, label);
    // Nothing can fall through an unconditional jump, so what follows is dropped until a label is
    // assigned.
    emit->suppress = true;
}

void qn_emit_bc_pop_jump_if(emit_t *emit, bool cond, qn_uint_t label) {
    emit_write_bytecode_byte_label(emit, -1, cond ? QN_BC_POP_JUMP_IF_TRUE : QN_BC_POP_JUMP_IF_FALSE, label);
}

void qn_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, qn_uint_t label) {
    // The -1 describes the path that falls through. On the jumping path the value stays, so the
    // code in between must push one value for both paths to meet at the same depth.
    emit_write_bytecode_byte_label(emit, -1, cond ? QN_BC_JUMP_IF_TRUE_OR_POP : QN_BC_JUMP_IF_FALSE_OR_POP, label);
}

void qn_emit_bc_unwind_jump(emit_t *emit, qn_uint_t label, qn_uint_t except_depth) {
    if (except_depth == 0) {
        if (label & QN_EMIT_BREAK_FROM_FOR) {
            // Drop the 4-slot iterator. No depth change: what follows is dead code of the loop body.
            for (int i = 0; i < 4; ++i) {
                emit_write_bytecode_raw_byte(emit, QN_BC_POP_TOP);
            }
        }
        emit_write_bytecode_byte_label(emit, 0, QN_BC_JUMP, label);
    } else {
        // The count shares its byte with the iterator flag.
        if (except_depth > 0x7f) {
            emit_bc_error(emit, QN_ERROR_TEXT("too many statically nested blocks"));
        }
        emit_write_bytecode_byte_label(emit, 0, QN_BC_UNWIND_JUMP, label);
        // Low 7 bits for the number of blocks, top bit for dropping the iterator: a break from a
        // for loop out of one block gives 0x81. The byte follows the jump operand and is not part
        // of the distance.
        emit_write_bytecode_raw_byte(emit, (byte)(except_depth | ((label & QN_EMIT_BREAK_FROM_FOR) ? 0x80 : 0)));
    }
    emit->suppress = true;
}

void qn_emit_bc_setup_block(emit_t *emit, qn_uint_t label, int kind) {
    static_assert(QN_BC_SETUP_WITH + QN_EMIT_SETUP_BLOCK_WITH == QN_BC_SETUP_WITH &&
                      QN_BC_SETUP_WITH + QN_EMIT_SETUP_BLOCK_EXCEPT == QN_BC_SETUP_EXCEPT &&
                      QN_BC_SETUP_WITH + QN_EMIT_SETUP_BLOCK_FINALLY == QN_BC_SETUP_FINALLY,
                  "block kinds follow the opcodes");
    // A with block keeps __exit__ and its self on the stack.
    int stack_adj = kind == QN_EMIT_SETUP_BLOCK_WITH ? 2 : 0;
    emit_write_bytecode_byte_label(emit, stack_adj, (byte)(QN_BC_SETUP_WITH + kind), label);
}

// The None stands for leaving the block without an exception. Starting with the two slots kept by
// the with block, the depth runs 2, 3 with None, 5 at the peak, then 1, and qn_emit_bc_end_finally
// accounts for that last slot.
void qn_emit_bc_with_cleanup(emit_t *emit, qn_uint_t label) {
    qn_emit_bc_load_const_tok(emit, QN_TOKEN_KW_NONE);
    qn_emit_bc_label_assign(emit, label);
    // The handler may be entered with an exception and its handler data on the stack.
    emit_write_bytecode_byte(emit, 2, QN_BC_WITH_CLEANUP);
    emit_bc_pre(emit, -4);
}

void qn_emit_bc_end_finally(emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, QN_BC_END_FINALLY);
}

void qn_emit_bc_get_iter(emit_t *emit, bool use_stack) {
    // An iterator kept on the stack takes four slots, so the iterable's one slot grows by three.
    // The other form replaces the iterable with an iterator object in the same slot.
    if (use_stack) {
        emit_write_bytecode_byte(emit, 3, QN_BC_GET_ITER_STACK);
    } else {
        emit_write_bytecode_byte(emit, 0, QN_BC_GET_ITER);
    }
}

void qn_emit_bc_for_iter(emit_t *emit, qn_uint_t label) {
    emit_write_bytecode_byte_label(emit, 1, QN_BC_FOR_ITER, label);
}

void qn_emit_bc_for_iter_end(emit_t *emit) {
    // Drops the four iterator slots when the loop ends. With a stack iterator the depth runs 1, 4,
    // 5 with an item, 4 once it is stored, and 0 here. No instruction is emitted.
    emit_bc_pre(emit, -4);
}

void qn_emit_bc_pop_except_jump(emit_t *emit, qn_uint_t label) {
    emit_write_bytecode_byte_label(emit, 0, QN_BC_POP_EXCEPT_JUMP, label);
    emit->suppress = true;
}

void qn_emit_bc_start_except_handler(emit_t *emit) {
    // Reserves four slots on entry to a handler, where the interpreter and not an emitted
    // instruction has pushed values.
    emit_bc_pre(emit, 4);
}

void qn_emit_bc_end_except_handler(emit_t *emit) {
    // Returns three of the four slots reserved at the start. The remaining one has to be accounted
    // for by another operation, or the depth check at the end of the pass fails.
    emit_bc_pre(emit, -3);
}

// The normal path slips a None under the top value and jumps to label_noexc. At label_finally the
// top value is tested against BaseException on a copy, and anything else goes to label_unwind with
// the original still on the stack. The depth afterwards is one more than before the call.
void qn_emit_bc_async_with_setup_finally(emit_t *emit, qn_uint_t label_noexc, qn_uint_t label_finally,
                                         qn_uint_t label_unwind) {
    qn_emit_bc_load_const_tok(emit, QN_TOKEN_KW_NONE);
    qn_emit_bc_rot_two(emit);
    qn_emit_bc_jump(emit, label_noexc);
    qn_emit_bc_label_assign(emit, label_finally);
    qn_emit_bc_dup_top(emit);
    qn_emit_bc_load_global(emit, QN_QSTR_BaseException, QN_EMIT_IDOP_GLOBAL_GLOBAL);
    qn_emit_bc_binary_op(emit, QN_BINARY_OP_EXCEPTION_MATCH);
    qn_emit_bc_pop_jump_if(emit, false, label_unwind);
}

// ---------------------------------------------------------------------------------------------------
// Operators.

void qn_emit_bc_unary_op(emit_t *emit, qn_unary_op_t op) {
    assert(op < QN_BC_UNARY_OP_MULTI_NUM);
    emit_write_bytecode_byte(emit, 0, (byte)(QN_BC_UNARY_OP_MULTI + op));
}

void qn_emit_bc_binary_op(emit_t *emit, qn_binary_op_t op) {
    // The two negated operators have no opcode: `a not in b` is emitted as the `in` test followed
    // by a logical not, and `is not` likewise.
    bool invert = false;
    if (op == QN_BINARY_OP_NOT_IN) {
        invert = true;
        op = QN_BINARY_OP_IN;
    } else if (op == QN_BINARY_OP_IS_NOT) {
        invert = true;
        op = QN_BINARY_OP_IS;
    }
    assert(op < QN_BC_BINARY_OP_MULTI_NUM);
    emit_write_bytecode_byte(emit, -1, (byte)(QN_BC_BINARY_OP_MULTI + op));
    if (invert) {
        emit_write_bytecode_byte(emit, 0, (byte)(QN_BC_UNARY_OP_MULTI + QN_UNARY_OP_NOT));
    }
}

// ---------------------------------------------------------------------------------------------------
// Building, unpacking, functions and calls.

void qn_emit_bc_build(emit_t *emit, qn_uint_t n_args, int kind) {
    static_assert(QN_BC_BUILD_TUPLE + QN_EMIT_BUILD_LIST == QN_BC_BUILD_LIST &&
                      QN_BC_BUILD_TUPLE + QN_EMIT_BUILD_MAP == QN_BC_BUILD_MAP &&
                      QN_BC_BUILD_TUPLE + QN_EMIT_BUILD_SET == QN_BC_BUILD_SET &&
                      QN_BC_BUILD_TUPLE + QN_EMIT_BUILD_SLICE == QN_BC_BUILD_SLICE,
                  "build kinds follow the opcodes");
    // For a map n_args does not count stack items: the new map is pushed and qn_emit_bc_store_map
    // adds the pairs. The other kinds consume their items and push one result, so 3 items give -2
    // and none give +1.
    int stack_adj = kind == QN_EMIT_BUILD_MAP ? 1 : 1 - (int)n_args;
    emit_write_bytecode_byte_uint(emit, stack_adj, (byte)(QN_BC_BUILD_TUPLE + kind), n_args);
}

void qn_emit_bc_store_map(emit_t *emit) {
    // Takes the key and the value and leaves the map in place for the next pair.
    emit_write_bytecode_byte(emit, -2, QN_BC_STORE_MAP);
}

void qn_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, qn_uint_t collection_stack_index) {
    int t;
    int n;
    if (kind == SCOPE_LIST_COMP) {
        n = 0;
        t = 0;
    } else if (kind == SCOPE_DICT_COMP) {
        n = 1;
        t = 1;
    } else {
        n = 0;
        t = 2;
    }
    // The dictionary lies one slot further down: both value and key sit above it.
    emit_write_bytecode_byte_uint(emit, -1 - n, QN_BC_STORE_COMP, ((collection_stack_index + n) << 2) | t);
}

void qn_emit_bc_unpack_sequence(emit_t *emit, qn_uint_t n_args) {
    // The sequence is replaced by its items: 3 targets give +2, and an empty target list gives -1.
    emit_write_bytecode_byte_uint(emit, -1 + (int)n_args, QN_BC_UNPACK_SEQUENCE, n_args);
}

void qn_emit_bc_unpack_ex(emit_t *emit, qn_uint_t n_left, qn_uint_t n_right) {
    // The interpreter reads the left count from the low 8 bits.
    if (n_left > 0xff) {
        emit_bc_error(emit, QN_ERROR_TEXT("too many expressions in star-unpacking assignment"));
    }
    // The starred name takes one slot besides the left and right ones. For `a, *b, c` the operand
    // is 0x101 and the depth grows by 2.
    emit_write_bytecode_byte_uint(emit, -1 + (int)(n_left + n_right + 1), QN_BC_UNPACK_EX, n_left | (n_right << 8));
}

void qn_emit_bc_make_function(emit_t *emit, scope_t *scope, qn_uint_t n_pos_defaults, qn_uint_t n_kw_defaults) {
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        emit_write_bytecode_byte_child(emit, 1, QN_BC_MAKE_FUNCTION, scope->raw_code);
    } else {
        // Positional and keyword defaults take one slot each and the function replaces both. The
        // two slots must be filled even when just one kind of default exists.
        emit_write_bytecode_byte_child(emit, -1, QN_BC_MAKE_FUNCTION_DEFARGS, scope->raw_code);
    }
}

void qn_emit_bc_make_closure(emit_t *emit, scope_t *scope, qn_uint_t n_closed_over, qn_uint_t n_pos_defaults,
                             qn_uint_t n_kw_defaults) {
    // The number of closed-over variables is written as a single byte after the child index.
    if (n_closed_over > 0xff) {
        emit_bc_error(emit, QN_ERROR_TEXT("too many closed-over variables"));
    }
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        int stack_adj = -(int)n_closed_over + 1;
        emit_write_bytecode_byte_child(emit, stack_adj, QN_BC_MAKE_CLOSURE, scope->raw_code);
    } else {
        // The two default slots and the closed-over variables are replaced by the closure: with 2
        // variables the change is -3, against -1 without defaults.
        int stack_adj = -2 - (int)n_closed_over + 1;
        emit_write_bytecode_byte_child(emit, stack_adj, QN_BC_MAKE_CLOSURE_DEFARGS, scope->raw_code);
    }
    emit_write_bytecode_raw_byte(emit, (byte)n_closed_over);
}

static void emit_bc_call_function_method_helper(emit_t *emit, int stack_adj, byte bytecode_base, qn_uint_t n_positional,
                                                qn_uint_t n_keyword, qn_uint_t star_flags) {
    // Each count has 8 bits in the operand.
    if (n_positional > 0xff || n_keyword > 0xff) {
        emit_bc_error(emit, QN_ERROR_TEXT("too many args"));
    }
    if (star_flags) {
        stack_adj -= 1;  // the star bitmap
    }
    // Each keyword argument takes a slot for its name and one for its value. A function call with
    // 2 positional and 1 keyword argument and a star bitmap changes the depth by -5, and its
    // operand is 0x102. The result takes the callable's slot.
    stack_adj -= (int)n_positional + 2 * (int)n_keyword;
    emit_write_bytecode_byte_uint(emit, stack_adj, (byte)(bytecode_base + (star_flags ? 1 : 0)),
                                  (n_keyword << 8) | n_positional);
}

void qn_emit_bc_call_function(emit_t *emit, qn_uint_t n_positional, qn_uint_t n_keyword, qn_uint_t star_flags) {
    emit_bc_call_function_method_helper(emit, 0, QN_BC_CALL_FUNCTION, n_positional, n_keyword, star_flags);
}

void qn_emit_bc_call_method(emit_t *emit, qn_uint_t n_positional, qn_uint_t n_keyword, qn_uint_t star_flags) {
    // The extra -1 is the second slot left by qn_emit_bc_load_method.
    emit_bc_call_function_method_helper(emit, -1, QN_BC_CALL_METHOD, n_positional, n_keyword, star_flags);
}

void qn_emit_bc_return_value(emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, QN_BC_RETURN_VALUE);
    emit->suppress = true;
}

void qn_emit_bc_raise_varargs(emit_t *emit, qn_uint_t n_args) {
    assert(n_args <= 2);
    // The opcodes for raising with 0, 1 and 2 values are consecutive, so the count selects the
    // opcode as well as the number of values popped.
    emit_write_bytecode_byte(emit, -(int)n_args, (byte)(QN_BC_RAISE_LAST + n_args));
    emit->suppress = true;
}

void qn_emit_bc_yield(emit_t *emit, int kind) {
    // The kind doubles as the stack change: 0 for a plain yield, whose value is replaced by the
    // one sent in, and 1 for the delegating form, which takes two values and leaves one.
    // Renumbering the kinds would break this.
    emit_write_bytecode_byte(emit, -kind, kind == QN_EMIT_YIELD_VALUE ? QN_BC_YIELD_VALUE : QN_BC_YIELD_FROM);
    // Set in every pass, including the scope pass, and in dead code too, so a function whose yield
    // is unreachable is still a generator and the flag is there before the signature is first
    // written.
    emit->scope->scope_flags |= QN_SCOPE_FLAG_GENERATOR;
}
