// qn_compile: a parse tree to a function object running the module in the current globals; apart from
// the compiler so that code stopping at raw code needs no function objects. Relies on py/compile.h.
#include "py/compile.h"
#include "py/misc.h"
#include "py/qnstate.h"

qn_obj_t qn_compile(qn_parse_tree_t *parse_tree, qstr source_file, bool is_repl) {
    qn_compiled_module_t cm;
    cm.context = m_new_obj(qn_module_context_t);
    cm.context->module.base.type = &qn_type_module;
    cm.context->module.globals = QN_STATE_THREAD(dict_globals);
    cm.context->constants.qstr_table = nullptr;
    cm.context->constants.obj_table = nullptr;
    cm.rc = nullptr;
    qn_compile_to_raw_code(parse_tree, source_file, is_repl, &cm);
    return qn_make_function_from_proto_fun(cm.rc, cm.context, nullptr);
}
