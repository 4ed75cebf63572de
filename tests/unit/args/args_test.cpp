// The argument parser of native functions (positional, keyword, keyword-only, required, defaults, the
// refusals and their messages) and the validators of argument values.
#include <math.h>
#include <functional>
#include <utility>
#include <vector>
#include "py/argcheck.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/parse.h"
#include "unit/object/object_fixture.h"

using ArgsTest = ObjectTest;

namespace {

// A binding's table: f(count, flush=True, default=<null>, *, mode=None, key) with key required.
enum { ARG_count, ARG_flush, ARG_default, ARG_mode, ARG_key, ARG_N };
// The rows stand in the order of the ARG_ enumerators, because results are written by row and the
// tests read them by enumerator; moving one means moving the other. The first three rows can be
// filled by position, the two marked QN_ARG_KW_ONLY by name alone, so a fourth positional value is
// already one too many.
const qn_arg_t table[] = {
    {QN_QSTR_count, QN_ARG_INT | QN_ARG_REQUIRED, {.u_int = 0}},
    {QN_QSTR_flush, QN_ARG_BOOL, {.u_bool = true}},
    {QN_QSTR_default, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_mode, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
    {QN_QSTR_key, QN_ARG_INT | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_int = 0}},
};

typedef std::vector<std::pair<const char *, qn_obj_t>> kw_list_t;

// Parses in the constructor convention: the keyword pairs follow the positional values.
void parse_array(const std::vector<qn_obj_t> &pos, const kw_list_t &kw, qn_arg_val_t *vals) {
    // A call needs pos.size() + 2 * kw.size() words here, since each keyword takes one for its
    // name and one for its value. The widest call in these tests has four keywords and no
    // positional value, which makes 8 of the 16.
    qn_obj_t args[16];
    lay_out_call(args, pos, kw);
    // The second count is in pairs, not words: two positional values and one keyword are passed as
    // 2 and 1 although four words are laid out.
    qn_arg_parse_all_kw_array(pos.size(), kw.size(), args, ARG_N, table, vals);
}

}  // namespace

TEST_F(ArgsTest, ValuesFromPositionKeywordAndDefault) {
    qn_arg_val_t vals[ARG_N];
    // The two positional values land in count and flush, the first two rows; key has to be named
    // even though nothing else is missing.
    parse_array({I(7), I(0)}, {{"key", I(3)}}, vals);
    EXPECT_EQ(vals[ARG_count].u_int, 7);
    EXPECT_FALSE(vals[ARG_flush].u_bool);  // the truth value of the object given
    EXPECT_EQ(vals[ARG_default].u_obj, QN_OBJ_NULL);  // left out: null, not None
    EXPECT_EQ(vals[ARG_mode].u_obj, qn_const_none);
    EXPECT_EQ(vals[ARG_key].u_int, 3);

    // The keywords come in another order than the rows, so this passes only if they are matched by
    // name. Flush is the one left out and takes its default of true.
    parse_array({}, {{"mode", I(1)}, {"key", qn_const_true}, {"default", qn_const_none}, {"count", I(-2)}}, vals);
    EXPECT_EQ(vals[ARG_count].u_int, -2);
    EXPECT_TRUE(vals[ARG_flush].u_bool);
    EXPECT_EQ(vals[ARG_default].u_obj, qn_const_none);
    EXPECT_EQ(vals[ARG_mode].u_obj, I(1));
    EXPECT_EQ(vals[ARG_key].u_int, 1);  // an int argument takes what int conversion takes
}

TEST_F(ArgsTest, RefusalsAndTheirMessages) {
    // Apart from the case it tests, each call is complete, so only one refusal can apply. In the
    // first, count is present and key is not; in the second it is the other way round. A repeated
    // argument gets the same message as an unknown name.
    struct {
        std::vector<qn_obj_t> pos;
        kw_list_t kw;
        const char *error;
    } cases[] = {
        {{I(1)}, {}, "TypeError: 'key' argument required"},
        {{}, {{"key", I(1)}}, "TypeError: 'count' argument required"},
        {{I(1), I(1), I(1), I(1)}, {{"key", I(1)}}, "TypeError: extra positional arguments given"},
        {{I(1)}, {{"key", I(1)}, {"colour", I(1)}}, "TypeError: unexpected keyword argument 'colour'"},
        // Given twice: the keyword names an argument already taken by position.
        {{I(1)}, {{"key", I(1)}, {"count", I(2)}}, "TypeError: unexpected keyword argument 'count'"},
        {{Q("x")}, {{"key", I(1)}}, "TypeError: can't convert str to int"},
    };
    for (auto &c : cases) {
        qn_arg_val_t vals[ARG_N];
        EXPECT_RAISES(c.error, parse_array(c.pos, c.kw, vals));
    }
    // More positional values than the table has entries.
    static const qn_arg_t one[] = {{QN_QSTR_count, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}}};
    // Goes to the map-taking parser directly, with a null map standing for no keywords. Two values
    // against a table of one row leave the second without a place.
    qn_obj_t pos[] = {I(1), I(2)};
    qn_arg_val_t val;
    EXPECT_RAISES("TypeError: extra positional arguments given", qn_arg_parse_all(2, pos, nullptr, 1, one, &val));
}

// Keywords spread by ** arrive in a dictionary whose slots are not in order and may be empty.
TEST_F(ArgsTest, KeywordsFromADictionary) {
    qn_obj_t kws = qn_obj_new_dict(8);
    qn_obj_dict_store(kws, Q("key"), I(4));
    qn_obj_dict_store(kws, Q("flush"), qn_const_false);
    qn_obj_t pos[] = {I(9)};
    qn_arg_val_t vals[ARG_N];
    // The positional values and the keyword map are separate here, unlike the single array that
    // parse_array builds; the table and the results are the same for both.
    qn_arg_parse_all(1, pos, qn_obj_dict_get_map(kws), ARG_N, table, vals);
    EXPECT_EQ(vals[ARG_count].u_int, 9);
    EXPECT_FALSE(vals[ARG_flush].u_bool);
    EXPECT_EQ(vals[ARG_key].u_int, 4);
    // The dictionary still holds the key and flush that were accepted above, so the refusal can
    // only come from the added name.
    qn_obj_dict_store(kws, Q("zz"), I(0));
    EXPECT_RAISES("TypeError: unexpected keyword argument 'zz'",
                  qn_arg_parse_all(1, pos, qn_obj_dict_get_map(kws), ARG_N, table, vals));
}

TEST_F(ArgsTest, NumberValidators) {
    // The validators take the argument's name only for their messages, which is why every
    // ValueError and IndexError text below speaks of count.
    qstr x = QN_QSTR_count;
    // Both ends of a range belong to it, and the accepted value is returned so that a binding can
    // check and assign in one expression. The refusals below use the nearest values outside, such
    // as 256 and -1 for 0-255.
    EXPECT_EQ(qn_arg_validate_int_range(255, 0, 255, x), 255);
    EXPECT_EQ(qn_arg_validate_int_range(0, 0, 255, x), 0);
    EXPECT_EQ(qn_arg_validate_length_range(4, 1, 4, x), 4u);
    // A negative index passes when the lower bound allows it: -1 is accepted for -1 to 3 but
    // refused below for 0 to 3, with an IndexError that names no bounds.
    EXPECT_EQ(qn_arg_validate_index_range(-1, -1, 3, x), -1);
    // Each call is stored as a closure and not run until the loop below. The closures hold x by
    // reference, so it has to outlive the table.
    struct {
        std::function<void()> call;
        const char *error;
    } cases[] = {
        {[&] { qn_arg_validate_int(3, 8, x); }, "ValueError: count must be 8"},
        {[&] { qn_arg_validate_int_min(-1, 0, x); }, "ValueError: count must be >= 0"},
        {[&] { qn_arg_validate_int_range(256, 0, 255, x); }, "ValueError: count must be 0-255"},
        {[&] { qn_arg_validate_int_range(-1, 0, 255, x); }, "ValueError: count must be 0-255"},
        {[&] { qn_arg_validate_length(3, 4, x); }, "ValueError: count length must be 4"},
        {[&] { qn_arg_validate_length_min(0, 1, x); }, "ValueError: count length must be >= 1"},
        {[&] { qn_arg_validate_length_max(65, 64, x); }, "ValueError: count length must be <= 64"},
        {[&] { qn_arg_validate_length_range(5, 1, 4, x); }, "ValueError: count length must be 1-4"},
        {[&] { qn_arg_validate_index_range(4, 0, 3, x); }, "IndexError: count out of range"},
        {[&] { qn_arg_validate_index_range(-1, 0, 3, x); }, "IndexError: count out of range"},
        {[&] { qn_arg_error_invalid(x); }, "ValueError: Invalid count"},
        {[&] { qn_arg_error_unimpl_kw(); },
         "NotImplementedError: keyword argument(s) not implemented - use normal args instead"},
    };
    for (auto &c : cases) {
        // The call runs under the handler that catch_raise sets up, so a raise ends this case
        // alone and the loop goes on. A validator that returned normally would give an empty text
        // and fail the comparison.
        EXPECT_RAISES(c.error, c.call());
    }
}

TEST_F(ArgsTest, TypeValidators) {
    qstr x = QN_QSTR_default;
    const char *src = "class L(list):\n    pass\nsub = L()\n";
    qn_lexer_t *lex = qn_lexer_new_from_str_len(QN_QSTR__lt_string_gt_, src, strlen(src), 0);
    // The main dictionary serves as both globals and locals, so the assignment to sub at module
    // level ends up where the next line looks it up.
    qn_parse_compile_execute(lex, QN_PARSE_FILE_INPUT, &qn_state_ctx.vm.dict_main, &qn_state_ctx.vm.dict_main);
    qn_obj_t sub = qn_obj_dict_get(QN_OBJ_FROM_PTR(&qn_state_ctx.vm.dict_main), Q("sub"));
    // A plain list for the accepting checks, in contrast to sub, whose class only derives from
    // list.
    qn_obj_t list = qn_obj_new_list(0, nullptr);

    EXPECT_EQ(qn_arg_validate_type(list, &qn_type_list, x), list);
    EXPECT_EQ(qn_arg_validate_type_or_none(qn_const_none, &qn_type_list, x), qn_const_none);
    // Conversions go only towards the wider type: True counts as the int 1 and the int 2 becomes
    // 2.0, while a float offered as an int is refused below.
    EXPECT_EQ(qn_arg_validate_type_int(qn_const_true, x), 1);
    EXPECT_EQ(qn_arg_validate_type_float(I(2), x), 2.0f);
    // A null object means the argument was left out, so the default of 1.5 comes back. The next
    // line gives an explicit 0.0, which must be kept and not mistaken for a missing value; it is
    // also the lowest value accepted.
    EXPECT_EQ(qn_arg_validate_obj_float_non_negative(QN_OBJ_NULL, 1.5f, x), 1.5f);
    EXPECT_EQ(qn_arg_validate_obj_float_non_negative(F(0.0f), 1.5f, x), 0.0f);
    // The expected texts name both the wanted type and the one received, and the variant that
    // takes None says so in its message as well.
    struct {
        std::function<void()> call;
        const char *error;
    } cases[] = {
        // Exactly the type: an instance of a Python subclass is refused.
        {[&] { qn_arg_validate_type(sub, &qn_type_list, x); }, "TypeError: default must be of type list, not L"},
        {[&] { qn_arg_validate_type(I(1), &qn_type_list, x); }, "TypeError: default must be of type list, not int"},
        {[&] { qn_arg_validate_type_or_none(Q("s"), &qn_type_list, x); },
         "TypeError: default must be of type list or None, not str"},
        {[&] { qn_arg_validate_type_int(F(1.5f), x); }, "TypeError: default must be of type int, not float"},
        {[&] { qn_arg_validate_type_float(Q("1"), x); }, "TypeError: default must be of type float, not str"},
        {[&] { qn_arg_validate_obj_float_non_negative(F(-0.5f), 1.0f, x); }, "ValueError: default must be >= 0"},
        // The default is checked too, and NaN is not >= 0.
        {[&] { qn_arg_validate_obj_float_non_negative(QN_OBJ_NULL, -1.0f, x); }, "ValueError: default must be >= 0"},
        {[&] { qn_arg_validate_obj_float_non_negative(F(NAN), 1.0f, x); }, "ValueError: default must be >= 0"},
        {[&] { qn_arg_validate_obj_float_non_negative(list, 1.0f, x); },
         "TypeError: default must be of type float, not list"},
    };
    for (auto &c : cases) {
        EXPECT_RAISES(c.error, c.call());
    }
}
