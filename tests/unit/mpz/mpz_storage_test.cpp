// The number layer's storage rules: a destination that is also an operand gives the same result as a
// fresh one, fixed small-int wrappers never grow, running out of memory mid-operation raises MemoryError
// with the operands unchanged, and long multiplications let the background callbacks run between rows.
#include "mpz_fixture.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"

namespace {

void set_text(mpz_t *z, const char *text) {
    bool neg = text[0] == '-';
    mpz_set_from_str(z, text + neg, strlen(text + neg), neg, 10);
}

std::string text(const mpz_t *z) {
    std::string buf(mpz_as_str_size(z, 10, nullptr, 0), '\0');
    size_t n = mpz_as_str_inpl(z, 10, nullptr, 'a', 0, buf.data());
    return buf.substr(0, n);
}

typedef void (*mpz_op2_t)(mpz_t *, const mpz_t *, const mpz_t *);

TEST_F(IntTest, DestinationMayBeAnOperand) {
    struct { const char *name; mpz_op2_t op; } ops[] = {
        {"add", mpz_add_inpl}, {"sub", mpz_sub_inpl}, {"mul", mpz_mul_inpl}, {"and", mpz_and_inpl},
        {"or", mpz_or_inpl}, {"xor", mpz_xor_inpl}, {"pow", mpz_pow_inpl},
    };
    const char *values[] = {"0", "7", "-65536", "340282366920938463463374607431768211457", "-18446744073709551615"};
    for (auto o : ops) {
        for (const char *av : values) {
            for (const char *bv : values) {
                if (o.op == mpz_pow_inpl && strlen(bv) > 2) {
                    continue;  // keep powers small
                }
                mpz_t a, b, fresh, x;
                mpz_init_zero(&a);
                mpz_init_zero(&b);
                mpz_init_zero(&fresh);
                mpz_init_zero(&x);
                set_text(&a, av);
                set_text(&b, bv);
                o.op(&fresh, &a, &b);
                mpz_set(&x, &a);
                o.op(&x, &x, &b);
                EXPECT_EQ(text(&x), text(&fresh)) << o.name << " dest=lhs " << av << " " << bv;
                mpz_set(&x, &b);
                o.op(&x, &a, &x);
                EXPECT_EQ(text(&x), text(&fresh)) << o.name << " dest=rhs " << av << " " << bv;
                if (strcmp(av, bv) == 0) {
                    mpz_set(&x, &a);
                    o.op(&x, &x, &x);
                    EXPECT_EQ(text(&x), text(&fresh)) << o.name << " all one " << av;
                }
                mpz_deinit(&a);
                mpz_deinit(&b);
                mpz_deinit(&fresh);
                mpz_deinit(&x);
            }
        }
    }
}

TEST_F(IntTest, DivmodAndShiftsInPlace) {
    mpz_t a, b, q, r;
    mpz_init_zero(&a);
    mpz_init_zero(&b);
    mpz_init_zero(&q);
    mpz_init_zero(&r);
    set_text(&a, "-340282366920938463463374607431768211457");
    set_text(&b, "18446744073709551629");
    mpz_divmod_inpl(&q, &r, &a, &b);
    // Quotient into the dividend and remainder into the divisor.
    mpz_divmod_inpl(&a, &b, &a, &b);
    EXPECT_EQ(text(&a), text(&q));
    EXPECT_EQ(text(&b), text(&r));
    EXPECT_EQ(text(&a), "-18446744073709551604");
    EXPECT_EQ(text(&b), "18446744073709551459");

    set_text(&a, "-340282366920938463463374607431768211457");
    mpz_shr_inpl(&a, &a, 70);
    EXPECT_EQ(text(&a), "-288230376151711745");  // rounded towards minus infinity
    mpz_shl_inpl(&a, &a, 70);
    EXPECT_EQ(text(&a), "-340282366920938464643966228149179514880");
    mpz_not_inpl(&a, &a);
    mpz_neg_inpl(&a, &a);
    mpz_abs_inpl(&a, &a);
    set_text(&b, "340282366920938464643966228149179514879");  // not, neg, abs: 2**128 + 2**70 - 1
    EXPECT_EQ(text(&a), text(&b));
    mpz_deinit(&a);
    mpz_deinit(&b);
    mpz_deinit(&q);
    mpz_deinit(&r);
}

TEST_F(IntTest, FixedWrappersHoldEveryWordWithoutGrowing) {
    for (qn_int_t v : {0, 1, -1, 65535, 65536, -65536, QN_SMALL_INT_MIN, QN_SMALL_INT_MAX, INT32_MAX, INT32_MIN}) {
        mpz_t z;
        mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
        mpz_init_fixed_from_int(&z, dig, MPZ_NUM_DIG_FOR_INT, v);
        EXPECT_EQ(z.dig, dig);
        EXPECT_TRUE(z.fixed_dig);
        qn_int_t back = 0;
        EXPECT_TRUE(mpz_as_int_checked(&z, &back));
        EXPECT_EQ(back, v);
        EXPECT_EQ(text(&z), std::to_string(v));
    }
}

// A heap of one 16 KiB area: the outer heap is taken up for the test, so the collector cannot grow.
class SmallHeapIntTest : public IntTestBase<16 * 1024> {
protected:
    void *held[256] = {};

    void SetUp() override {
        IntTestBase<16 * 1024>::SetUp();
        // Blocks of falling sizes, until not even a small one is left.
        size_t n = 0;
        for (size_t size = 1 << 20; size >= 64 && n < QN_ARRAY_SIZE(held); size /= 2) {
            while (n < QN_ARRAY_SIZE(held) && (held[n] = port_malloc(size, false)) != nullptr) {
                n++;
            }
        }
    }

    void TearDown() override {
        for (void *p : held) {
            if (p != nullptr) {
                port_free(p);
            }
        }
        IntTestBase<16 * 1024>::TearDown();
    }
};

TEST_F(SmallHeapIntTest, RunningOutOfMemoryLeavesTheOperandsIntact) {
    qn_obj_t x = qn_binary_op(QN_BINARY_OP_LSHIFT, I(1), I(40000));  // 5 KiB of digits
    qn_obj_t y = qn_binary_op(QN_BINARY_OP_SUBTRACT, x, I(1));
    const mpz_t *xz = &((const qn_obj_int_t *)QN_OBJ_TO_PTR(x))->mpz;
    const mpz_t *yz = &((const qn_obj_int_t *)QN_OBJ_TO_PTR(y))->mpz;
    auto intact = [&] {
        bool ok = xz->len == 2501 && xz->dig[2500] == 1 && yz->len == 2500;
        for (size_t i = 0; ok && i < 2500; i++) {
            ok = xz->dig[i] == 0 && yz->dig[i] == 0xffff;
        }
        return ok;
    };
    ASSERT_TRUE(intact());
    for (qn_binary_op_t op : {QN_BINARY_OP_MULTIPLY, QN_BINARY_OP_POWER, QN_BINARY_OP_LSHIFT}) {
        qn_obj_t rhs = op == QN_BINARY_OP_MULTIPLY ? y : op == QN_BINARY_OP_POWER ? I(5) : I(200000);
        qn_obj_t exc = catch_raise([&] { qn_binary_op(op, x, rhs); });
        ASSERT_NE(exc, QN_OBJ_NULL) << op;
        EXPECT_EQ(std::string(qn_obj_get_type_str(exc)), "MemoryError") << op;
        EXPECT_TRUE(intact()) << op;
    }
    // After the failures the heap still serves ordinary work.
    EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_RSHIFT, x, I(39990))), "1024");
}

}  // namespace

namespace {

// Counts its runs and queues itself again, so every run of the queue during a multiplication shows.
background_callback_t counting_record;
int counted_runs;
bool keep_requeueing;
void count_run(void *) {
    counted_runs++;
    if (keep_requeueing) {
        background_callback_add(&counting_record, count_run, nullptr);
    }
}

TEST_F(IntTest, LongMultiplicationsLetTheBackgroundCallbacksRun) {
    struct { int shift; int min_runs, max_runs; } cases[] = {
        {16 * 20, 0, 0},      // 21 digits each way: too short to pause
        {16 * 100, 100, 101},  // 101-digit rows: the queue runs after every row
    };
    for (auto c : cases) {
        qn_obj_t x = qn_binary_op(QN_BINARY_OP_SUBTRACT, qn_binary_op(QN_BINARY_OP_LSHIFT, I(1), I(c.shift)), I(1));
        counted_runs = 0;
        keep_requeueing = true;
        background_callback_add(&counting_record, count_run, nullptr);
        qn_obj_t square = qn_binary_op(QN_BINARY_OP_MULTIPLY, x, x);
        int runs = counted_runs;
        keep_requeueing = false;
        background_callback_run_all();
        EXPECT_GE(runs, c.min_runs) << c.shift;
        EXPECT_LE(runs, c.max_runs) << c.shift;
        // The product is right however often the queue ran.
        EXPECT_EQ(repr(qn_binary_op(QN_BINARY_OP_FLOOR_DIVIDE, square, x)), repr(x));
    }
}

}  // namespace
