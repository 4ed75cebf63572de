// compile(), eval() and exec(): source text or a code object run with chosen namespaces. Relies on the
// lexer, py/parse.h (input kinds) and qn_parse_compile_execute of py/runtime.h.
#include "py/builtinevex.h"
#include "py/lexer.h"
#include "py/objfun.h"
#include "py/parse.h"
#include "py/runtime.h"

// A compiled module function that has not run yet.
typedef struct _qn_obj_code_t {
    // Comes first so that a pointer to this struct can be handled as a plain object pointer.
    qn_obj_base_t base;
    // Must be a bytecode function: eval_exec casts it to qn_obj_fun_bc_t to reach its module
    // context.
    qn_obj_t module_fun;
} qn_obj_code_t;

QN_DEFINE_CONST_OBJ_TYPE(qn_type_code, QN_QSTR_code, QN_TYPE_FLAG_NONE);

static qn_obj_t builtin_compile(size_t n_args, const qn_obj_t *args) {
    if (!qn_obj_is_str_or_bytes(args[0])) {
        qn_raise_TypeError(QN_ERROR_TEXT("compile() arg 1 must be a string, bytes or AST object"));
    }
    if (!qn_obj_is_str(args[1])) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("expected str, bytes or os.PathLike object, not %s"),
                          qn_obj_get_type_str(args[1]));
    }
    if (!qn_obj_is_str(args[2])) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("compile() arg 3 must be str, not %s"),
                          qn_obj_get_type_str(args[2]));
    }
    size_t len;
    const char *src = qn_obj_str_get_data(args[0], &len);
    qstr filename = qn_obj_str_get_qstr(args[1]);
    // Interning the mode lets the tests below compare qstr numbers instead of text.
    qstr mode = qn_obj_str_get_qstr(args[2]);
    qn_parse_input_kind_t kind;
    if (mode == QN_QSTR_exec) {
        kind = QN_PARSE_FILE_INPUT;
    } else if (mode == QN_QSTR_eval) {
        kind = QN_PARSE_EVAL_INPUT;
    } else if (mode == QN_QSTR_single) {
        kind = QN_PARSE_SINGLE_INPUT;
    } else {
        qn_raise_ValueError(QN_ERROR_TEXT("compile() mode must be 'exec', 'eval' or 'single'"));
    }
    qn_lexer_t *lex = qn_lexer_new_from_str_len(filename, src, len, 0);
    qn_obj_code_t *code = qn_obj_malloc(qn_obj_code_t, &qn_type_code);
    // Null namespaces ask for the compiled function instead of a run; eval_exec supplies the
    // namespaces later.
    code->module_fun = qn_parse_compile_execute(lex, kind, nullptr, nullptr);
    return QN_OBJ_FROM_PTR(code);
}
// The minimum of 3 lets builtin_compile read args[0] to args[2] without testing n_args.
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin_compile_obj, 3, 6, builtin_compile);

// A namespace argument of eval or exec (`fun`): None means the current one; anything else must be exactly
// a dict.
static qn_obj_dict_t *namespace_arg(qn_obj_t o, qn_obj_dict_t *current, qstr fun, bool is_globals) {
    if (o == qn_const_none) {
        return current;
    }
    if (!qn_obj_is_type(o, &qn_type_dict)) {
        if (is_globals) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q() globals must be a dict, not %s"), fun,
                              qn_obj_get_type_str(o));
        }
        qn_raise_TypeError(QN_ERROR_TEXT("locals must be a mapping"));
    }
    // This is the caller's own dict, not a copy, so names the code stores remain visible in it
    // afterwards.
    return (qn_obj_dict_t *)QN_OBJ_TO_PTR(o);
}

// Settles the namespaces first, then takes one of two routes: a code object has its stored
// function called, while text is compiled and run in one go. kind selects the grammar for text and
// the name used in messages; a code object keeps the mode it was compiled with.
static qn_obj_t eval_exec(size_t n_args, const qn_obj_t *args, qn_parse_input_kind_t kind) {
    qn_obj_dict_t *globals = qn_globals_get();
    qn_obj_dict_t *locals = qn_locals_get();
    qstr fun = kind == QN_PARSE_EVAL_INPUT ? QN_QSTR_eval : QN_QSTR_exec;
    if (n_args >= 2) {
        // With a dict d, exec(src, d) uses d for both namespaces, exec(src, d, None) pairs d with
        // the current locals, and exec(src, None) keeps both current ones.
        globals = namespace_arg(args[1], globals, fun, true);
        // Globals given alone serve as the locals too.
        locals = n_args >= 3 ? namespace_arg(args[2], locals, fun, false)
                             : (args[1] == qn_const_none ? locals : globals);
    }
    if (qn_obj_is_type(args[0], &qn_type_code)) {
        // This fun hides the outer one, which holds the name eval or exec for messages.
        qn_obj_t fun = ((qn_obj_code_t *)QN_OBJ_TO_PTR(args[0]))->module_fun;
        // The code's functions all share its module context: they see the new globals from now on.
        qn_module_context_t *context = (qn_module_context_t *)((qn_obj_fun_bc_t *)QN_OBJ_TO_PTR(fun))->context;
        // Functions reach their globals through the context, so it must be set before the call.
        // The pop below does not undo this store.
        context->module.globals = globals;
        nlr_jump_callback_node_globals_locals_t node;
        // Switches the current namespaces and registers node to bring the old ones back if the
        // code raises. node lives in this frame, so it has to be popped before the return.
        qn_globals_locals_push(&node, globals, locals);
        qn_obj_t ret = qn_call_function_0(fun);
        // Passing true runs the callback on the normal path too, which restores the caller's
        // namespaces.
        nlr_pop_jump_callback(true);
        return ret;
    }
    size_t len;
    const char *src;
    if (qn_obj_is_str_or_bytes(args[0])) {
        src = qn_obj_str_get_data(args[0], &len);
    } else {
        qn_buffer_info_t bufinfo;
        // The variant that returns false is used so that the error can list the accepted kinds of
        // argument; other buffer objects, such as a bytearray, are read as source text.
        if (!qn_get_buffer(args[0], &bufinfo, QN_BUF_READ)) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q() arg 1 must be a string, bytes or code object"),
                              fun);
        }
        src = (const char *)bufinfo.buf;
        len = bufinfo.len;
    }
    qn_lexer_t *lex = qn_lexer_new_from_str_len(QN_QSTR__lt_string_gt_, src, len, 0);
    // With namespaces given, unlike in builtin_compile, the text runs at once and the result of
    // the run is returned.
    return qn_parse_compile_execute(lex, kind, globals, locals);
}

static qn_obj_t builtin_eval(size_t n_args, const qn_obj_t *args) {
    return eval_exec(n_args, args, QN_PARSE_EVAL_INPUT);
}
// The bounds guarantee args[0] and at most two namespace arguments, which is all eval_exec reads.
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin_eval_obj, 1, 3, builtin_eval);

static qn_obj_t builtin_exec(size_t n_args, const qn_obj_t *args) {
    return eval_exec(n_args, args, QN_PARSE_FILE_INPUT);
}
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin_exec_obj, 1, 3, builtin_exec);
