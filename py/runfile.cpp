// Running source with given namespaces: parse, compile and (unless only compiling) call the module
// function with the globals and locals installed. Relies on py/parse.h, py/compile.h, py/runtime.h.
#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/runtime.h"

static void globals_locals_restore(void *ctx) {
    nlr_jump_callback_node_globals_locals_t *node = (nlr_jump_callback_node_globals_locals_t *)ctx;
    qn_globals_set(node->globals);
    qn_locals_set(node->locals);
}

void qn_globals_locals_push(nlr_jump_callback_node_globals_locals_t *node, qn_obj_dict_t *globals, qn_obj_dict_t *locals) {
    node->globals = qn_globals_get();
    node->locals = qn_locals_get();
    nlr_push_jump_callback(&node->callback, globals_locals_restore);
    qn_globals_set(globals);
    qn_locals_set(locals);
}

qn_obj_t qn_parse_compile_execute(qn_lexer_t *lex, int input_kind, qn_obj_dict_t *globals, qn_obj_dict_t *locals) {
    qstr source_name = lex->source_name;
    nlr_jump_callback_node_globals_locals_t node;
    qn_globals_locals_push(&node, globals, locals);
    qn_parse_tree_t tree = qn_parse(lex, (qn_parse_input_kind_t)input_kind);
    qn_obj_t module_fun = qn_compile(&tree, source_name, input_kind == QN_PARSE_SINGLE_INPUT);
    qn_obj_t ret = globals == nullptr ? module_fun : qn_call_function_0(module_fun);
    nlr_pop_jump_callback(true);
    return ret;
}
