// qn_compile: compiles a parse tree into a function object that runs the module in the current
// globals. Apart from the compiler so that tools and tests that stop at raw code do not need the
// bytecode function objects. Relies on py/compile.h, py/emitglue.h and the interpreter state.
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
