// Bytecode function objects: construction, the call slot that runs a frame on the Python stack, and
// argument binding into a frame. Relies on py/codestate.h, py/bc.h (prelude), py/pystack.h, py/runtime.h.
#include <string.h>
#include "py/bc.h"
#include "py/codestate.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objtuple.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// Builds function objects from compiled code and runs them: a call reserves a frame on the Python
// stack, binds the arguments into its locals and hands it to the bytecode loop. Creation copies
// the defaults into the object, and binding later reads them back by position, so both sides must
// agree on the layout derived from the prelude. Frames are filled by a short path when the first
// two prelude bytes allow it, otherwise by full prelude decoding and the general binder. Locals
// are stored downwards from the top word of the frame's state. The running function's globals sit
// in shared thread state, which the call slot swaps and restores.
qn_obj_t qn_obj_new_fun_bc(const qn_obj_t *def_args, const byte *code, const qn_module_context_t *context,
                           qn_raw_code_t *const *child_table) {
    qn_bytecode_signature_t sig;
    const byte *p = code;
    qn_bytecode_decode_signature(&p, &sig);
    // A null def_args means no defaults at all; otherwise it holds exactly two words, the
    // positional tuple and the keyword-only dict, and either may be null.
    qn_obj_t def_pos = def_args != nullptr ? def_args[0] : QN_OBJ_NULL;
    qn_obj_t def_kw = def_args != nullptr ? def_args[1] : QN_OBJ_NULL;
    bool has_kw_slot = (sig.scope_flags & QN_SCOPE_FLAG_DEFKWARGS) != 0;
    // For def f(a, b=1, *, k=2) there is one positional default and a keyword slot, so n_extra is
    // 2: extra_args[0] holds 1 and extra_args[1] the dict with k.
    size_t n_extra = sig.n_def_pos_args + (has_kw_slot ? 1 : 0);
    qn_obj_fun_bc_t *o = (qn_obj_fun_bc_t *)qn_obj_malloc_helper(sizeof(qn_obj_fun_bc_t) + n_extra * sizeof(qn_obj_t),
                                                                 &qn_type_fun_bc);
    o->context = context;
    o->child_table = child_table;
    o->bytecode = code;
    // The prelude's count decides the layout; a defaults tuple of another length (only possible from a
    // malformed compiled file) leaves the missing defaults null, which binding treats as absent.
    size_t n_given = 0;
    qn_obj_t *given = nullptr;
    if (def_pos != QN_OBJ_NULL && qn_obj_is_type(def_pos, &qn_type_tuple)) {
        qn_obj_tuple_get(def_pos, &n_given, &given);
    }
    for (size_t i = 0; i < sig.n_def_pos_args; i++) {
        o->extra_args[i] = i < n_given ? given[i] : QN_OBJ_NULL;
    }
    if (has_kw_slot) {
        // Anything but a dict is stored as null, so binding reports an omitted keyword-only
        // argument as missing instead of searching a non-dict.
        o->extra_args[sig.n_def_pos_args] = qn_obj_is_type(def_kw, &qn_type_dict) ? def_kw : QN_OBJ_NULL;
    }
    return QN_OBJ_FROM_PTR(o);
}

qstr qn_obj_fun_get_name(qn_obj_t fun) {
    const qn_obj_fun_bc_t *self = (const qn_obj_fun_bc_t *)QN_OBJ_TO_PTR(fun);
    qn_bytecode_prelude_t prelude;
    qn_bytecode_prelude_decode(self->bytecode, &prelude);
    // The prelude stores only an index; the name itself comes from the string table of the module
    // context the function was created with.
    return self->context->constants.qstr_table[prelude.qstr_block_name_idx];
}

// What binding needs from the prelude; the source information is read only for keyword arguments.
typedef struct _call_prelude_t {
    qn_bytecode_signature_t sig;
    const byte *info;  // the source information: block name index, then the parameter names
    const byte *cells;  // the cell list, which the first instruction follows
    size_t n_cell;
} call_prelude_t;

// Walks the prelude in storage order: signature, the two sizes, n_info bytes of source
// information, then n_cell bytes of cell list. The pointers refer into the bytecode, so they stay
// valid only as long as it does.
static void decode_call_prelude(const byte *fun_data, call_prelude_t *prelude) {
    const byte *p = fun_data;
    qn_bytecode_decode_signature(&p, &prelude->sig);
    size_t n_info;
    qn_bytecode_decode_size(&p, &n_info, &prelude->n_cell);
    prelude->info = p;
    prelude->cells = p + n_info;
}

static void setup_code_state(qn_code_state_t *code_state, const call_prelude_t *prelude, size_t n_args, size_t n_kw,
                             const qn_obj_t *args);

// The loop that clears a small frame's words stays a loop (a library call costs more than the words).
__attribute__((optimize("no-tree-loop-distribute-patterns")))
qn_code_state_t *qn_fun_bc_push_frame(qn_obj_fun_bc_t *fun, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    // The commonest call, read straight from the first two prelude bytes: a one-byte signature (no
    // flags, keyword-only or default parameters), a one-byte size without cells, and exactly the
    // positional parameters.
    const byte *code = fun->bytecode;
    byte sig_byte = code[0];
    byte size_byte = code[1];
    // Example: sig_byte 0x12 gives 2 parameters (low two bits), no exception-stack entry (bit 2)
    // and 3 state words (bits 3 to 6 hold 2, plus one). A call with two positional arguments takes
    // this path.
    if (!(sig_byte & 0x80) && !(size_byte & 0x81) && n_kw == 0 && n_args == (size_t)(sig_byte & 3)) {
        size_t n_state = ((size_t)(sig_byte >> 3) & 0xf) + 1;
        // Keeps n_state - n_args from wrapping below. A signature with more parameters than state
        // words falls through to the general binder, which rejects it as malformed.
        if (n_args <= n_state) {
            qn_code_state_t *code_state =
                (qn_code_state_t *)qn_pystack_alloc_fast(qn_code_state_size(n_state, (sig_byte >> 2) & 1));
            code_state->fun_bc = fun;
            // Skips the two prelude bytes and the source information. A size_byte of 0x0A means 5
            // information bytes, so execution starts at code + 7.
            code_state->ip = code + 2 + ((size_byte >> 1) & 0x3f);
            code_state->n_state = (uint16_t)n_state;
            code_state->exc_sp_idx = 0;
            code_state->n_stack = 0;
            qn_obj_t *fastn = &code_state->state[n_state - 1];
            // Only the words below the arguments need clearing, since the next loop writes the
            // rest. With 3 words and 2 arguments, state[0] becomes null, args[0] goes to state[2]
            // and args[1] to state[1].
            for (size_t i = 0; i < n_state - n_args; i++) {
                code_state->state[i] = QN_OBJ_NULL;
            }
            for (size_t i = 0; i < n_args; i++) {
                fastn[-(qn_int_t)i] = args[i];
            }
            return code_state;
        }
    }
    call_prelude_t prelude;
    decode_call_prelude(fun->bytecode, &prelude);
    // The frame is the newest Python-stack block: a binding error frees it with the caller's handler.
    qn_code_state_t *code_state =
        (qn_code_state_t *)qn_pystack_alloc(qn_code_state_size(prelude.sig.n_state, prelude.sig.n_exc_stack));
    // The binder reads fun_bc and n_state from the frame, so both must be set before it runs.
    code_state->fun_bc = fun;
    code_state->n_state = (uint16_t)prelude.sig.n_state;
    setup_code_state(code_state, &prelude, n_args, n_kw, args);
    return code_state;
}

static qn_obj_t fun_bc_call(qn_obj_t self_in, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    // Checked before the frame is pushed, because nested Python calls that come through this slot
    // also nest on the C stack.
    qn_cstack_check();
    qn_obj_fun_bc_t *self = (qn_obj_fun_bc_t *)QN_OBJ_TO_PTR(self_in);
    // An exception leaving this call frees the frame with the caller's handler; the normal path frees it below.
    qn_code_state_t *code_state = qn_fun_bc_push_frame(self, n_args, n_kw, args);
    // Swapped only after binding has succeeded: a binding error jumps out of this function, and
    // the restore further down would not run.
    qn_obj_dict_t *old_globals = qn_state_ctx.thread.dict_globals;
    qn_state_ctx.thread.dict_globals = self->context->module.globals;
    qn_vm_return_kind_t kind = qn_execute_bytecode(code_state, QN_OBJ_NULL);
    // Restored for each return kind, before the result is examined, so that a raised exception
    // also leaves the caller's globals in place.
    qn_state_ctx.thread.dict_globals = old_globals;
    qn_obj_t result;
    if (kind == QN_VM_RETURN_NORMAL) {
        // The result lives inside the frame, at the stack top for a normal return or in state[0]
        // for an exception, so it must be read before the frame is freed.
        result = *qn_code_state_sp(code_state);
    } else if (kind == QN_VM_RETURN_EXCEPTION) {
        result = code_state->state[0];
    } else {
        qn_pystack_free(code_state);
        qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("yield from a function frame"));
    }
    qn_pystack_free(code_state);
    if (kind == QN_VM_RETURN_EXCEPTION) {
        // The jump does not come back, which is why the frame is freed and the globals are
        // restored before it.
        nlr_jump(QN_OBJ_TO_PTR(result));
    }
    return result;
}

static void fun_bc_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_printf(print, "<function %q at %p>", qn_obj_fun_get_name(o), QN_OBJ_TO_PTR(o));
}

static void fun_bc_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (qn_fun_attr(self_in, attr, dest) || dest[0] != QN_OBJ_NULL) {
        return;  // stored attributes come first
    }
    // Computed on demand, so a stored __name__ hides this one. For other names dest[0] stays null.
    if (attr == QN_QSTR___name__) {
        dest[0] = QN_OBJ_NEW_QSTR(qn_obj_fun_get_name(self_in));
    } else if (attr == QN_QSTR___globals__) {
        const qn_obj_fun_bc_t *self = (const qn_obj_fun_bc_t *)QN_OBJ_TO_PTR(self_in);
        dest[0] = QN_OBJ_FROM_PTR(self->context->module.globals);
    }
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_fun_bc, QN_QSTR_function, QN_TYPE_FLAG_METHOD_BINDING, print, fun_bc_print, call,
                         fun_bc_call, attr, fun_bc_attr);

// ---------------------------------------------------------------------------------------------------
// Argument binding.

// The name of parameter i, from the prelude's name indexes.
static qstr arg_name(const qn_obj_fun_bc_t *fun, const byte *arg_names, size_t i) {
    // The indexes have variable length, so parameter i can be reached only by skipping the i
    // entries before it. The caller passes a pointer already past the block name.
    const byte *p = arg_names;
    for (size_t j = 0; j < i; j++) {
        p = qn_decode_uint_skip(p);
    }
    return fun->context->constants.qstr_table[qn_decode_uint_value(p)];
}

QN_NORETURN static void raise_arg_count(size_t expected, size_t given) {
    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                      (int)expected, (int)given);
}

// Binds into a frame the caller has allocated; its fun_bc and n_state must already be set, and the
// state array must have room for n_state words.
void qn_setup_code_state(qn_code_state_t *code_state, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    call_prelude_t prelude;
    decode_call_prelude(code_state->fun_bc->bytecode, &prelude);
    setup_code_state(code_state, &prelude, n_args, n_kw, args);
}

static void setup_code_state(qn_code_state_t *code_state, const call_prelude_t *prelude, size_t n_args, size_t n_kw,
                             const qn_obj_t *args) {
    qn_obj_fun_bc_t *fun = code_state->fun_bc;
    const qn_bytecode_signature_t *sig = &prelude->sig;
    size_t n_state = code_state->n_state;
    // The commonest call: exactly the positional parameters, nothing by keyword, no cells.
    if (n_args == sig->n_pos_args && n_kw == 0 && sig->n_kwonly_args == 0 && prelude->n_cell == 0 &&
        (sig->scope_flags & (QN_SCOPE_FLAG_VARARGS | QN_SCOPE_FLAG_VARKEYWORDS | QN_SCOPE_FLAG_DEFKWARGS)) == 0 &&
        n_args <= n_state && sig->n_def_pos_args <= n_args) {
        // Since the arguments match the parameters exactly, no default is consulted. More defaults
        // than parameters fails the test above and ends in the malformed error of the general
        // path.
        code_state->n_stack = 0;
        code_state->exc_sp_idx = 0;
        qn_obj_t *fastn = &code_state->state[n_state - 1];
        for (size_t i = 0; i < n_state - n_args; i++) {
            code_state->state[i] = QN_OBJ_NULL;  // a handful of words: no library call
        }
        for (size_t i = 0; i < n_args; i++) {
            fastn[-(qn_int_t)i] = args[i];
        }
        // With no cells, the cell list is empty and its start is already the first instruction.
        code_state->ip = prelude->cells;
        return;
    }
    size_t n_pos = sig->n_pos_args;
    size_t n_kwonly = sig->n_kwonly_args;
    size_t n_def = sig->n_def_pos_args;
    size_t flags = sig->scope_flags;
    // Taken before n_args is cut down to n_pos below; computed afterwards, it would point at
    // surplus positional arguments instead of the keyword pairs.
    const qn_obj_t *kw_pairs = args + n_args;

    code_state->ip = nullptr;
    code_state->n_stack = 0;
    code_state->exc_sp_idx = 0;
    // The later tests for a null local mean "not yet given", so no stale word from earlier stack
    // use may remain.
    memset(code_state->state, 0, n_state * sizeof(qn_obj_t));
    qn_obj_t *fastn = &code_state->state[n_state - 1];  // local i is fastn[-i]
    size_t n_params = n_pos + n_kwonly;
    // Locals run: positional, keyword-only, then the *args tuple, then the **kwargs dict. For def
    // f(a, b, *args, k, **kw), n_params is 3, *args is local 3 and **kw is local 4, so at least 5
    // state words are needed.
    size_t varargs_local = n_params;
    size_t varkw_local = n_params + ((flags & QN_SCOPE_FLAG_VARARGS) ? 1 : 0);
    // Guards the negative indexing from fastn, which would otherwise run below the state array,
    // and the subtraction n_pos - n_def, which would wrap.
    if (varkw_local + ((flags & QN_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0) > n_state || n_def > n_pos) {
        qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("malformed bytecode"));
    }
    // Defaults fill the last n_def positional parameters: parameter i takes defaults[i].
    size_t first_def = n_pos - n_def;
    // Shifted so that the parameter number indexes it directly: with 3 positional parameters and 1
    // default, first_def is 2 and defaults[2] is extra_args[0]. Indexes below first_def must not
    // be used.
    const qn_obj_t *defaults = fun->extra_args - first_def;

    if (n_args > n_pos) {
        if (!(flags & QN_SCOPE_FLAG_VARARGS)) {
            raise_arg_count(n_pos, n_args);
        }
        fastn[-(qn_int_t)varargs_local] = qn_obj_new_tuple(n_args - n_pos, args + n_pos);
        // The surplus now lives in the tuple; without this cut the copy loop below would write it
        // over the locals that follow the positional ones.
        n_args = n_pos;
    } else {
        if (flags & QN_SCOPE_FLAG_VARARGS) {
            fastn[-(qn_int_t)varargs_local] = qn_const_empty_tuple;
        }
        // Without keywords the count alone decides. With them, a gap may still be filled by name,
        // so defaults and the missing-argument check wait until the keywords are placed.
        if (n_kw == 0 && !(flags & QN_SCOPE_FLAG_DEFKWARGS)) {
            if (n_args < first_def) {
                raise_arg_count(first_def, n_args);
            }
            for (size_t i = n_args; i < n_pos; i++) {
                fastn[-(qn_int_t)i] = defaults[i];
            }
        }
    }
    for (size_t i = 0; i < n_args; i++) {
        fastn[-(qn_int_t)i] = args[i];
    }

    if (n_kw != 0 || (flags & QN_SCOPE_FLAG_DEFKWARGS)) {
        const byte *arg_names = qn_decode_uint_skip(prelude->info);  // past the block name
        qn_obj_t dict = QN_OBJ_NULL;
        if (flags & QN_SCOPE_FLAG_VARKEYWORDS) {
            dict = qn_obj_new_dict(n_kw);
            fastn[-(qn_int_t)varkw_local] = dict;
        }
        for (size_t k = 0; k < n_kw; k++) {
            qn_obj_t key = kw_pairs[2 * k];
            qn_obj_t value = kw_pairs[2 * k + 1];
            qstr name = qn_obj_is_qstr(key) ? QN_OBJ_QSTR_VALUE(key) : qn_obj_str_get_qstr(key);
            const byte *p = arg_names;
            size_t j = 0;
            // Searches positional and keyword-only names alike; j ends as the local's index, or as
            // n_params when no name matches.
            for (; j < n_params; j++) {
                if (fun->context->constants.qstr_table[qn_decode_uint(&p)] == name) {
                    break;
                }
            }
            if (j < n_params) {
                // Defaults are not in yet, so a non-null local was given by position or by an
                // earlier keyword: f(1, a=2) fails here when a is the first parameter.
                if (fastn[-(qn_int_t)j] != QN_OBJ_NULL) {
                    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function got multiple values for argument '%q'"),
                                      name);
                }
                fastn[-(qn_int_t)j] = value;
                continue;
            }
            if (dict == QN_OBJ_NULL) {
                qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("unexpected keyword argument '%q'"), name);
            }
            qn_map_elem_t *elem = qn_map_lookup(qn_obj_dict_get_map(dict), QN_OBJ_NEW_QSTR(name),
                                                QN_MAP_LOOKUP_ADD_IF_NOT_FOUND);
            // A newly added entry is recognised by its null value; a non-null one means the same
            // extra keyword came twice.
            if (elem->value != QN_OBJ_NULL) {
                qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function got multiple values for argument '%q'"),
                                  name);
            }
            elem->value = value;
        }
        // Runs after the keywords so that a default fills only what the call left open.
        for (size_t i = first_def; i < n_pos; i++) {
            if (fastn[-(qn_int_t)i] == QN_OBJ_NULL) {
                fastn[-(qn_int_t)i] = defaults[i];
            }
        }
        // Catches holes that a count would miss: for def f(a, b), the call f(b=1) leaves a null
        // and reports argument #1.
        for (size_t i = 0; i < n_pos; i++) {
            if (fastn[-(qn_int_t)i] == QN_OBJ_NULL) {
                qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function missing required positional argument #%d"),
                                  (int)(i + 1));
            }
        }
        // The keyword defaults dict sits right after the n_def positional defaults, where
        // construction put it.
        qn_obj_t kw_defaults = (flags & QN_SCOPE_FLAG_DEFKWARGS) ? fun->extra_args[n_def] : QN_OBJ_NULL;
        for (size_t i = n_pos; i < n_params; i++) {
            if (fastn[-(qn_int_t)i] != QN_OBJ_NULL) {
                continue;
            }
            qstr name = arg_name(fun, arg_names, i);
            qn_map_elem_t *elem = kw_defaults == QN_OBJ_NULL
                                      ? nullptr
                                      : qn_map_lookup(qn_obj_dict_get_map(kw_defaults), QN_OBJ_NEW_QSTR(name), QN_MAP_LOOKUP);
            if (elem == nullptr) {
                qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function missing required keyword argument '%q'"),
                                  name);
            }
            fastn[-(qn_int_t)i] = elem->value;
        }
    } else {
        // No keywords were passed and no keyword defaults exist, so nothing could supply these
        // parameters.
        if (n_kwonly > 0) {
            qn_raise_TypeError(QN_ERROR_TEXT("function missing keyword-only argument"));
        }
        if (flags & QN_SCOPE_FLAG_VARKEYWORDS) {
            fastn[-(qn_int_t)varkw_local] = qn_obj_new_dict(0);
        }
    }

    // Captured locals become cells holding their current value.
    for (const byte *c = prelude->cells; c < prelude->cells + prelude->n_cell; c++) {
        if (*c >= n_state) {
            qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("malformed bytecode"));
        }
        fastn[-(qn_int_t)*c] = qn_obj_new_cell(fastn[-(qn_int_t)*c]);
    }
    // Set last: ip stays null until binding has fully succeeded, then points just past the cell
    // list.
    code_state->ip = prelude->cells + prelude->n_cell;
}
