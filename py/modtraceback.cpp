// The `traceback` module: print_exception and format_exception over the exception printer, with the
// value/tb/limit/chain options applied by adjusting the exception only while it prints.
// Relies on py/objexcept.h (the printer), py/argcheck.h and the console print target.
#include "py/argcheck.h"
#include "py/modtraceback.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Stands for a traceback without entries, which differs from a null pointer in a request (keep the
// exception's own). It is a shared constant: the casts that store it in an exception drop const,
// so nothing may write through that pointer.
static const qn_obj_traceback_t *const NO_TRACEBACK = &qn_const_empty_traceback_obj;

// The first five values are also the positions in format_exception_args; file comes last because
// only print_exception takes it.
typedef enum { ARG_exc, ARG_value, ARG_tb, ARG_limit, ARG_chain, ARG_file, ARG_COUNT } traceback_arg_t;

// What to print: the exception, its traceback for this printing, how many entries and whether the chain.
typedef struct {
    qn_obj_t exc;
    const qn_obj_traceback_t *traceback;  // null: the exception's own
    qn_int_t limit;                       // as the printer takes it (0 all); no_entries for none at all
    bool no_entries;
    // When false, only the exception itself is printed, without its context or cause.
    bool chain;
} traceback_request_t;

QN_NORETURN static void raise_not_exception(qn_obj_t value) {
    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("Exception expected for value, %s found"),
                      qn_obj_get_type_str(value));
}

// Turns both call forms into one request. A null entry in args means the argument was not given.
// All checks happen here, before print_request alters the exception, so a bad argument leaves it
// unchanged.
static traceback_request_t parse_request(const qn_obj_t *args) {
    traceback_request_t req = {args[ARG_exc], nullptr, 0, false, true};
    // The two sides differ exactly when one of the pair is missing. None counts as given, so value
    // with tb=None passes this test.
    if ((args[ARG_value] == QN_OBJ_NULL) != (args[ARG_tb] == QN_OBJ_NULL)) {
        qn_raise_ValueError(QN_ERROR_TEXT("Both or neither of value and tb must be given"));
    }
    if (args[ARG_value] != QN_OBJ_NULL) {
        // The older (type, value, tb) form: the type is ignored.
        req.exc = args[ARG_value];
        qn_obj_t tb = args[ARG_tb];
        // An explicit None hides the exception's own traceback instead of falling back to it.
        if (tb == qn_const_none) {
            req.traceback = NO_TRACEBACK;
        } else if (qn_obj_is_type(tb, &qn_type_traceback)) {
            req.traceback = (const qn_obj_traceback_t *)QN_OBJ_TO_PTR(tb);
        } else {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q must be of type %q or %q, not %q"),
                              (qstr)QN_QSTR_tb, (qstr)QN_QSTR_traceback, (qstr)QN_QSTR_None,
                              (qstr)qn_obj_get_type(tb)->name);
        }
    }
    // Runs after value may have replaced exc, so in the older form the first argument can be
    // anything and value is what gets checked.
    if (!qn_obj_is_exception_instance(req.exc)) {
        raise_not_exception(req.exc);
    }
    if (args[ARG_limit] != QN_OBJ_NULL && args[ARG_limit] != qn_const_none) {
        req.limit = qn_obj_get_int(args[ARG_limit]);
        // The caller's 0 means no entries while the printer reads 0 as all, hence the separate
        // flag. limit=0 gives limit 0 with no_entries set; limit=None skips this block and gives
        // limit 0 with the flag clear, so every entry is shown.
        req.no_entries = req.limit == 0;
    }
    // Unlike limit, None is not treated as missing here: it is false and turns the chain off.
    if (args[ARG_chain] != QN_OBJ_NULL) {
        req.chain = qn_obj_is_true(args[ARG_chain]);
    }
    return req;
}

// The exception the printer shows before e, as it chooses it.
static qn_obj_exception_t *chained_of(const qn_obj_exception_t *e) {
    // The context wins unless it is suppressed or absent; otherwise the cause is taken, which may
    // be null. After "raise B from A" the context is suppressed, so A is reached as the cause.
    qn_obj_exception_t *chained = (!e->suppress_context && e->context != nullptr) ? e->context : e->cause;
    return chained == nullptr ? nullptr : qn_obj_exception_get_native(QN_OBJ_FROM_PTR(chained));
}

static bool in_saved(qn_obj_t saved, qn_obj_exception_t *e) {
    const qn_obj_list_t *list = (const qn_obj_list_t *)QN_OBJ_TO_PTR(saved);
    // The list holds pairs, so only the even positions are exceptions.
    for (size_t i = 0; i < list->len; i += 2) {
        if (list->items[i] == QN_OBJ_FROM_PTR(e)) {
            return true;
        }
    }
    return false;
}

// Empties the tracebacks of the chain below top, recording (exception, traceback) pairs in saved.
static void hide_chain_tracebacks(qn_obj_exception_t *top, qn_obj_t saved) {
    // Stops at the end of the chain, on returning to top, or on meeting an exception already
    // saved. For top, A, B, A the walk ends at the second A. Saving A twice would record the empty
    // traceback as its second pair, and the restore, which runs forwards, would leave A with that
    // one.
    for (qn_obj_exception_t *e = chained_of(top); e != nullptr && e != top && !in_saved(saved, e); e = chained_of(e)) {
        qn_obj_list_append(saved, QN_OBJ_FROM_PTR(e));
        qn_obj_list_append(saved, QN_OBJ_FROM_PTR(e->traceback));
        e->traceback = (qn_obj_traceback_t *)NO_TRACEBACK;
    }
}

static void restore_chain_tracebacks(qn_obj_t saved) {
    if (saved == QN_OBJ_NULL) {
        return;
    }
    const qn_obj_list_t *list = (const qn_obj_list_t *)QN_OBJ_TO_PTR(saved);
    for (size_t i = 0; i < list->len; i += 2) {
        qn_obj_exception_t *e = (qn_obj_exception_t *)QN_OBJ_TO_PTR(list->items[i]);
        e->traceback = (qn_obj_traceback_t *)QN_OBJ_TO_PTR(list->items[i + 1]);
    }
}

static void print_request(const qn_print_t *print, const traceback_request_t *req) {
    qn_obj_exception_t *top = qn_obj_exception_get_native(req->exc);
    // Keeps the original field values for the restore below; the changes are made in the live
    // exception because the printer reads them from there.
    qn_obj_exception_t saved_top = *top;
    qn_obj_t saved_chain = QN_OBJ_NULL;
    if (!req->chain) {
        // Both fields must change: chained_of falls back to the cause once the context is
        // suppressed, so suppressing alone would still show a cause. This comes before the
        // tracebacks are hidden, so with the chain off hide_chain_tracebacks finds nothing to
        // save.
        top->cause = nullptr;
        top->suppress_context = true;
    }
    // limit=0 takes precedence over a given tb. Otherwise a given tb replaces only the top
    // exception's traceback, and chained ones keep theirs.
    if (req->no_entries) {
        top->traceback = (qn_obj_traceback_t *)NO_TRACEBACK;
        saved_chain = qn_obj_new_list(0, nullptr);
        hide_chain_tracebacks(top, saved_chain);
    } else if (req->traceback != nullptr) {
        top->traceback = (qn_obj_traceback_t *)req->traceback;
    }
    nlr_buf_t nlr;
    // nlr_push returns 0 at first and non-zero when a raise inside the printer lands back here, so
    // the restoring code runs either way. Writing to a caller's file object can raise.
    bool raised = nlr_push(&nlr) != 0;
    if (!raised) {
        qn_obj_print_exception_with_limit(print, req->exc, req->limit);
        nlr_pop();
    }
    restore_chain_tracebacks(saved_chain);
    // Only the fields changed above go back, not the whole struct, so anything else altered during
    // printing stays. This must precede the unmarking loop, which follows the original cause and
    // context links.
    top->traceback = saved_top.traceback;
    top->cause = saved_top.cause;
    top->suppress_context = saved_top.suppress_context;
    if (raised) {
        // A failed write leaves the printer inside the chain: unmark what it had marked on the way in.
        for (qn_obj_exception_t *e = chained_of(top); e != nullptr && e->marked; e = chained_of(e)) {
            // Clearing the mark also ends the loop on a cyclic chain, since an exception seen
            // before is no longer marked.
            e->marked = false;
        }
        // The error is passed on only now, when the exception is back in its former state.
        nlr_jump(nlr.ret_val);
    }
}

// The null defaults let parse_request tell a missing argument from None.
static const qn_arg_t print_exception_args[] = {
    {QN_QSTR_exc, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_value, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_tb, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_limit, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_file, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_chain, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
};

static qn_obj_t traceback_print_exception(size_t n_args, const qn_obj_t *pos, qn_map_t *kw_args) {
    qn_arg_val_t given[QN_ARRAY_SIZE(print_exception_args)];
    qn_arg_parse_all(n_args, pos, kw_args, QN_ARRAY_SIZE(print_exception_args), print_exception_args, given);
    // The table puts file before chain, as positional callers pass them, while the enum has chain
    // first; given[5] and given[4] are therefore swapped here.
    qn_obj_t args[ARG_COUNT] = {given[0].u_obj, given[1].u_obj, given[2].u_obj,
                                given[3].u_obj, given[5].u_obj, given[4].u_obj};
    traceback_request_t req = parse_request(args);
    qn_print_t file_print;
    const qn_print_t *print = &qn_plat_print;  // the console is where errors go
    if (args[ARG_file] != QN_OBJ_NULL && args[ARG_file] != qn_const_none) {
        qn_print_init_for_object(&file_print, args[ARG_file]);
        print = &file_print;
    }
    print_request(print, &req);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(traceback_print_exception_obj, 1, traceback_print_exception);

// In the order of traceback_arg_t.
static const qn_arg_t format_exception_args[] = {
    {QN_QSTR_exc, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_value, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_tb, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_limit, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_chain, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
};

// The printed text as a list of lines, each with its line end.
static qn_obj_t split_lines(const vstr_t *text) {
    qn_obj_t lines = qn_obj_new_list(0, nullptr);
    size_t start = 0;
    for (size_t i = 0; i < text->len; i++) {
        // The second condition closes a last line that has no line end: "a\nb" gives "a\n" and
        // "b". Empty text gives an empty list, and a final line end adds no empty item.
        if (text->buf[i] == '\n' || i + 1 == text->len) {
            qn_obj_list_append(lines, qn_obj_new_str(text->buf + start, i + 1 - start));
            start = i + 1;
        }
    }
    return lines;
}

// Prints through the same print_request as print_exception, but into memory, and then cuts the
// text into lines.
static qn_obj_t traceback_format_exception(size_t n_args, const qn_obj_t *pos, qn_map_t *kw_args) {
    qn_arg_val_t given[QN_ARRAY_SIZE(format_exception_args)];
    qn_arg_parse_all(n_args, pos, kw_args, QN_ARRAY_SIZE(format_exception_args), format_exception_args, given);
    qn_obj_t args[ARG_COUNT];
    // Copying index by index works only while format_exception_args follows the enum up to
    // ARG_chain.
    for (size_t i = 0; i < QN_ARRAY_SIZE(format_exception_args); i++) {
        args[i] = given[i].u_obj;
    }
    args[ARG_file] = QN_OBJ_NULL;
    traceback_request_t req = parse_request(args);
    vstr_t text;
    qn_print_t into_text;
    vstr_init_print(&text, 64, &into_text);
    print_request(&into_text, &req);
    return split_lines(&text);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(traceback_format_exception_obj, 1, traceback_format_exception);

static const qn_rom_map_elem_t traceback_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_traceback)},
    {QN_ROM_QSTR(QN_QSTR_format_exception), QN_ROM_PTR(&traceback_format_exception_obj)},
    {QN_ROM_QSTR(QN_QSTR_print_exception), QN_ROM_PTR(&traceback_print_exception_obj)},
};
QN_DEFINE_MODULE(qn_module_traceback, traceback_module_globals_table);
