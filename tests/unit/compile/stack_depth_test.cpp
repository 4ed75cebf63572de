// Value-stack depth followed along every jump and into every handler (as the interpreter enters it):
// never negative, equal where paths meet, within the declared frame, exact without exception blocks.
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include "compile_fixture.h"

namespace {

// What walk learns about one code block. On a fault ok turns false, why holds the message and the
// walk stops early, so the figures are complete only while ok is true.
struct walk_result_t {
    bool ok = true;
    std::string why;
    int max_depth = 0;
    size_t max_slot_used = 0;  // highest local slot + 1
    // Set on meeting a block set-up or an unwinding jump; the tests then ask for an upper bound on
    // the depth instead of equality.
    bool has_blocks = false;
};

// Net change in depth on the path that falls through to the next instruction. Where a jump leaves
// a different depth, walk corrects it for the target. Block set-up and handler exits never get
// here, because walk deals with them first.
int stack_effect(const byte *ip) {
    byte op = ip[0];
    const byte *arg = ip + 1;
    // The single-byte opcodes are sorted by range before the switch. The upper part of this one,
    // 0xb0 to 0xbf, also carries a local slot in its low four bits, which local_slot reads.
    if (op >= 0x70 && op <= 0xbf) {
        return 1;
    }
    if (op >= 0xc0 && op <= 0xcf) {
        return -1;
    }
    if (op >= 0xd0 && op <= 0xd3) {
        return 0;
    }
    if (op >= 0xd7 && op <= 0xf9) {
        return -1;
    }
    switch (op) {
        case QN_BC_LOAD_CONST_STRING: case QN_BC_LOAD_NAME: case QN_BC_LOAD_GLOBAL: case QN_BC_LOAD_METHOD:
        case QN_BC_IMPORT_FROM: case QN_BC_LOAD_CONST_SMALL_INT: case QN_BC_LOAD_CONST_OBJ: case QN_BC_LOAD_FAST_N:
        case QN_BC_LOAD_DEREF: case QN_BC_BUILD_MAP: case QN_BC_MAKE_FUNCTION: case QN_BC_LOAD_CONST_FALSE:
        case QN_BC_LOAD_CONST_NONE: case QN_BC_LOAD_CONST_TRUE: case QN_BC_LOAD_NULL: case QN_BC_LOAD_BUILD_CLASS:
        case QN_BC_DUP_TOP:
            return 1;
        case QN_BC_LOAD_ATTR: case QN_BC_DELETE_NAME: case QN_BC_DELETE_GLOBAL: case QN_BC_DELETE_FAST:
        case QN_BC_DELETE_DEREF: case QN_BC_ROT_TWO: case QN_BC_ROT_THREE: case QN_BC_GET_ITER: case QN_BC_JUMP:
        case QN_BC_YIELD_VALUE: case QN_BC_RAISE_LAST:
            return 0;
        // The two JUMP_IF_..._OR_POP opcodes count as a pop here because that is what happens when
        // they do not jump.
        case QN_BC_LOAD_SUPER_METHOD: case QN_BC_STORE_NAME: case QN_BC_STORE_GLOBAL: case QN_BC_IMPORT_NAME:
        case QN_BC_STORE_FAST_N: case QN_BC_STORE_DEREF: case QN_BC_MAKE_FUNCTION_DEFARGS: case QN_BC_POP_JUMP_IF_TRUE:
        case QN_BC_POP_JUMP_IF_FALSE: case QN_BC_JUMP_IF_TRUE_OR_POP: case QN_BC_JUMP_IF_FALSE_OR_POP:
        case QN_BC_LOAD_SUBSCR: case QN_BC_POP_TOP: case QN_BC_RETURN_VALUE: case QN_BC_RAISE_OBJ:
        case QN_BC_YIELD_FROM: case QN_BC_IMPORT_STAR:
            return -1;
        case QN_BC_STORE_ATTR: case QN_BC_STORE_MAP: case QN_BC_RAISE_FROM:
            return -2;
        case QN_BC_STORE_SUBSCR:
            return -3;
        case QN_BC_DUP_TOP_TWO:
            return 2;
        // The iterable gives way to the 4-slot iterator: one off, four on.
        case QN_BC_GET_ITER_STACK:
            return 3;
        // Counts the item pushed for another round; the exhausted exit is worked out in walk.
        case QN_BC_FOR_ITER:
            return 1;
        case QN_BC_MAKE_CLOSURE: case QN_BC_MAKE_CLOSURE_DEFARGS: {
            // The number of closed-over cells is a single byte behind the variable-length operand.
            // With 2 cells a plain closure gives 1 - 2 = -1, and the DEFARGS form, which takes two
            // more values, gives -3.
            const byte *p = qn_decode_uint_skip(arg);
            return (op == QN_BC_MAKE_CLOSURE ? 1 : -1) - (int)*p;
        }
        case QN_BC_BUILD_TUPLE: case QN_BC_BUILD_LIST: case QN_BC_BUILD_SET: case QN_BC_BUILD_SLICE:
            // The operand counts the values taken and one result comes back: 3 items give -2,
            // while an empty tuple gives +1.
            return 1 - (int)qn_decode_uint_value(arg);
        case QN_BC_STORE_COMP:
            // The low two bits of the operand select the kind of collection; kind 1 takes two
            // values per element, the others one.
            return (qn_decode_uint_value(arg) & 3) == 1 ? -2 : -1;
        case QN_BC_UNPACK_SEQUENCE:
            return (int)qn_decode_uint_value(arg) - 1;
        case QN_BC_UNPACK_EX: {
            // The low byte and the bits above it count the plain targets on the two sides of the
            // star. For x, *y, z both are 1, so the net is 2: one value goes and three come.
            qn_uint_t v = qn_decode_uint_value(arg);
            return (int)(v & 0xff) + (int)(v >> 8);
        }
        case QN_BC_CALL_FUNCTION: case QN_BC_CALL_FUNCTION_VAR_KW: case QN_BC_CALL_METHOD:
        case QN_BC_CALL_METHOD_VAR_KW: {
            // The low byte counts positional arguments and the bits above count keyword pairs of
            // two slots each. A CALL_FUNCTION with two positionals and one keyword has v = 0x102
            // and gives -2 - 2 = -4; the callee's slot is reused for the result. Method calls drop
            // one slot more, as LOAD_METHOD pushed one extra, and so do the VAR_KW forms.
            qn_uint_t v = qn_decode_uint_value(arg);
            int e = -(int)(v & 0xff) - 2 * (int)(v >> 8);
            if (op == QN_BC_CALL_FUNCTION_VAR_KW || op == QN_BC_CALL_METHOD) {
                e -= 1;
            } else if (op == QN_BC_CALL_METHOD_VAR_KW) {
                e -= 2;
            }
            return e;
        }
        default:
            // walk compares with exactly this value and fails, so an opcode missing from the table
            // cannot pass as harmless.
            return 1000;  // not modelled here
    }
}

// Absolute target of the jump at ip (offsets count from the end of the offset field).
size_t jump_target(const byte *code, const byte *ip) {
    const byte *p = ip + 1;
    qn_uint_t v;
    if (p[0] & 0x80) {
        // A set high bit marks a two-byte field, low seven bits first: 0x85 0x02 gives 5 + (2 <<
        // 7) = 261.
        v = (p[0] & 0x7f) | ((qn_uint_t)p[1] << 7);
        p += 2;
    } else {
        v = p[0];
        p += 1;
    }
    long off = (long)v;
    if (qn_bc_label_is_signed(ip[0])) {
        // Signed offsets are stored with an excess added, which differs by field width; p - ip is
        // 2 when the field was one byte.
        off -= (p - ip == 2) ? QN_BC_LABEL_SIGNED_1_EXCESS : QN_BC_LABEL_SIGNED_2_EXCESS;
    }
    // p is already past the field here. An opcode at 10 with a one-byte field and offset 5 leads
    // to 12 + 5 = 17.
    return (size_t)((p - code) + off);
}

// One past the local slot the instruction touches, or 0 if it touches none, so that the maximum
// over a function is the number of slots in use.
size_t local_slot(const byte *ip) {
    byte op = ip[0];
    if (op >= 0xb0 && op <= 0xcf) {
        // Loads and stores both keep the slot in the low four bits: 0xb3 and 0xc3 each give 4.
        return (op & 0x0f) + 1;
    }
    // Relies on the numeric order of the opcodes: each one between these two must take a slot as
    // its operand.
    if (op >= QN_BC_LOAD_FAST_N && op <= QN_BC_DELETE_DEREF) {
        return qn_decode_uint_value(ip + 1) + 1;
    }
    return 0;
}

// Follows the control flow with a worklist. Each offset is expanded once, with the depth of its
// first arrival; later arrivals are only compared with it.
walk_result_t walk(const qn_raw_code_t *rc) {
    walk_result_t r;
    qn_bytecode_prelude_t prelude;
    qn_bytecode_prelude_decode(rc->fun_data, &prelude);
    const byte *code = prelude.opcodes;
    size_t len = rc->fun_data + rc->fun_data_len - code;
    // Doubles as the set of visited offsets, which is what ends the walk on backward jumps.
    std::map<size_t, int> depth_at;
    std::vector<size_t> work;
    // Each successor goes through here, fall-through included, so a mismatch shows wherever two
    // paths join. A first arrival queues the offset, an equal depth later is dropped, and a
    // different one fails the walk.
    auto reach = [&](size_t pos, int depth) {
        if (depth < 0) {
            r.ok = false;
            r.why = "negative depth at " + std::to_string(pos);
            return;
        }
        auto it = depth_at.find(pos);
        if (it == depth_at.end()) {
            depth_at[pos] = depth;
            work.push_back(pos);
        } else if (it->second != depth) {
            r.ok = false;
            r.why = "depth " + std::to_string(it->second) + " and " + std::to_string(depth) + " meet at " +
                    std::to_string(pos);
        }
    };
    reach(0, 0);
    while (!work.empty() && r.ok) {
        size_t pos = work.back();
        work.pop_back();
        int depth = depth_at[pos];
        // Handles a single instruction: each branch of the body ends in a break, and the
        // successors come back through the worklist.
        while (r.ok && pos < len) {
            const byte *ip = code + pos;
            byte op = ip[0];
            size_t size;
            qn_opcode_format(ip, &size);
            // Exception blocks, with the interpreter's handler entry: the value stack is cut back to
            // the depth at the set-up (for `with`, the slot above __exit__'s self) and the exception
            // is pushed. Unwinding jumps leave through the handlers with markers of their own; their
            // paths are not followed here (their targets are reached on the ordinary paths as well).
            if (op == QN_BC_SETUP_EXCEPT || op == QN_BC_SETUP_FINALLY || op == QN_BC_SETUP_WITH) {
                r.has_blocks = true;
                // Take `with` entered at depth 1: the body starts at 3, and the handler at 3 too,
                // cut back to 2 plus the exception. For the other two set-ups the body stays at 1
                // and the handler starts at 2.
                int after = depth + (op == QN_BC_SETUP_WITH ? 2 : 0);
                reach(jump_target(code, ip), (op == QN_BC_SETUP_WITH ? after - 1 : depth) + 1);
                depth = after;
                // The break below skips the general update of the maximum, so the two slots added
                // by `with` are counted here.
                r.max_depth = std::max(r.max_depth, depth);
                reach(pos + size, depth);
                break;
            }
            if (op == QN_BC_POP_EXCEPT_JUMP) {
                // Control goes to the target alone, with the depth unchanged.
                reach(jump_target(code, ip), depth);
                break;
            }
            if (op == QN_BC_UNWIND_JUMP) {
                r.has_blocks = true;
                break;
            }
            if (op == QN_BC_END_FINALLY || op == QN_BC_WITH_CLEANUP) {
                // END_FINALLY takes one slot and WITH_CLEANUP two, whichever path led here.
                int e = op == QN_BC_END_FINALLY ? -1 : -2;
                if (depth + e < 0) {
                    r.ok = false;
                    r.why = "negative depth after offset " + std::to_string(pos);
                    break;
                }
                reach(pos + size, depth + e);
                break;
            }
            r.max_slot_used = std::max(r.max_slot_used, local_slot(ip));
            int e = stack_effect(ip);
            if (e == 1000) {
                r.ok = false;
                r.why = "unmodelled opcode " + std::to_string(op);
                break;
            }
            // Tested before depth changes, so the message names the instruction that takes too
            // much and not its successor.
            if (depth + e < 0 || (op == QN_BC_RETURN_VALUE && depth < 1)) {
                r.ok = false;
                r.why = "negative depth after offset " + std::to_string(pos);
                break;
            }
            depth += e;
            r.max_depth = std::max(r.max_depth, depth);
            size_t next = pos + size;
            if (op == QN_BC_JUMP) {
                // No fall-through: code behind the jump is walked only if something else reaches
                // it.
                reach(jump_target(code, ip), depth);
                break;
            }
            if (op == QN_BC_POP_JUMP_IF_TRUE || op == QN_BC_POP_JUMP_IF_FALSE) {
                // The condition has been popped on both paths, so target and fall-through get the
                // same depth.
                reach(jump_target(code, ip), depth);
            } else if (op == QN_BC_JUMP_IF_TRUE_OR_POP || op == QN_BC_JUMP_IF_FALSE_OR_POP) {
                reach(jump_target(code, ip), depth + 1);  // the value stays on the jump
            } else if (op == QN_BC_FOR_ITER) {
                // From depth 4, the iterator alone, the effect above made 5; taking off the item
                // that was not pushed and the iterator leaves 0.
                reach(jump_target(code, ip), depth - 1 - 4);  // exhausted: the 4-slot iterator is gone
            } else if (op == QN_BC_RETURN_VALUE || op == QN_BC_RAISE_LAST || op == QN_BC_RAISE_OBJ ||
                       op == QN_BC_RAISE_FROM) {
                break;
            }
            reach(next, depth);
            break;
        }
    }
    return r;
}

// Gathers a code block and all those nested in it, parents before children. The count of children
// is the return value of the bytecode printer, run with a null printer so that nothing is shown.
void collect(const qn_raw_code_t *rc, std::vector<const qn_raw_code_t *> *out) {
    out->push_back(rc);
    size_t n = qn_bytecode_print_fun_data(&qn_null_print, rc->fun_data, rc->fun_data_len, nullptr);
    for (size_t i = 0; i < n; i++) {
        collect(rc->children[i], out);
    }
}

using StackDepthTest = CompileTest;

// Compiles each program and compares the walk of the module and every nested block with the frame
// size declared in its prelude.
TEST_F(StackDepthTest, EveryPathKeepsTheDepthWithinTheFrame) {
    // Between them the programs cover unpacking, loops, calls, comprehensions, generators,
    // classes, closures, exception blocks and async code.
    const char *programs[] = {
        "a, b = b, a\nx, *y, z = w\n[p, (q, r)] = s\nx.y += 1\nx[i] <<= 2\ndel a, b.c, d[1]\n",
        "def f(n):\n    for i in range(n):\n        if i:\n            break\n    else:\n        g()\n"
        "    for i in range(10, 0, -2):\n        continue\n    for j in y:\n        if j:\n            return j\n",
        "def f(a, b=1, *c, d, e=2, **k):\n    return a < b <= c != d, a or b and c, a if b else c\n",
        "def f(x):\n    return ([i * x for i in x if i], {k: v for k, v in x}, {i for i in x for j in i},\n"
        "            sum(i for i in x), x[1:2:3], x[::], x[a, b], f(*x, **x), f(x, *x, k=1))\n",
        "def g():\n    x = yield\n    yield from x\n    return (yield x)\n",
        "class C(A, *B, metaclass=M):\n    def m(self):\n        return super().m(1), [self for _ in range(2)]\n",
        "def f():\n    x = 1\n    def g(a=lambda: x):\n        nonlocal x\n        return (y := x)\n    return g\n",
        "r = OrderedDict({1: 2}), {1: 'a'}, {1, 2}, (), [], {}, not x, -x, ~x, 47, 48, 1.5\n",
        "def f(x):\n    for i in x:\n        try:\n            try:\n                g(i)\n            except (A, B) as e:\n"
        "                continue\n            except C:\n                break\n            except:\n"
        "                return 1\n            else:\n                h()\n        finally:\n            k()\n"
        "    with a as b, c:\n        return b\n",
        "async def f(s, l):\n    async with l as h, l:\n        await h\n    async for i in s:\n"
        "        if i:\n            break\n    else:\n        pass\n",
        "def f():\n    try:\n        pass\n    finally:\n        return 2\n",
    };
    for (const char *src : programs) {
        // Must hold before cm.rc is read below.
        ASSERT_EQ(try_compile(src), QN_NULL_OBJ) << src;
        std::vector<const qn_raw_code_t *> rcs;
        collect(cm.rc, &rcs);
        for (const qn_raw_code_t *rc : rcs) {
            walk_result_t w = walk(rc);
            // Stops the test on a fault, since the frame checks below would otherwise use figures
            // from a partial walk.
            ASSERT_TRUE(w.ok) << w.why << "\n" << src;
            qn_bytecode_prelude_t prelude;
            qn_bytecode_prelude_decode(rc->fun_data, &prelude);
            // The frame holds the locals and then the stack: the deepest point must leave the used
            // locals alone.
            EXPECT_LE((size_t)w.max_depth + w.max_slot_used, prelude.sig.n_state) << src;
            // Parameters occupy slots even when no instruction touches them, which max_slot_used
            // cannot show.
            EXPECT_LE(prelude.sig.n_pos_args + prelude.sig.n_kwonly_args + (size_t)w.max_depth, prelude.sig.n_state)
                << src;
            // The star parameters have slots of their own outside the two counts: def f(a, b=1,
            // *c, d, e=2, **k) comes to 2 + 2 + 1 + 1 = 6.
            size_t n_params = prelude.sig.n_pos_args + prelude.sig.n_kwonly_args +
                              ((prelude.sig.scope_flags & QN_SCOPE_FLAG_VARARGS) ? 1 : 0) +
                              ((prelude.sig.scope_flags & QN_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
            // Neither figure is enough alone: the code may leave a parameter untouched, and the
            // body may use locals beyond the parameters.
            size_t n_locals = std::max(w.max_slot_used, n_params);
            // Every local of these programs is used, so without exception blocks the walk finds the
            // emitter's maximum exactly; with them the emitter reserves room for unwinding markers.
            if (w.has_blocks) {
                EXPECT_LE(std::max<size_t>(1, n_locals + w.max_depth), prelude.sig.n_state) << src;
            } else {
                // With one local and a deepest point of 4, n_state has to be 5; the lower limit of
                // 1 stands for the smallest frame.
                EXPECT_EQ(std::max<size_t>(1, n_locals + w.max_depth), prelude.sig.n_state) << src;
            }
        }
    }
}

// Runs the same walk over real source files. Only the upper bound is asked for, because these
// files may hold unused locals and exception blocks, where equality need not hold.
TEST_F(StackDepthTest, EveryFunctionOfTheCompileCorpus) {
    std::string dir = std::string(__FILE__);
    // Finds the corpus from the path of this source as the compiler recorded it.
    dir = dir.substr(0, dir.rfind('/')) + "/../../compile_corpus/valid/";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    size_t n_files = 0;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // The length test comes first because size() - 3 would wrap around for short names such as
        // the directory entry "..".
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".py") != 0) {
            continue;
        }
        std::ifstream in(dir + name);
        std::stringstream ss;
        ss << in.rdbuf();
        ASSERT_EQ(try_compile(ss.str()), QN_NULL_OBJ) << name;
        std::vector<const qn_raw_code_t *> rcs;
        collect(cm.rc, &rcs);
        for (const qn_raw_code_t *rc : rcs) {
            walk_result_t w = walk(rc);
            // Does not stop the test, so one run reports the faults of further blocks and files
            // too.
            EXPECT_TRUE(w.ok) << w.why << " in " << name;
            qn_bytecode_prelude_t prelude;
            qn_bytecode_prelude_decode(rc->fun_data, &prelude);
            EXPECT_LE((size_t)w.max_depth + w.max_slot_used, prelude.sig.n_state) << name;
        }
        n_files++;
    }
    closedir(d);
    // Keeps the test from passing on a directory with hardly any programs in it.
    EXPECT_GE(n_files, 5u);
}

// n_state of the first function below the module: its locals plus the maximum depth.
struct depth_case_t {
    const char *src;
    // Parameters included: for def f(n) with a loop over i it is 2.
    size_t n_locals;
    // Compared exactly with the declared frame, so for `try` and `with` it includes the room
    // reserved for unwinding markers.
    size_t max_depth;
};

// Checks the emitter against fixed figures, independent of walk and its table of effects.
TEST_F(StackDepthTest, DeclaredMaximaOfSmallFunctions) {
    // Two traces: g(a, b, c) holds the function and three arguments, 4 in all. a[i] += 1 pushes a
    // and i, duplicates both to reach 4, drops to 3 on the subscript and returns to 4 with the
    // constant.
    const depth_case_t cases[] = {
        {"def f():\n    return g(a, b, c)\n", 0, 4},
        {"def f(x):\n    return x[1:2:3]\n", 1, 4},
        {"def f():\n    for i in y:\n        pass\n", 1, 5},              // 4-slot iterator and the item
        {"def f(n):\n    for i in range(n):\n        pass\n", 2, 4},     // end, counter, their copies
        {"def f(a, b):\n    a, b = b, a\n", 2, 2},                       // no tuple is built
        {"def f(a):\n    a.x += 1\n", 1, 3},
        {"def f(a, i):\n    a[i] += 1\n", 2, 4},
        {"def f():\n    try:\n        g()\n    except E:\n        pass\n", 0, 6},
        {"def f():\n    try:\n        g()\n    finally:\n        h()\n", 0, 4},
        {"def f():\n    with a:\n        g()\n", 0, 5},
    };
    for (const depth_case_t &c : cases) {
        ASSERT_EQ(try_compile(c.src), QN_NULL_OBJ) << c.src;
        // Each source defines one function at module level, so it is the module's first child.
        const qn_raw_code_t *f = cm.rc->children[0];
        qn_bytecode_prelude_t prelude;
        qn_bytecode_prelude_decode(f->fun_data, &prelude);
        EXPECT_EQ(prelude.sig.n_state, c.n_locals + c.max_depth) << c.src;
    }
}

}  // namespace
