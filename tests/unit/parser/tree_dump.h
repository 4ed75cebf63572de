// Parse-tree dumps for parser tests and tools: a tree as one line of nested rule names and leaves,
// e.g. "expr_stmt(x arith_expr(y + 1))". Relies on py/parse.h.
#pragma once
#include <string>
#include "py/parse.h"

// The rule's name ("expr_stmt").
const char *tree_rule_name(size_t rule_id);

// The node and its subtree. Struct nodes print as name(children), or name@line(children) when with_lines;
// leaves as: no node "_", identifiers bare, small integers in decimal, strings quoted ('abc'), tokens by
// their text (+, True, ..., <NEWLINE>), constant objects as const(repr).
std::string tree_dump(qn_parse_node_t pn, bool with_lines = false);
