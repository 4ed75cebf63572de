// The disassembler: decodes the prelude and walks the instructions of function data with the opcode
// format table, printing names and operands. Relies on py/bc.h, py/showbc.h; reads, never writes.
#include "py/showbc.h"
#include "py/bc.h"
#include "py/obj.h"

// Names of the opcodes that carry no argument in the opcode byte; null for the ranges and non-opcodes.
static const char *opcode_name(byte op) {
    // The cases are literal byte values and must stay in step with the opcode numbers of py/bc.h.
    // A new opcode outside the ranges needs a case here too, because the caller passes the result
    // straight to %s.
    switch (op) {
        case 0x10: return "LOAD_CONST_STRING";
        case 0x11: return "LOAD_NAME";
        case 0x12: return "LOAD_GLOBAL";
        case 0x13: return "LOAD_ATTR";
        case 0x14: return "LOAD_METHOD";
        case 0x15: return "LOAD_SUPER_METHOD";
        case 0x16: return "STORE_NAME";
        case 0x17: return "STORE_GLOBAL";
        case 0x18: return "STORE_ATTR";
        case 0x19: return "DELETE_NAME";
        case 0x1a: return "DELETE_GLOBAL";
        case 0x1b: return "IMPORT_NAME";
        case 0x1c: return "IMPORT_FROM";
        case 0x20: return "MAKE_CLOSURE";
        case 0x21: return "MAKE_CLOSURE_DEFARGS";
        case 0x22: return "LOAD_CONST_SMALL_INT";
        case 0x23: return "LOAD_CONST_OBJ";
        case 0x24: return "LOAD_FAST_N";
        case 0x25: return "LOAD_DEREF";
        case 0x26: return "STORE_FAST_N";
        case 0x27: return "STORE_DEREF";
        case 0x28: return "DELETE_FAST";
        case 0x29: return "DELETE_DEREF";
        case 0x2a: return "BUILD_TUPLE";
        case 0x2b: return "BUILD_LIST";
        case 0x2c: return "BUILD_MAP";
        case 0x2d: return "BUILD_SET";
        case 0x2e: return "BUILD_SLICE";
        case 0x2f: return "STORE_COMP";
        case 0x30: return "UNPACK_SEQUENCE";
        case 0x31: return "UNPACK_EX";
        case 0x32: return "MAKE_FUNCTION";
        case 0x33: return "MAKE_FUNCTION_DEFARGS";
        case 0x34: return "CALL_FUNCTION";
        case 0x35: return "CALL_FUNCTION_VAR_KW";
        case 0x36: return "CALL_METHOD";
        case 0x37: return "CALL_METHOD_VAR_KW";
        case 0x40: return "UNWIND_JUMP";
        case 0x42: return "JUMP";
        case 0x43: return "POP_JUMP_IF_TRUE";
        case 0x44: return "POP_JUMP_IF_FALSE";
        case 0x45: return "JUMP_IF_TRUE_OR_POP";
        case 0x46: return "JUMP_IF_FALSE_OR_POP";
        case 0x47: return "SETUP_WITH";
        case 0x48: return "SETUP_EXCEPT";
        case 0x49: return "SETUP_FINALLY";
        case 0x4a: return "POP_EXCEPT_JUMP";
        case 0x4b: return "FOR_ITER";
        case 0x50: return "LOAD_CONST_FALSE";
        case 0x51: return "LOAD_CONST_NONE";
        case 0x52: return "LOAD_CONST_TRUE";
        case 0x53: return "LOAD_NULL";
        case 0x54: return "LOAD_BUILD_CLASS";
        case 0x55: return "LOAD_SUBSCR";
        case 0x56: return "STORE_SUBSCR";
        case 0x57: return "DUP_TOP";
        case 0x58: return "DUP_TOP_TWO";
        case 0x59: return "POP_TOP";
        case 0x5a: return "ROT_TWO";
        case 0x5b: return "ROT_THREE";
        case 0x5c: return "WITH_CLEANUP";
        case 0x5d: return "END_FINALLY";
        case 0x5e: return "GET_ITER";
        case 0x5f: return "GET_ITER_STACK";
        case 0x62: return "STORE_MAP";
        case 0x63: return "RETURN_VALUE";
        case 0x64: return "RAISE_LAST";
        case 0x65: return "RAISE_OBJ";
        case 0x66: return "RAISE_FROM";
        case 0x67: return "YIELD_VALUE";
        case 0x68: return "YIELD_FROM";
        case 0x69: return "IMPORT_STAR";
        default: return nullptr;
    }
}

// Operands hold indexes into the module's qstr table, not qstrs. Without constants the bare index
// is printed, as in #5, so code can be listed on its own.
static void print_qstr_index(const qn_print_t *print, size_t idx, const qn_module_constants_t *constants) {
    if (constants != nullptr) {
        qn_printf(print, "%q", (qstr)constants->qstr_table[idx]);
    } else {
        qn_printf(print, "#%u", (unsigned)idx);
    }
}

// Prints a header, the argument names and the cell slots, then one line per instruction. The
// result is the number of child functions the code refers to, found from the operands seen on the
// way; qn_bytecode_print uses it to know how many children to visit.
size_t qn_bytecode_print_fun_data(const qn_print_t *print, const byte *fun_data, size_t len,
                                  const qn_module_constants_t *constants) {
    qn_bytecode_prelude_t prelude;
    qn_bytecode_prelude_decode(fun_data, &prelude);
    const qn_bytecode_signature_t *sig = &prelude.sig;
    print_qstr_index(print, prelude.qstr_block_name_idx, constants);
    qn_printf(print, ": n_state %u n_exc_stack %u flags 0x%02x pos %u kwonly %u def %u\n", (unsigned)sig->n_state,
              (unsigned)sig->n_exc_stack, (unsigned)sig->scope_flags, (unsigned)sig->n_pos_args,
              (unsigned)sig->n_kwonly_args, (unsigned)sig->n_def_pos_args);
    qn_printf(print, "args:");
    const byte *ip = prelude.arg_names;
    // Names are variable-length numbers, so they can only be read in sequence, each decode moving
    // ip on. The count covers positional and keyword-only parameters; the names of *args and
    // **kwargs are not listed.
    for (size_t i = sig->n_pos_args + sig->n_kwonly_args; i > 0; --i) {
        qn_printf(print, " ");
        print_qstr_index(print, qn_decode_uint(&ip), constants);
    }
    qn_printf(print, "\ncells:");
    // The cell slots are single bytes that begin where the line information ends.
    for (size_t i = 0; i < prelude.n_cell; ++i) {
        qn_printf(print, " %u", prelude.line_info_top[i]);
    }
    qn_printf(print, "\n");

    const byte *code = prelude.opcodes;
    // len counts from the start of the function data, prelude included, not from the first opcode.
    const byte *end = fun_data + len;
    size_t n_children = 0;
    for (ip = code; ip < end;) {
        // Offsets are relative to the first opcode; the line lookup and the printed jump targets
        // use the same base.
        size_t offset = ip - code;
        size_t size;
        unsigned fmt = qn_opcode_format(ip, &size);
        qn_printf(print, "%u L%u ", (unsigned)offset,
                  (unsigned)qn_bytecode_get_source_line(prelude.line_info, prelude.line_info_top, offset));
        // Tested before any operand is decoded below: if 2 bytes remain and the instruction needs
        // 3, the listing ends here.
        if (ip + size > end) {
            qn_printf(print, "TRUNCATED\n");
            break;
        }
        byte op = *ip;
        const byte *arg = ip + 1;
        // These ranges pack the operand into the opcode byte, so they are sorted out before the
        // format is looked at. Here the value is biased by 0x80: 0x70 prints -16 and 0xaf prints
        // 47.
        if (op >= 0x70 && op < 0xb0) {
            qn_printf(print, "LOAD_CONST_SMALL_INT_MULTI %d", (int)op - 0x80);
        } else if (op >= 0xb0 && op < 0xc0) {
            // The slot is the distance from the start of the range, 0 to 15: 0xb3 is slot 3.
            qn_printf(print, "LOAD_FAST_MULTI %u", op - 0xb0);
        } else if (op >= 0xc0 && op < 0xd0) {
            qn_printf(print, "STORE_FAST_MULTI %u", op - 0xc0);
        } else if (op >= 0xd0 && op < 0xd4) {
            qn_printf(print, "UNARY_OP_MULTI %u", op - 0xd0);
        } else if (op >= 0xd7 && op < 0xfa) {
            // The operator number runs from 0 for 0xd7 to 34 for 0xf9.
            qn_printf(print, "BINARY_OP_MULTI %u", op - 0xd7);
        } else if (fmt == QN_BC_FORMAT_INVALID) {
            qn_printf(print, "INVALID 0x%02x", op);
        } else {
            qn_printf(print, "%s", opcode_name(op));
            // The two constant loads are tested ahead of the general unsigned case, since one has
            // a signed operand and the other indexes the object table.
            if (fmt == QN_BC_FORMAT_QSTR) {
                qn_printf(print, " ");
                print_qstr_index(print, qn_decode_uint(&arg), constants);
            } else if (op == QN_BC_LOAD_CONST_SMALL_INT) {
                qn_printf(print, " %d", (int)qn_decode_sint(&arg));
            } else if (op == QN_BC_LOAD_CONST_OBJ) {
                size_t idx = qn_decode_uint(&arg);
                // With constants the object itself is shown in its repr form; without them only
                // its index can be.
                if (constants != nullptr) {
                    qn_printf(print, " ");
                    qn_obj_print_helper(print, constants->obj_table[idx], PRINT_REPR);
                } else {
                    qn_printf(print, " #%u", (unsigned)idx);
                }
            } else if (fmt == QN_BC_FORMAT_VAR_UINT) {
                qn_uint_t v = qn_decode_uint(&arg);
                qn_printf(print, " %u", (unsigned)v);
                // For these opcodes the operand is the index of a child function. The highest
                // index plus one is kept, so operands 0, 2 and 1 give 3 children, whatever their
                // order or repetition.
                if (op == QN_BC_MAKE_FUNCTION || op == QN_BC_MAKE_FUNCTION_DEFARGS || op == QN_BC_MAKE_CLOSURE ||
                    op == QN_BC_MAKE_CLOSURE_DEFARGS) {
                    if (v + 1 > n_children) {
                        n_children = v + 1;
                    }
                }
                // Some opcodes carry one more byte after the number; the format table says which.
                if (qn_bc_format_table.f[op] & QN_BC_FORMAT_EXTRA_BYTE) {
                    qn_printf(print, " %u", *arg++);
                }
            } else if (fmt == QN_BC_FORMAT_OFFSET) {
                qn_int_t v;
                // The top bit of the first byte selects a two-byte label, low 7 bits first: 0x85
                // 0x02 is 5 + (2 << 7) = 261. A first byte below 0x80 is the whole label.
                if (*arg & 0x80) {
                    v = (arg[0] & 0x7f) | (arg[1] << 7);
                    arg += 2;
                    // Labels that can point backwards are stored with an excess added, which
                    // differs between the one-byte and two-byte forms.
                    if (qn_bc_label_is_signed(op)) {
                        v -= QN_BC_LABEL_SIGNED_2_EXCESS;
                    }
                } else {
                    v = *arg++;
                    if (qn_bc_label_is_signed(op)) {
                        v -= QN_BC_LABEL_SIGNED_1_EXCESS;
                    }
                }
                // A label counts from the byte after itself, and arg already points there. An
                // opcode at offset 10 with a one-byte label of value 5 prints 12 + 5 = 17.
                qn_printf(print, " %d", (int)((arg - code) + v));
                // The extra byte of this opcode follows the label, so it is read only after the
                // target has been worked out; the target does not count it.
                if (op == QN_BC_UNWIND_JUMP) {
                    qn_printf(print, " 0x%02x", *arg++);
                }
            }
        }
        qn_printf(print, "\n");
        // The step comes from the format's size, not from arg, so it is right even where no
        // operand was decoded.
        ip += size;
    }
    return n_children;
}

// Prints a function and then its children, depth first, all with the same constants. Code of any
// kind other than bytecode gets a single line and its children are not visited.
void qn_bytecode_print(const qn_print_t *print, const qn_raw_code_t *rc, const qn_module_constants_t *constants) {
    if (rc->kind != QN_CODE_STATE_BYTECODE) {
        qn_printf(print, "(no code)\n");
        return;
    }
    size_t n_children = qn_bytecode_print_fun_data(print, rc->fun_data, rc->fun_data_len, constants);
    // The bound comes from the instructions just printed, so a listing cut short by truncation
    // shows only the children referred to up to that point.
    for (size_t i = 0; i < n_children && rc->children != nullptr; ++i) {
        qn_bytecode_print(print, rc->children[i], constants);
    }
}
