// Interned strings: hashing, the constant pools, the dynamic pools' numbering and growth, limits,
// and what survives a reset, a collection and a failed allocation.
#include <set>
#include <vector>
#include "py/misc.h"
#include "qstr_fixture.h"

static size_t hash_of(const std::string &s) { return qstr_compute_hash((const byte *)s.data(), s.size()); }

TEST(QstrHash, KnownValuesAndNeverZero) {
    // Small-int wide: what hash() answers. The pools keep the low byte, never 0 (the no-string entry).
    EXPECT_EQ(hash_of(""), 5381u);
    EXPECT_EQ(hash_of("__dir__"), 1037799290u);
    EXPECT_EQ(hash_of("abc"), 193409669u);
    EXPECT_EQ(qstr_hash_byte(hash_of("abc")), 133u);
    EXPECT_EQ(qstr_hash_byte(hash_of("__dir__")), 122u);
    EXPECT_EQ(qstr_hash_byte(0x12345600), 1u);
    // Some two-byte string's hash has a zero low byte: its pool byte must come out as 1.
    bool seen_zero = false;
    for (int a = 1; a < 256 && !seen_zero; a++) {
        for (int b = 1; b < 256; b++) {
            std::string s{(char)a, (char)b};
            if ((hash_of(s) & 0xff) == 0) {
                EXPECT_EQ(qstr_hash_byte(hash_of(s)), 1u);
                seen_zero = true;
                break;
            }
        }
    }
    EXPECT_TRUE(seen_zero);
    for (int n = 0; n < 2000; n++) {
        std::string s(n % 40, (char)('a' + n % 26));
        s += std::to_string(n);
        ASSERT_NE(hash_of(s), 0u);
        ASSERT_LE(hash_of(s), (size_t)QN_SMALL_INT_MAX);
    }
}

TEST(QstrHash, ExtendingAPrefixHashMatchesHashingTheWhole) {
    // Every split of texts of many lengths and bytes.
    int extended = 0, refused = 0;
    for (int n = 0; n < 600; n++) {
        std::string s;
        for (int k = 0; k < n % 23; k++) {
            s += (char)(' ' + (n * 7 + k * 13) % 95);
        }
        for (size_t cut = 0; cut <= s.size(); cut++) {
            size_t prefix = hash_of(s.substr(0, cut));
            size_t got = qstr_extend_hash(prefix, (const byte *)s.data() + cut, s.size() - cut);
            if (prefix == 1) {
                EXPECT_EQ(got, 0u);
                refused++;
            } else {
                EXPECT_EQ(got, hash_of(s)) << s << " cut at " << cut;
                extended++;
            }
        }
    }
    EXPECT_GT(extended, 1000);
    EXPECT_EQ(qstr_extend_hash(1, (const byte *)"x", 1), 0u);  // 1 also stands for a computed 0
    (void)refused;
}

static const char *const static_pool[] = {"", "__dir__", "\n", " ", "*", "/", "<module>", "_", "__call__",
    "__class__", "__delitem__", "__enter__", "__exit__", "__getattr__", "__getitem__", "__hash__", "__init__",
    "__int__", "__iter__", "__len__", "__main__", "__module__", "__name__", "__new__", "__next__",
    "__qualname__", "__repr__", "__setitem__", "__str__", "ArithmeticError", "AssertionError",
    "AttributeError", "BaseException", "EOFError", "Ellipsis", "Exception", "GeneratorExit", "ImportError",
    "IndentationError", "IndexError", "KeyError", "KeyboardInterrupt", "LookupError", "MemoryError",
    "NameError", "NoneType", "NotImplementedError", "OSError", "OverflowError", "RuntimeError",
    "StopIteration", "SyntaxError", "SystemExit", "TypeError", "ValueError", "ZeroDivisionError", "abs",
    "all", "any", "append", "args", "bool", "builtins", "bytearray", "bytecode", "bytes", "callable", "chr",
    "classmethod", "clear", "close", "const", "copy", "count", "dict", "dir", "divmod", "end", "endswith",
    "eval", "exec", "extend", "find", "format", "from_bytes", "get", "getattr", "globals", "hasattr", "hash",
    "id", "index", "insert", "int", "isalpha", "isdigit", "isinstance", "islower", "isspace", "issubclass",
    "isupper", "items", "iter", "join", "key", "keys", "len", "list", "little", "locals", "lower", "lstrip",
    "main", "map", "quenlo", "next", "object", "open", "ord", "pop", "popitem", "pow", "print", "range",
    "read", "readinto", "readline", "remove", "replace", "repr", "reverse", "rfind", "rindex", "round",
    "rsplit", "rstrip", "self", "send", "sep", "set", "setattr", "setdefault", "sort", "sorted", "split",
    "start", "startswith", "staticmethod", "step", "stop", "str", "strip", "sum", "super", "throw",
    "to_bytes", "tuple", "type", "update", "upper", "utf-8", "value", "values", "write", "zip", "<dictcomp>",
    "<genexpr>", "<lambda>", "<listcomp>", "<setcomp>", "__abs__", "__add__", "__and__", "__bool__",
    "__complex__", "__contains__", "__delete__", "__divmod__", "__eq__", "__float__", "__floordiv__", "__ge__",
    "__get__", "__gt__", "__iadd__", "__invert__", "__isub__", "__le__", "__lshift__", "__lt__", "__matmul__",
    "__mod__", "__mul__", "__ne__", "__neg__", "__or__", "__pos__", "__pow__", "__radd__", "__rand__",
    "__rfloordiv__", "__rlshift__", "__rmatmul__", "__rmod__", "__rmul__", "__ror__", "__rpow__", "__rrshift__",
    "__rshift__", "__rsub__", "__rtruediv__", "__rxor__", "__set__", "__sub__", "__truediv__", "__xor__"};

TEST_F(QstrTest, StaticPoolHoldsTheFixedNamesInOrder) {
    ASSERT_EQ(QN_ARRAY_SIZE(static_pool), 216u);
    EXPECT_EQ(qn_qstr_const_pool_static.len, 217u);
    EXPECT_EQ(qn_qstr_const_pool.total_prev_len, 217u);
    EXPECT_EQ(qstr_len(0), 0u);
    EXPECT_EQ(qstr_hash(0), 0u);  // the no-string entry, which no lookup can match
    for (qstr q = 1; q <= 216; q++) {
        EXPECT_EQ(text(q), static_pool[q - 1]) << q;
        EXPECT_EQ(qstr_hash(q), hash_of(static_pool[q - 1])) << q;
        EXPECT_EQ(find(static_pool[q - 1]), q);
    }
    EXPECT_EQ(QN_QSTR___init__, 17);
    EXPECT_EQ(QN_QSTR__lt_module_gt_, 7);
    EXPECT_STREQ(qstr_str(QN_QSTR_utf_hyphen_8), "utf-8");
}

// Every entry of the sorted pool is found; so is every prefix or extension that is itself a name, and
// nothing else, whichever way the bisection falls.
TEST_F(QstrTest, SortedPoolBisectionFindsExactlyTheNames) {
    const qstr_pool_t &pool = qn_qstr_const_pool;
    ASSERT_TRUE(pool.is_sorted);
    ASSERT_EQ(pool.total_prev_len + pool.len, (size_t)QN_QSTRnumber_of);
    std::set<std::string> all;
    for (qstr q = 1; q < QN_QSTRnumber_of; q++) {
        all.insert(text(q));
    }
    auto number_of = [&](const std::string &s) -> qstr {
        if (!all.count(s)) {
            return 0;
        }
        for (qstr q = 1; q < QN_QSTRnumber_of; q++) {
            if (text(q) == s) {
                return q;
            }
        }
        return 0;
    };
    for (qstr q = pool.total_prev_len; q < QN_QSTRnumber_of; q++) {
        std::string s = text(q);
        if (q > pool.total_prev_len) {
            EXPECT_LT(text(q - 1), s) << "sorted pool out of order at " << q;
        }
        EXPECT_EQ(find(s), q) << s;
        std::vector<std::string> probes = {s.substr(0, s.size() - 1), s + "_", s + "\x01", s + "\xff",
                                           s.substr(0, 1), "\xff" + s};
        for (const std::string &p : probes) {
            EXPECT_EQ(find(p), number_of(p)) << "probe '" << p << "'";
        }
    }
}

TEST_F(QstrTest, BuiltinNamesAndTheEmptyStringNeedNoHeap) {
    gc_info_t before, after;
    gc_info(&before);
    EXPECT_EQ(intern("__init__"), 17u);
    EXPECT_EQ(intern(""), 1u);
    EXPECT_EQ(qstr_from_str("RuntimeError"), (qstr)QN_QSTR_RuntimeError);
    gc_info(&after);
    EXPECT_EQ(after.used, before.used);
    EXPECT_EQ(QN_STATE_VM(last_pool), &qn_qstr_const_pool);
}

TEST_F(QstrTest, NewNamesNumberOnFromTheConstantPoolsAcrossPoolBoundaries) {
    printf("built-in names: %d (first run-time number)\n", QN_QSTRnumber_of);
    std::vector<std::string> names;
    for (int i = 0; i < 70; i++) {
        names.push_back("run_time_name_" + std::to_string(i));
    }
    // The caller's bytes need not be terminated nor outlive the call.
    char scratch[32];
    for (size_t i = 0; i < names.size(); i++) {
        memset(scratch, 'x', sizeof(scratch));
        memcpy(scratch, names[i].data(), names[i].size());
        EXPECT_EQ(qstr_from_strn(scratch, names[i].size()), QN_QSTRnumber_of + i) << names[i];
        memset(scratch, 0, sizeof(scratch));
        const qstr_pool_t *pool = QN_STATE_VM(last_pool);
        if (i == 0) {
            EXPECT_EQ(pool->prev, &qn_qstr_const_pool);
            EXPECT_EQ(pool->alloc, 20u);
            EXPECT_EQ(pool->total_prev_len, (size_t)QN_QSTRnumber_of);
            EXPECT_FALSE(pool->is_sorted);
        } else if (i == 20) {
            EXPECT_EQ(pool->alloc, 40u);
            EXPECT_EQ(pool->prev->alloc, 20u);
            EXPECT_EQ(pool->total_prev_len, (size_t)QN_QSTRnumber_of + 20);
        } else if (i == 60) {
            EXPECT_EQ(pool->alloc, 80u);
        }
    }
    for (size_t i = 0; i < names.size(); i++) {
        qstr q = QN_QSTRnumber_of + i;
        EXPECT_EQ(intern(names[i]), q);  // again: the same number, nothing added
        EXPECT_EQ(text(q), names[i]);
        EXPECT_EQ(qstr_len(q), names[i].size());
        EXPECT_EQ(qstr_hash(q), hash_of(names[i]));
        EXPECT_EQ(qstr_str(q)[names[i].size()], '\0');
    }
    EXPECT_EQ(QN_STATE_VM(last_pool)->len, 10u);
}

TEST_F(QstrTest, LengthLimitIs255Bytes) {
    std::string ok(255, 'a'), too_long(256, 'b');
    qstr q = intern(ok);
    EXPECT_EQ(qstr_len(q), 255u);
    EXPECT_EQ(text(q), ok);
    size_t len_before = QN_STATE_VM(last_pool)->len;
    qn_obj_t exc = catch_raise([&] { intern(too_long); });
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_TRUE(qn_obj_exception_match(exc, &qn_type_RuntimeError));
    EXPECT_EQ(exc_message(exc), "name too long");
    EXPECT_EQ(QN_STATE_VM(last_pool)->len, len_before);
    EXPECT_EQ(find(too_long), 0u);
}

TEST_F(QstrTest, ResetForgetsRunTimeNames) {
    qstr q = intern("only_in_this_run");
    EXPECT_EQ(find("only_in_this_run"), q);
    gc_deinit();
    qstr_reset();
    gc_init(heap_buf, heap_buf + sizeof(heap_buf));
    EXPECT_EQ(find("only_in_this_run"), 0u);
    EXPECT_EQ(find("__init__"), 17u);
    EXPECT_EQ(intern("another_name"), (qstr)QN_QSTRnumber_of);
}

// The pools and text chunks are reachable only from last_pool: a collection that sees nothing else
// must keep every name, even after the freed space is reused.
TEST_F(QstrTest, NamesSurviveACollectionFromTheStateRootsAlone) {
    std::vector<std::string> names;
    for (int i = 0; i < 45; i++) {
        names.push_back(std::string(10 + i % 30, (char)('a' + i % 26)) + std::to_string(i));
        intern(names.back());
    }
    gc_collect_start();
    gc_collect_end();
    for (int i = 0; i < 40; i++) {
        void *p = m_malloc_maybe(48);
        if (p != nullptr) {
            memset(p, 0x5a, 48);
        }
    }
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(text(QN_QSTRnumber_of + i), names[i]);
        EXPECT_EQ(find(names[i]), QN_QSTRnumber_of + i);
    }
}

// A failed allocation leaves the chain as it was, and numbering resumes without a gap.
TEST_F(QstrTest, FailedAllocationsLeaveTheChainConsistent) {
    gc_lock();
    qn_obj_t exc = catch_raise([] { intern("no_room_for_me"); });
    gc_unlock();
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_TRUE(qn_obj_exception_match(exc, &qn_type_MemoryError));
    EXPECT_EQ(QN_STATE_VM(last_pool), &qn_qstr_const_pool);
    EXPECT_EQ(find("no_room_for_me"), 0u);

    for (int i = 0; i < 20; i++) {
        intern("n" + std::to_string(i));  // fills the first dynamic pool; the chunk keeps spare room
    }
    const qstr_pool_t *full = QN_STATE_VM(last_pool);
    gc_lock();
    exc = catch_raise([] { intern("n20"); });  // text fits the chunk, the new pool does not fit the heap
    gc_unlock();
    ASSERT_NE(exc, QN_NULL_OBJ);
    EXPECT_EQ(QN_STATE_VM(last_pool), full);
    EXPECT_EQ(QN_STATE_VM(qstr_last_chunk), nullptr);  // its tail may hold the orphaned text
    EXPECT_EQ(intern("n20"), QN_QSTRnumber_of + 20u);
    EXPECT_EQ(intern("n21"), QN_QSTRnumber_of + 21u);
    for (int i = 0; i < 22; i++) {
        EXPECT_EQ(text(QN_QSTRnumber_of + i), "n" + std::to_string(i));
    }
}

// An empty pool in the chain (a sorted pool in a build with no further names, say) is skipped rather
// than searched from index len - 1, which would wrap around.
TEST_F(QstrTest, EmptyPoolsInTheChainAreSkipped) {
    static const qstr_hash_t no_hashes[1] = {0};
    static const qstr_offset_t no_offsets[1] = {0};
    static const qstr_pool_t empty_sorted = {&qn_qstr_const_pool_static, 217, 1, 10, 0, no_hashes, nullptr, "",
                                             no_offsets};
    QN_STATE_VM(last_pool) = &empty_sorted;
    EXPECT_EQ(find("zzz_not_a_name"), 0u);
    EXPECT_EQ(find("__dir__"), 2u);
    EXPECT_EQ(intern("first"), 217u);  // the empty constant pool takes no entries: a dynamic pool opens
    EXPECT_EQ(QN_STATE_VM(last_pool)->prev, &empty_sorted);
    EXPECT_EQ(find("first"), 217u);
}

TEST_F(QstrTest, UnknownNumberStopsTheFirmware) {
    EXPECT_DEATH(qstr_str(QN_QSTRnumber_of + 5), "");
}
