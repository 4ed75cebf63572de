// libFuzzer target for the native-argument parser: arbitrary bytes become a call (positional values, then
// keyword names drawn from the table's and a few strangers, repeats allowed) parsed against a fixed table.
// The outcome must be the one a plain model of the rules predicts, values included; ASan catches bad reads.
#include <stdint.h>
#include <stdlib.h>
#include "py/argcheck.h"
#include "tests/fuzz/fresh_interpreter.h"
#include "py/nlr.h"
#include "py/runtime.h"

alignas(16) static byte heap[16 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

static const qn_arg_t table[] = {
    {QN_QSTR_key, QN_ARG_INT | QN_ARG_REQUIRED, {.u_int = 0}},
    {QN_QSTR_default, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_flush, QN_ARG_BOOL, {.u_bool = true}},
    {QN_QSTR_end, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
    {QN_QSTR_sep, QN_ARG_INT | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_int = 0}},
};
static const size_t N = QN_ARRAY_SIZE(table);
// Keyword names a caller may use: the table's, then two it does not have.
static const uint16_t names[] = {QN_QSTR_key, QN_QSTR_default, QN_QSTR_flush, QN_QSTR_end, QN_QSTR_sep,
                                 QN_QSTR_file, QN_QSTR_start};
static const size_t MAX_POS = 7, MAX_KW = 8;

static void check(bool ok) {
    if (!ok) {
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    size_t n_pos = data[0] % (MAX_POS + 1);
    size_t n_kw = (size - 1) < MAX_KW ? size - 1 : MAX_KW;
    qn_obj_t args[MAX_POS + 2 * MAX_KW];
    for (size_t i = 0; i < n_pos; i++) {
        args[i] = QN_OBJ_NEW_SMALL_INT(100 + i);
    }
    // The model: which entry each value lands in, and whether the call is accepted.
    int given_by[N];  // -1 absent, else the positional index or 100 + the keyword index
    for (size_t i = 0; i < N; i++) {
        given_by[i] = i < n_pos ? (int)i : -1;
    }
    bool ok = n_pos <= N;
    for (size_t i = 0; i < n_pos && i < N; i++) {
        ok = ok && !(table[i].flags & QN_ARG_KW_ONLY);
    }
    for (size_t k = 0; k < n_kw; k++) {
        size_t which = data[1 + k] % QN_ARRAY_SIZE(names);
        args[n_pos + 2 * k] = QN_OBJ_NEW_QSTR(names[which]);
        args[n_pos + 2 * k + 1] = QN_OBJ_NEW_SMALL_INT(200 + k);
        bool fills = which < N && which >= n_pos && given_by[which] == -1;
        if (fills) {
            given_by[which] = 100 + (int)k;
        }
        ok = ok && fills;  // a stranger, a name taken by position, or a repeat
    }
    for (size_t i = 0; i < N; i++) {
        ok = ok && (given_by[i] != -1 || !(table[i].flags & QN_ARG_REQUIRED));
    }

    start_fresh_interpreter(QN_INTERP_FULL, heap, sizeof(heap), pystack, sizeof(pystack));
    qn_arg_val_t vals[N];
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_arg_parse_all_kw_array(n_pos, n_kw, args, N, table, vals);
        nlr_pop();
        check(ok);
        for (size_t i = 0; i < N; i++) {
            int g = given_by[i];
            qn_int_t want = g < 0 ? 0 : g < 100 ? 100 + g : 200 + (g - 100);
            switch (table[i].flags & QN_ARG_KIND_MASK) {
                case QN_ARG_INT:
                    check(g >= 0 && vals[i].u_int == want);
                    break;
                case QN_ARG_BOOL:
                    check(vals[i].u_bool);  // the default and every value given are true
                    break;
                default:
                    check(vals[i].u_obj == (g < 0 ? table[i].defval.u_obj : QN_OBJ_NEW_SMALL_INT(want)));
                    break;
            }
        }
    } else {
        check(!ok && qn_obj_exception_match(QN_OBJ_FROM_PTR(nlr.ret_val), &qn_type_TypeError));
    }
    qn_interp_stop();
    return 0;
}
