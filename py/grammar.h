// The Python grammar as data: every rule with its kind, flags and arguments, in rule-id order, for the
// table-driven parser (py/parse.cpp) and for the compiler's rule numbers. Relies on py/lexer.h.
#pragma once
#include "py/lexer.h"

// A rule's action byte: bits 0-3 the argument count (for list rules the list form), bits 4-5 the kind,
// bit 6 single-child collapse, bit 7 an extra blank child (a scratch slot for the compiler).
#define QN_G_KIND_OR (0x10)
// The kind is a two-bit number, not a set of flags: 0x10 | 0x20 gives 0x30, which is the list
// kind. A test such as action & QN_G_KIND_AND would therefore also accept list rules, so the field
// has to be masked and compared for equality. Kind 0 belongs to no grammar form; in the table only
// const_object has it, through its action of 0.
#define QN_G_KIND_AND (0x20)
// For this kind the low four bits hold a QN_G_FORM_ value instead of an argument count, so code
// must look at the kind before it interprets them. The number of arguments follows from the form:
// item and separator for the two separated forms, the item alone for one-or-more.
#define QN_G_KIND_LIST (0x30)
// Equal in value to QN_G_KIND_LIST because that kind has both bits set. It strips the two flags
// and the count: QN_G_AND_IDENT(2) is 0x62, and 0x62 & 0x30 leaves 0x20, the sequence kind.
#define QN_G_KIND_MASK (0x30)
// In the table this bit is set through QN_G_AND_IDENT alone, on sequences that may add nothing to
// their operand. In power, for instance, a missing power_dbl_star leaves just the atom_expr. A
// rule whose node has a meaning even with one operand must not have the bit: not_test_2 has a
// single rule argument but stands for the negation of it.
#define QN_G_FLAG_COLLAPSE (0x40)
// Set on five rules: funcdef, lambdef, lambdef_nocond, classdef and comp_for, the constructs that
// have a scope of their own in Python. The blank child is not part of the count in bits 0-3. As
// this is the top bit of the byte, an action held in a signed 8-bit type would turn negative, so
// it should stay unsigned.
#define QN_G_FLAG_EXTRA_BLANK (0x80)
// Fifteen arguments is the most a rule can have; the widest one is augassign with 13, followed by
// atom with 12. A larger count would run into the kind bits: QN_G_AND(16) is 0x20 | 0x10, which is
// 0x30 and reads as a list rule. For list rules the same mask gives the form.
#define QN_G_COUNT_MASK (0x0f)

// A choice between n alternatives, exactly one of which makes up the rule. n is written by hand
// and must equal the number of argument words in the row, since a reader of the action byte learns
// the length from it. Example: QN_G_OR(3) is 0x13. There is no variant with collapse or blank, so
// a choice has bits 6 and 7 clear.
#define QN_G_OR(n) (QN_G_KIND_OR | (n))
// A sequence in row order. n counts every argument word, including tokens and optional rules that
// may be absent from the source: if_stmt has six (the keyword, the condition, the colon, the
// suite, the elif list and the else part), so its action is 0x26 even for an if without elif or
// else. With bit 6 clear, the rule is not marked for collapsing, which suits statements such as
// pass_stmt that have no rule argument at all.
#define QN_G_AND(n) (QN_G_KIND_AND | (n))
// A sequence that may be replaced by its child when just one is left; QN_G_AND_IDENT(2) is 0x62.
// Compare the two forms of atom_expr: atom_expr_normal uses this macro because an atom without
// trailers is simply the atom, while atom_expr_await uses QN_G_AND(3), since dropping its node
// would lose the await.
#define QN_G_AND_IDENT(n) (QN_G_KIND_AND | QN_G_FLAG_COLLAPSE | (n))
// n is the number of grammar arguments in the row and leaves out the blank child, which whoever
// sizes or walks the node has to add. funcdef lists eight arguments, so its action is 0x20 | 0x80
// | 8, or 0xa8, and the node needs room for one child beyond those the grammar yields.
#define QN_G_AND_BLANK(n) (QN_G_KIND_AND | QN_G_FLAG_EXTRA_BLANK | (n))
// List forms: item (separator item)*; item item*; item (separator item)* [separator].
#define QN_G_FORM_LIST (1)
// The value 2 is a form number, not a count: rows of this form have a single argument, the item,
// and no separator. At least one item is required. Where none is allowed, the parent refers to the
// list through QN_G_OPT, as file_input does for an empty module and if_stmt for its elif parts.
// suite_block requires its list, so an indented block cannot be empty.
#define QN_G_FORM_ONE_OR_MORE (2)
// Accepts one separator after the last item, as in the call f(a, b,) through arglist or the line
// a; b; through simple_stmt_2. With the plain list form, used by dotted_as_names, a trailing comma
// in an import statement is a syntax error. In testlist_star_expr the trailing comma also carries
// meaning: in Python x, is a one-element tuple and x is not.
#define QN_G_FORM_LIST_WITH_END (3)
// Evaluates to 0x31. The row gives the item first and the separator second, and the separator may
// itself be a rule: comparison, shift_expr, arith_expr and term use one because several operators
// share a precedence level. For a + b - c, arith_expr matches three terms with two arith_op
// matches between them, and which operator each was must be kept to compile the expression.
#define QN_G_LIST (QN_G_KIND_LIST | QN_G_FORM_LIST)
// Evaluates to 0x32. Taking the low bits for a count here would give 2 although the row has a
// single argument word, and a reader would run past the end of the rule's arguments.
#define QN_G_ONE_OR_MORE (QN_G_KIND_LIST | QN_G_FORM_ONE_OR_MORE)
// Evaluates to 0x33. Like the other two list actions it has neither flag set, so a list of one
// item, such as a testlist holding a single test, is not marked for collapsing by its action byte;
// any special treatment of it has to come from the list kind itself.
#define QN_G_LIST_WITH_END (QN_G_KIND_LIST | QN_G_FORM_LIST_WITH_END)

// An argument word: bits 12-15 the kind, bits 0-11 a token kind or a rule id.
#define QN_G_ARG_TOK (0x1000)
// As with the rule kinds, these are numbers rather than flags: 0x1000 | 0x2000 equals
// QN_G_ARG_OPT_RULE. Testing the 0x2000 bit alone matches required and optional rules alike, so
// telling them apart takes a comparison of the whole field.
#define QN_G_ARG_RULE (0x2000)
// Only rules can be optional; there is no such kind for tokens. An optional token is therefore
// wrapped in a rule of its own: eval_input_2 exists to make the final NEWLINE optional, and
// comp_op_is_not does the same for the not that turns x is y into x is not y.
#define QN_G_ARG_OPT_RULE (0x3000)
// Isolates the kind for an equality test. The three kinds in use are nonzero, so no argument macro
// can produce a zero word, not even for rule id 0: QN_G_RULE(file_input) is 0x2000. The largest
// possible word is 0x3fff, which fits in 16 bits.
#define QN_G_ARG_KIND_MASK (0xf000)
// Token kinds and rule ids must stay at or below 4095, or they would alter the kind bits when
// combined; the rule ids end at 177. Example: QN_G_OPT(file_input_2) is 0x3001, from which this
// mask takes rule 1 and the kind mask takes 0x3000. Tokens and rules are numbered separately, so a
// value means nothing without its kind.
#define QN_G_ARG_VALUE_MASK (0x0fff)
// Takes the token's name without its QN_TOKEN_ prefix, which is pasted on here; the constants come
// from py/lexer.h. A misspelt name shows up as a compile error only where a row's arguments are
// really used, since the enum below throws them away.
#define QN_G_TOK(t) (QN_G_ARG_TOK | QN_TOKEN_##t)
// Takes the bare rule name and turns it into the id from pn_kind_t: suite is rule 125, or 0x7d, so
// QN_G_RULE(suite) is 0x207d. Rows may name later rules or lead back to themselves, as test does
// through lambdef, because arguments are ids and not pointers, and the ids are complete by the
// time a table is built from them.
#define QN_G_RULE(r) (QN_G_ARG_RULE | PN_##r)
// Marks a rule that the source may leave out. The argument still takes up its place in the row and
// in the count, so the arguments after it keep their positions. QN_G_OPT(else_stmt) is 0x3000 |
// 121, or 0x3079, and serves if, while, for and try alike, while else_stmt itself stays a strict
// sequence starting with the keyword.
#define QN_G_OPT(r) (QN_G_ARG_OPT_RULE | PN_##r)

// X(name, action, arguments...) once per rule. Rules 0-57 have a compile function of their own, 58
// (const_object) is made by the parser itself and has no grammar, 59-177 are handled in their parents.
#define QN_GRAMMAR_RULES(X) \
    X(file_input, QN_G_AND_IDENT(1), QN_G_OPT(file_input_2))                                                 /* 0 */ \
    X(file_input_2, QN_G_ONE_OR_MORE, QN_G_RULE(file_input_3))                                               /* 1 */ \
    X(decorated, QN_G_AND_IDENT(2), QN_G_RULE(decorators), QN_G_RULE(decorated_body))                        /* 2 */ \
    X(funcdef, QN_G_AND_BLANK(8), QN_G_TOK(KW_DEF), QN_G_TOK(NAME), QN_G_TOK(DEL_PAREN_OPEN), /* 3 */ \
        QN_G_OPT(typedargslist), QN_G_TOK(DEL_PAREN_CLOSE), QN_G_OPT(funcdefrettype), QN_G_TOK(DEL_COLON), \
        QN_G_RULE(suite)) \
    X(simple_stmt_2, QN_G_LIST_WITH_END, QN_G_RULE(small_stmt), QN_G_TOK(DEL_SEMICOLON))                     /* 4 */ \
    X(expr_stmt, QN_G_AND(2), QN_G_RULE(testlist_star_expr), QN_G_OPT(expr_stmt_2))                          /* 5 */ \
    X(testlist_star_expr, QN_G_LIST_WITH_END, QN_G_RULE(testlist_star_expr_2), QN_G_TOK(DEL_COMMA))          /* 6 */ \
    X(del_stmt, QN_G_AND(2), QN_G_TOK(KW_DEL), QN_G_RULE(exprlist))                                          /* 7 */ \
    X(pass_stmt, QN_G_AND(1), QN_G_TOK(KW_PASS))                                                             /* 8 */ \
    X(break_stmt, QN_G_AND(1), QN_G_TOK(KW_BREAK))                                                           /* 9 */ \
    X(continue_stmt, QN_G_AND(1), QN_G_TOK(KW_CONTINUE))                                                     /* 10 */ \
    X(return_stmt, QN_G_AND(2), QN_G_TOK(KW_RETURN), QN_G_OPT(testlist_star_expr))                           /* 11 */ \
    X(yield_stmt, QN_G_AND(1), QN_G_RULE(yield_expr))                                                        /* 12 */ \
    X(raise_stmt, QN_G_AND(2), QN_G_TOK(KW_RAISE), QN_G_OPT(raise_stmt_arg))                                 /* 13 */ \
    X(import_name, QN_G_AND(2), QN_G_TOK(KW_IMPORT), QN_G_RULE(dotted_as_names))                             /* 14 */ \
    X(import_from, QN_G_AND(4), QN_G_TOK(KW_FROM), QN_G_RULE(import_from_2), QN_G_TOK(KW_IMPORT), /* 15 */ \
        QN_G_RULE(import_from_3)) \
    X(global_stmt, QN_G_AND(2), QN_G_TOK(KW_GLOBAL), QN_G_RULE(name_list))                                   /* 16 */ \
    X(nonlocal_stmt, QN_G_AND(2), QN_G_TOK(KW_NONLOCAL), QN_G_RULE(name_list))                               /* 17 */ \
    X(assert_stmt, QN_G_AND(3), QN_G_TOK(KW_ASSERT), QN_G_RULE(test), QN_G_OPT(assert_stmt_extra))           /* 18 */ \
    X(async_stmt, QN_G_AND(2), QN_G_TOK(KW_ASYNC), QN_G_RULE(async_stmt_2))                                  /* 19 */ \
    X(if_stmt, QN_G_AND(6), QN_G_TOK(KW_IF), QN_G_RULE(namedexpr_test), QN_G_TOK(DEL_COLON), /* 20 */ \
        QN_G_RULE(suite), QN_G_OPT(if_stmt_elif_list), QN_G_OPT(else_stmt)) \
    X(while_stmt, QN_G_AND(5), QN_G_TOK(KW_WHILE), QN_G_RULE(namedexpr_test), QN_G_TOK(DEL_COLON), /* 21 */ \
        QN_G_RULE(suite), QN_G_OPT(else_stmt)) \
    X(for_stmt, QN_G_AND(7), QN_G_TOK(KW_FOR), QN_G_RULE(exprlist), QN_G_TOK(KW_IN), QN_G_RULE(testlist), /* 22 */ \
        QN_G_TOK(DEL_COLON), QN_G_RULE(suite), QN_G_OPT(else_stmt)) \
    X(try_stmt, QN_G_AND(4), QN_G_TOK(KW_TRY), QN_G_TOK(DEL_COLON), QN_G_RULE(suite), QN_G_RULE(try_stmt_2)) /* 23 */ \
    X(with_stmt, QN_G_AND(4), QN_G_TOK(KW_WITH), QN_G_RULE(with_stmt_list), QN_G_TOK(DEL_COLON), /* 24 */ \
        QN_G_RULE(suite)) \
    X(suite_block_stmts, QN_G_ONE_OR_MORE, QN_G_RULE(stmt))                                                  /* 25 */ \
    X(namedexpr_test, QN_G_AND_IDENT(2), QN_G_RULE(test), QN_G_OPT(namedexpr_test_2))                        /* 26 */ \
    X(test_if_expr, QN_G_AND_IDENT(2), QN_G_RULE(or_test), QN_G_OPT(test_if_else))                           /* 27 */ \
    X(lambdef, QN_G_AND_BLANK(4), QN_G_TOK(KW_LAMBDA), QN_G_OPT(varargslist), QN_G_TOK(DEL_COLON), /* 28 */ \
        QN_G_RULE(test)) \
    X(lambdef_nocond, QN_G_AND_BLANK(4), QN_G_TOK(KW_LAMBDA), QN_G_OPT(varargslist), QN_G_TOK(DEL_COLON), /* 29 */ \
        QN_G_RULE(test_nocond)) \
    X(or_test, QN_G_LIST, QN_G_RULE(and_test), QN_G_TOK(KW_OR))                                              /* 30 */ \
    X(and_test, QN_G_LIST, QN_G_RULE(not_test), QN_G_TOK(KW_AND))                                            /* 31 */ \
    X(not_test_2, QN_G_AND(2), QN_G_TOK(KW_NOT), QN_G_RULE(not_test))                                        /* 32 */ \
    X(comparison, QN_G_LIST, QN_G_RULE(expr), QN_G_RULE(comp_op))                                            /* 33 */ \
    X(star_expr, QN_G_AND(2), QN_G_TOK(OP_STAR), QN_G_RULE(expr))                                            /* 34 */ \
    X(expr, QN_G_LIST, QN_G_RULE(xor_expr), QN_G_TOK(OP_PIPE))                                               /* 35 */ \
    X(xor_expr, QN_G_LIST, QN_G_RULE(and_expr), QN_G_TOK(OP_CARET))                                          /* 36 */ \
    X(and_expr, QN_G_LIST, QN_G_RULE(shift_expr), QN_G_TOK(OP_AMPERSAND))                                    /* 37 */ \
    X(shift_expr, QN_G_LIST, QN_G_RULE(arith_expr), QN_G_RULE(shift_op))                                     /* 38 */ \
    X(arith_expr, QN_G_LIST, QN_G_RULE(term), QN_G_RULE(arith_op))                                           /* 39 */ \
    X(term, QN_G_LIST, QN_G_RULE(factor), QN_G_RULE(term_op))                                                /* 40 */ \
    X(factor_2, QN_G_AND_IDENT(2), QN_G_RULE(factor_op), QN_G_RULE(factor))                                  /* 41 */ \
    X(power, QN_G_AND_IDENT(2), QN_G_RULE(atom_expr), QN_G_OPT(power_dbl_star))                              /* 42 */ \
    X(atom_expr_await, QN_G_AND(3), QN_G_TOK(KW_AWAIT), QN_G_RULE(atom), QN_G_OPT(atom_expr_trailers))       /* 43 */ \
    X(atom_expr_normal, QN_G_AND_IDENT(2), QN_G_RULE(atom), QN_G_OPT(atom_expr_trailers))                    /* 44 */ \
    X(atom_paren, QN_G_AND(3), QN_G_TOK(DEL_PAREN_OPEN), QN_G_OPT(atom_2b), QN_G_TOK(DEL_PAREN_CLOSE))       /* 45 */ \
    X(atom_bracket, QN_G_AND(3), QN_G_TOK(DEL_BRACKET_OPEN), QN_G_OPT(testlist_comp), /* 46 */ \
        QN_G_TOK(DEL_BRACKET_CLOSE)) \
    X(atom_brace, QN_G_AND(3), QN_G_TOK(DEL_BRACE_OPEN), QN_G_OPT(dictorsetmaker), /* 47 */ \
        QN_G_TOK(DEL_BRACE_CLOSE)) \
    X(trailer_paren, QN_G_AND(3), QN_G_TOK(DEL_PAREN_OPEN), QN_G_OPT(arglist), QN_G_TOK(DEL_PAREN_CLOSE))    /* 48 */ \
    X(trailer_bracket, QN_G_AND(3), QN_G_TOK(DEL_BRACKET_OPEN), QN_G_RULE(subscriptlist), /* 49 */ \
        QN_G_TOK(DEL_BRACKET_CLOSE)) \
    X(trailer_period, QN_G_AND(2), QN_G_TOK(DEL_PERIOD), QN_G_TOK(NAME))                                     /* 50 */ \
    X(subscriptlist, QN_G_LIST_WITH_END, QN_G_RULE(subscript), QN_G_TOK(DEL_COMMA))                          /* 51 */ \
    X(subscript_2, QN_G_AND_IDENT(2), QN_G_RULE(test), QN_G_OPT(subscript_3))                                /* 52 */ \
    X(subscript_3, QN_G_AND(2), QN_G_TOK(DEL_COLON), QN_G_OPT(subscript_3b))                                 /* 53 */ \
    X(testlist, QN_G_LIST_WITH_END, QN_G_RULE(test), QN_G_TOK(DEL_COMMA))                                    /* 54 */ \
    X(dictorsetmaker_item, QN_G_AND_IDENT(2), QN_G_RULE(test), QN_G_OPT(generic_colon_test))                 /* 55 */ \
    X(classdef, QN_G_AND_BLANK(5), QN_G_TOK(KW_CLASS), QN_G_TOK(NAME), QN_G_OPT(classdef_2), /* 56 */ \
        QN_G_TOK(DEL_COLON), QN_G_RULE(suite)) \
    X(yield_expr, QN_G_AND(2), QN_G_TOK(KW_YIELD), QN_G_OPT(yield_arg))                                      /* 57 */ \
    X(const_object, 0)                                                                                       /* 58: made by the parser itself, no grammar */ \
    X(generic_colon_test, QN_G_AND_IDENT(2), QN_G_TOK(DEL_COLON), QN_G_RULE(test))                           /* 59 */ \
    X(generic_equal_test, QN_G_AND_IDENT(2), QN_G_TOK(DEL_EQUAL), QN_G_RULE(test))                           /* 60 */ \
    X(single_input, QN_G_OR(3), QN_G_TOK(NEWLINE), QN_G_RULE(simple_stmt), QN_G_RULE(compound_stmt))         /* 61 */ \
    X(file_input_3, QN_G_OR(2), QN_G_TOK(NEWLINE), QN_G_RULE(stmt))                                          /* 62 */ \
    X(eval_input, QN_G_AND_IDENT(2), QN_G_RULE(testlist), QN_G_OPT(eval_input_2))                            /* 63 */ \
    X(eval_input_2, QN_G_AND(1), QN_G_TOK(NEWLINE))                                                          /* 64 */ \
    X(decorator, QN_G_AND(4), QN_G_TOK(OP_AT), QN_G_RULE(dotted_name), QN_G_OPT(trailer_paren), /* 65 */ \
        QN_G_TOK(NEWLINE)) \
    X(decorators, QN_G_ONE_OR_MORE, QN_G_RULE(decorator))                                                    /* 66 */ \
    X(decorated_body, QN_G_OR(3), QN_G_RULE(classdef), QN_G_RULE(funcdef), QN_G_RULE(async_funcdef))         /* 67 */ \
    X(async_funcdef, QN_G_AND(2), QN_G_TOK(KW_ASYNC), QN_G_RULE(funcdef))                                    /* 68 */ \
    X(funcdefrettype, QN_G_AND_IDENT(2), QN_G_TOK(DEL_MINUS_MORE), QN_G_RULE(test))                          /* 69 */ \
    X(typedargslist, QN_G_LIST_WITH_END, QN_G_RULE(typedargslist_item), QN_G_TOK(DEL_COMMA))                 /* 70 */ \
    X(typedargslist_item, QN_G_OR(4), QN_G_RULE(typedargslist_name), QN_G_RULE(typedargslist_star), /* 71 */ \
        QN_G_RULE(typedargslist_dbl_star), QN_G_TOK(OP_SLASH)) \
    X(typedargslist_name, QN_G_AND_IDENT(3), QN_G_TOK(NAME), QN_G_OPT(generic_colon_test), /* 72 */ \
        QN_G_OPT(generic_equal_test)) \
    X(typedargslist_star, QN_G_AND(2), QN_G_TOK(OP_STAR), QN_G_OPT(tfpdef))                                  /* 73 */ \
    X(typedargslist_dbl_star, QN_G_AND(3), QN_G_TOK(OP_DBL_STAR), QN_G_TOK(NAME), /* 74 */ \
        QN_G_OPT(generic_colon_test)) \
    X(tfpdef, QN_G_AND(2), QN_G_TOK(NAME), QN_G_OPT(generic_colon_test))                                     /* 75 */ \
    X(varargslist, QN_G_LIST_WITH_END, QN_G_RULE(varargslist_item), QN_G_TOK(DEL_COMMA))                     /* 76 */ \
    X(varargslist_item, QN_G_OR(4), QN_G_RULE(varargslist_name), QN_G_RULE(varargslist_star), /* 77 */ \
        QN_G_RULE(varargslist_dbl_star), QN_G_TOK(OP_SLASH)) \
    X(varargslist_name, QN_G_AND_IDENT(2), QN_G_TOK(NAME), QN_G_OPT(generic_equal_test))                     /* 78 */ \
    X(varargslist_star, QN_G_AND(2), QN_G_TOK(OP_STAR), QN_G_OPT(vfpdef))                                    /* 79 */ \
    X(varargslist_dbl_star, QN_G_AND(2), QN_G_TOK(OP_DBL_STAR), QN_G_TOK(NAME))                              /* 80 */ \
    X(vfpdef, QN_G_AND_IDENT(1), QN_G_TOK(NAME))                                                             /* 81 */ \
    X(stmt, QN_G_OR(2), QN_G_RULE(compound_stmt), QN_G_RULE(simple_stmt))                                    /* 82 */ \
    X(simple_stmt, QN_G_AND_IDENT(2), QN_G_RULE(simple_stmt_2), QN_G_TOK(NEWLINE))                           /* 83 */ \
    X(small_stmt, QN_G_OR(8), QN_G_RULE(del_stmt), QN_G_RULE(pass_stmt), QN_G_RULE(flow_stmt), /* 84 */ \
        QN_G_RULE(import_stmt), QN_G_RULE(global_stmt), QN_G_RULE(nonlocal_stmt), QN_G_RULE(assert_stmt), \
        QN_G_RULE(expr_stmt)) \
    X(expr_stmt_2, QN_G_OR(3), QN_G_RULE(annassign), QN_G_RULE(expr_stmt_augassign), /* 85 */ \
        QN_G_RULE(expr_stmt_assign_list)) \
    X(expr_stmt_augassign, QN_G_AND_IDENT(2), QN_G_RULE(augassign), QN_G_RULE(expr_stmt_6))                  /* 86 */ \
    X(expr_stmt_assign_list, QN_G_ONE_OR_MORE, QN_G_RULE(expr_stmt_assign))                                  /* 87 */ \
    X(expr_stmt_assign, QN_G_AND_IDENT(2), QN_G_TOK(DEL_EQUAL), QN_G_RULE(expr_stmt_6))                      /* 88 */ \
    X(expr_stmt_6, QN_G_OR(2), QN_G_RULE(yield_expr), QN_G_RULE(testlist_star_expr))                         /* 89 */ \
    X(testlist_star_expr_2, QN_G_OR(2), QN_G_RULE(star_expr), QN_G_RULE(test))                               /* 90 */ \
    X(annassign, QN_G_AND(3), QN_G_TOK(DEL_COLON), QN_G_RULE(test), QN_G_OPT(expr_stmt_assign))              /* 91 */ \
    X(augassign, QN_G_OR(13), QN_G_TOK(DEL_PLUS_EQUAL), QN_G_TOK(DEL_MINUS_EQUAL), QN_G_TOK(DEL_STAR_EQUAL), /* 92 */ \
        QN_G_TOK(DEL_AT_EQUAL), QN_G_TOK(DEL_SLASH_EQUAL), QN_G_TOK(DEL_PERCENT_EQUAL), \
        QN_G_TOK(DEL_AMPERSAND_EQUAL), QN_G_TOK(DEL_PIPE_EQUAL), QN_G_TOK(DEL_CARET_EQUAL), \
        QN_G_TOK(DEL_DBL_LESS_EQUAL), QN_G_TOK(DEL_DBL_MORE_EQUAL), QN_G_TOK(DEL_DBL_STAR_EQUAL), \
        QN_G_TOK(DEL_DBL_SLASH_EQUAL)) \
    X(flow_stmt, QN_G_OR(5), QN_G_RULE(break_stmt), QN_G_RULE(continue_stmt), QN_G_RULE(return_stmt), /* 93 */ \
        QN_G_RULE(raise_stmt), QN_G_RULE(yield_stmt)) \
    X(raise_stmt_arg, QN_G_AND_IDENT(2), QN_G_RULE(test), QN_G_OPT(raise_stmt_from))                         /* 94 */ \
    X(raise_stmt_from, QN_G_AND_IDENT(2), QN_G_TOK(KW_FROM), QN_G_RULE(test))                                /* 95 */ \
    X(import_stmt, QN_G_OR(2), QN_G_RULE(import_name), QN_G_RULE(import_from))                               /* 96 */ \
    X(import_from_2, QN_G_OR(2), QN_G_RULE(dotted_name), QN_G_RULE(import_from_2b))                          /* 97 */ \
    X(import_from_2b, QN_G_AND_IDENT(2), QN_G_RULE(one_or_more_period_or_ellipsis), QN_G_OPT(dotted_name))   /* 98 */ \
    X(import_from_3, QN_G_OR(3), QN_G_TOK(OP_STAR), QN_G_RULE(import_as_names_paren), /* 99 */ \
        QN_G_RULE(import_as_names)) \
    X(import_as_names_paren, QN_G_AND_IDENT(3), QN_G_TOK(DEL_PAREN_OPEN), QN_G_RULE(import_as_names), /* 100 */ \
        QN_G_TOK(DEL_PAREN_CLOSE)) \
    X(one_or_more_period_or_ellipsis, QN_G_ONE_OR_MORE, QN_G_RULE(period_or_ellipsis))                       /* 101 */ \
    X(period_or_ellipsis, QN_G_OR(2), QN_G_TOK(DEL_PERIOD), QN_G_TOK(ELLIPSIS))                              /* 102 */ \
    X(import_as_name, QN_G_AND(2), QN_G_TOK(NAME), QN_G_OPT(as_name))                                        /* 103 */ \
    X(dotted_as_name, QN_G_AND_IDENT(2), QN_G_RULE(dotted_name), QN_G_OPT(as_name))                          /* 104 */ \
    X(as_name, QN_G_AND_IDENT(2), QN_G_TOK(KW_AS), QN_G_TOK(NAME))                                           /* 105 */ \
    X(import_as_names, QN_G_LIST_WITH_END, QN_G_RULE(import_as_name), QN_G_TOK(DEL_COMMA))                   /* 106 */ \
    X(dotted_as_names, QN_G_LIST, QN_G_RULE(dotted_as_name), QN_G_TOK(DEL_COMMA))                            /* 107 */ \
    X(dotted_name, QN_G_LIST, QN_G_TOK(NAME), QN_G_TOK(DEL_PERIOD))                                          /* 108 */ \
    X(name_list, QN_G_LIST, QN_G_TOK(NAME), QN_G_TOK(DEL_COMMA))                                             /* 109 */ \
    X(assert_stmt_extra, QN_G_AND_IDENT(2), QN_G_TOK(DEL_COMMA), QN_G_RULE(test))                            /* 110 */ \
    X(compound_stmt, QN_G_OR(9), QN_G_RULE(if_stmt), QN_G_RULE(while_stmt), QN_G_RULE(for_stmt), /* 111 */ \
        QN_G_RULE(try_stmt), QN_G_RULE(with_stmt), QN_G_RULE(funcdef), QN_G_RULE(classdef), \
        QN_G_RULE(decorated), QN_G_RULE(async_stmt)) \
    X(async_stmt_2, QN_G_OR(3), QN_G_RULE(funcdef), QN_G_RULE(with_stmt), QN_G_RULE(for_stmt))               /* 112 */ \
    X(if_stmt_elif_list, QN_G_ONE_OR_MORE, QN_G_RULE(if_stmt_elif))                                          /* 113 */ \
    X(if_stmt_elif, QN_G_AND(4), QN_G_TOK(KW_ELIF), QN_G_RULE(namedexpr_test), QN_G_TOK(DEL_COLON), /* 114 */ \
        QN_G_RULE(suite)) \
    X(try_stmt_2, QN_G_OR(2), QN_G_RULE(try_stmt_except_and_more), QN_G_RULE(try_stmt_finally))              /* 115 */ \
    X(try_stmt_except_and_more, QN_G_AND_IDENT(3), QN_G_RULE(try_stmt_except_list), QN_G_OPT(else_stmt), /* 116 */ \
        QN_G_OPT(try_stmt_finally)) \
    X(try_stmt_except, QN_G_AND(4), QN_G_TOK(KW_EXCEPT), QN_G_OPT(try_stmt_as_name), QN_G_TOK(DEL_COLON), /* 117 */ \
        QN_G_RULE(suite)) \
    X(try_stmt_as_name, QN_G_AND_IDENT(2), QN_G_RULE(test), QN_G_OPT(as_name))                               /* 118 */ \
    X(try_stmt_except_list, QN_G_ONE_OR_MORE, QN_G_RULE(try_stmt_except))                                    /* 119 */ \
    X(try_stmt_finally, QN_G_AND(3), QN_G_TOK(KW_FINALLY), QN_G_TOK(DEL_COLON), QN_G_RULE(suite))            /* 120 */ \
    X(else_stmt, QN_G_AND_IDENT(3), QN_G_TOK(KW_ELSE), QN_G_TOK(DEL_COLON), QN_G_RULE(suite))                /* 121 */ \
    X(with_stmt_list, QN_G_LIST, QN_G_RULE(with_item), QN_G_TOK(DEL_COMMA))                                  /* 122 */ \
    X(with_item, QN_G_AND_IDENT(2), QN_G_RULE(test), QN_G_OPT(with_item_as))                                 /* 123 */ \
    X(with_item_as, QN_G_AND_IDENT(2), QN_G_TOK(KW_AS), QN_G_RULE(expr))                                     /* 124 */ \
    X(suite, QN_G_OR(2), QN_G_RULE(suite_block), QN_G_RULE(simple_stmt))                                     /* 125 */ \
    X(suite_block, QN_G_AND_IDENT(4), QN_G_TOK(NEWLINE), QN_G_TOK(INDENT), QN_G_RULE(suite_block_stmts), /* 126 */ \
        QN_G_TOK(DEDENT)) \
    X(namedexpr_test_2, QN_G_AND_IDENT(2), QN_G_TOK(OP_ASSIGN), QN_G_RULE(test))                             /* 127 */ \
    X(test, QN_G_OR(2), QN_G_RULE(lambdef), QN_G_RULE(test_if_expr))                                         /* 128 */ \
    X(test_if_else, QN_G_AND(4), QN_G_TOK(KW_IF), QN_G_RULE(or_test), QN_G_TOK(KW_ELSE), QN_G_RULE(test))    /* 129 */ \
    X(test_nocond, QN_G_OR(2), QN_G_RULE(lambdef_nocond), QN_G_RULE(or_test))                                /* 130 */ \
    X(not_test, QN_G_OR(2), QN_G_RULE(not_test_2), QN_G_RULE(comparison))                                    /* 131 */ \
    X(comp_op, QN_G_OR(9), QN_G_TOK(OP_LESS), QN_G_TOK(OP_MORE), QN_G_TOK(OP_DBL_EQUAL), /* 132 */ \
        QN_G_TOK(OP_LESS_EQUAL), QN_G_TOK(OP_MORE_EQUAL), QN_G_TOK(OP_NOT_EQUAL), QN_G_TOK(KW_IN), \
        QN_G_RULE(comp_op_not_in), QN_G_RULE(comp_op_is)) \
    X(comp_op_not_in, QN_G_AND(2), QN_G_TOK(KW_NOT), QN_G_TOK(KW_IN))                                        /* 133 */ \
    X(comp_op_is, QN_G_AND(2), QN_G_TOK(KW_IS), QN_G_OPT(comp_op_is_not))                                    /* 134 */ \
    X(comp_op_is_not, QN_G_AND(1), QN_G_TOK(KW_NOT))                                                         /* 135 */ \
    X(shift_op, QN_G_OR(2), QN_G_TOK(OP_DBL_LESS), QN_G_TOK(OP_DBL_MORE))                                    /* 136 */ \
    X(arith_op, QN_G_OR(2), QN_G_TOK(OP_PLUS), QN_G_TOK(OP_MINUS))                                           /* 137 */ \
    X(term_op, QN_G_OR(5), QN_G_TOK(OP_STAR), QN_G_TOK(OP_AT), QN_G_TOK(OP_SLASH), QN_G_TOK(OP_PERCENT), /* 138 */ \
        QN_G_TOK(OP_DBL_SLASH)) \
    X(factor, QN_G_OR(2), QN_G_RULE(factor_2), QN_G_RULE(power))                                             /* 139 */ \
    X(factor_op, QN_G_OR(3), QN_G_TOK(OP_PLUS), QN_G_TOK(OP_MINUS), QN_G_TOK(OP_TILDE))                      /* 140 */ \
    X(atom_expr, QN_G_OR(2), QN_G_RULE(atom_expr_await), QN_G_RULE(atom_expr_normal))                        /* 141 */ \
    X(atom_expr_trailers, QN_G_ONE_OR_MORE, QN_G_RULE(trailer))                                              /* 142 */ \
    X(power_dbl_star, QN_G_AND_IDENT(2), QN_G_TOK(OP_DBL_STAR), QN_G_RULE(factor))                           /* 143 */ \
    X(atom, QN_G_OR(12), QN_G_TOK(NAME), QN_G_TOK(INTEGER), QN_G_TOK(FLOAT_OR_IMAG), QN_G_TOK(STRING), /* 144 */ \
        QN_G_TOK(BYTES), QN_G_TOK(ELLIPSIS), QN_G_TOK(KW_NONE), QN_G_TOK(KW_TRUE), QN_G_TOK(KW_FALSE), \
        QN_G_RULE(atom_paren), QN_G_RULE(atom_bracket), QN_G_RULE(atom_brace)) \
    X(atom_2b, QN_G_OR(2), QN_G_RULE(yield_expr), QN_G_RULE(testlist_comp))                                  /* 145 */ \
    X(testlist_comp, QN_G_AND_IDENT(2), QN_G_RULE(testlist_comp_2), QN_G_OPT(testlist_comp_3))               /* 146 */ \
    X(testlist_comp_2, QN_G_OR(2), QN_G_RULE(star_expr), QN_G_RULE(namedexpr_test))                          /* 147 */ \
    X(testlist_comp_3, QN_G_OR(2), QN_G_RULE(comp_for), QN_G_RULE(testlist_comp_3b))                         /* 148 */ \
    X(testlist_comp_3b, QN_G_AND_IDENT(2), QN_G_TOK(DEL_COMMA), QN_G_OPT(testlist_comp_3c))                  /* 149 */ \
    X(testlist_comp_3c, QN_G_LIST_WITH_END, QN_G_RULE(testlist_comp_2), QN_G_TOK(DEL_COMMA))                 /* 150 */ \
    X(trailer, QN_G_OR(3), QN_G_RULE(trailer_paren), QN_G_RULE(trailer_bracket), QN_G_RULE(trailer_period))  /* 151 */ \
    X(subscript, QN_G_OR(2), QN_G_RULE(subscript_3), QN_G_RULE(subscript_2))                                 /* 152 */ \
    X(subscript_3b, QN_G_OR(2), QN_G_RULE(subscript_3c), QN_G_RULE(subscript_3d))                            /* 153 */ \
    X(subscript_3c, QN_G_AND(2), QN_G_TOK(DEL_COLON), QN_G_OPT(test))                                        /* 154 */ \
    X(subscript_3d, QN_G_AND_IDENT(2), QN_G_RULE(test), QN_G_OPT(sliceop))                                   /* 155 */ \
    X(sliceop, QN_G_AND(2), QN_G_TOK(DEL_COLON), QN_G_OPT(test))                                             /* 156 */ \
    X(exprlist, QN_G_LIST_WITH_END, QN_G_RULE(exprlist_2), QN_G_TOK(DEL_COMMA))                              /* 157 */ \
    X(exprlist_2, QN_G_OR(2), QN_G_RULE(star_expr), QN_G_RULE(expr))                                         /* 158 */ \
    X(dictorsetmaker, QN_G_AND_IDENT(2), QN_G_RULE(dictorsetmaker_entry), QN_G_OPT(dictorsetmaker_tail))     /* 159 */ \
    X(dictorsetmaker_tail, QN_G_OR(2), QN_G_RULE(comp_for), QN_G_RULE(dictorsetmaker_list))                  /* 160 */ \
    X(dictorsetmaker_list, QN_G_AND(2), QN_G_TOK(DEL_COMMA), QN_G_OPT(dictorsetmaker_list2))                 /* 161 */ \
    X(dictorsetmaker_list2, QN_G_LIST_WITH_END, QN_G_RULE(dictorsetmaker_entry), QN_G_TOK(DEL_COMMA))        /* 162 */ \
    X(classdef_2, QN_G_AND_IDENT(3), QN_G_TOK(DEL_PAREN_OPEN), QN_G_OPT(arglist), QN_G_TOK(DEL_PAREN_CLOSE)) /* 163 */ \
    X(arglist, QN_G_LIST_WITH_END, QN_G_RULE(arglist_2), QN_G_TOK(DEL_COMMA))                                /* 164 */ \
    X(arglist_2, QN_G_OR(3), QN_G_RULE(arglist_star), QN_G_RULE(arglist_dbl_star), QN_G_RULE(argument))      /* 165 */ \
    X(arglist_star, QN_G_AND(2), QN_G_TOK(OP_STAR), QN_G_RULE(test))                                         /* 166 */ \
    X(arglist_dbl_star, QN_G_AND(2), QN_G_TOK(OP_DBL_STAR), QN_G_RULE(test))                                 /* 167 */ \
    X(argument, QN_G_AND_IDENT(2), QN_G_RULE(test), QN_G_OPT(argument_2))                                    /* 168 */ \
    X(argument_2, QN_G_OR(3), QN_G_RULE(comp_for), QN_G_RULE(generic_equal_test), QN_G_RULE(argument_3))     /* 169 */ \
    X(argument_3, QN_G_AND(2), QN_G_TOK(OP_ASSIGN), QN_G_RULE(test))                                         /* 170 */ \
    X(comp_iter, QN_G_OR(2), QN_G_RULE(comp_for), QN_G_RULE(comp_if))                                        /* 171 */ \
    X(comp_for, QN_G_AND_BLANK(5), QN_G_TOK(KW_FOR), QN_G_RULE(exprlist), QN_G_TOK(KW_IN), /* 172 */ \
        QN_G_RULE(or_test), QN_G_OPT(comp_iter)) \
    X(comp_if, QN_G_AND(3), QN_G_TOK(KW_IF), QN_G_RULE(test_nocond), QN_G_OPT(comp_iter))                    /* 173 */ \
    X(yield_arg, QN_G_OR(2), QN_G_RULE(yield_arg_from), QN_G_RULE(testlist))                                 /* 174 */ \
    X(yield_arg_from, QN_G_AND(2), QN_G_TOK(KW_FROM), QN_G_RULE(test))                                       /* 175 */ \
    X(dictorsetmaker_entry, QN_G_OR(3), QN_G_RULE(star_expr), QN_G_RULE(dictorsetmaker_dbl_star), /* 176 */ \
        QN_G_RULE(dictorsetmaker_item)) \
    X(dictorsetmaker_dbl_star, QN_G_AND(2), QN_G_TOK(OP_DBL_STAR), QN_G_RULE(expr))                          /* 177 */

// Rule ids are nothing but row positions: the first row gets 0 and each later one the next number,
// and PN_number_of ends up as the number of rules. Moving, adding or removing a row renumbers all
// that follow it and with them any table indexed by id. A row inserted before const_object, for
// example, pushes that rule to 59 and breaks the split at 57. The numbers in the row comments are
// not checked and must be updated by hand.
typedef enum _pn_kind_t {
// Keeps the name and drops the action and arguments. Dropping them is essential, because they
// mention PN_ constants that are only just being defined here. The comma at the end of the
// expansion separates the enumerators and lets PN_number_of follow the last rule. The variadic
// part is never empty, as even const_object passes its action.
#define QN_G_RULE_ID(name, ...) PN_##name,
    // Passing a macro by name makes the table call it once per row. Other users can pass their own
    // macro to pick out the actions or the arguments, and the results line up with these ids
    // because the rows come in the same order. The helper is undefined right after use so that its
    // name does not leak to files including this header.
    QN_GRAMMAR_RULES(QN_G_RULE_ID)
#undef QN_G_RULE_ID
    PN_number_of,
} pn_kind_t;
// Pins four points of the numbering: the last rule with its own compile function, the parser-made
// const_object directly after it, a rule near the end, and the total. Adding a row anywhere
// changes the total to 179 and stops the build. Two rows swapped between these points leave all
// four values as they are, so the order there is up to whoever edits the table. After a deliberate
// renumbering, adjust these values together with the ranges stated above the table.
static_assert(PN_yield_expr == 57 && PN_const_object == 58 && PN_yield_arg_from == 175 && PN_number_of == 178,
              "rule numbers are fixed");
