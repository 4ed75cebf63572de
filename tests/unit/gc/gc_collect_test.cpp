// Marking and sweeping: what keeps a block alive, the mark-stack overflow rescan, the conservative
// scan of the machine stack and registers, and finalisers.
#include <vector>
#include "heap_fixture.h"
#include "py/runtime.h"

static void *alloc_ptrs(size_t n_words, unsigned flags = 0) {
    return gc_alloc(n_words * sizeof(void *), flags);
}

TEST_F(HeapTest, OnlyPointersToTheFirstByteFromScannedBlocksKeepBlocksAlive) {
    void **root = (void **)alloc_ptrs(8);                  // rooted; scanned over both of its blocks
    void *child = alloc_ptrs(1);                           // root[0]
    void *second_block_child = alloc_ptrs(1);              // root[7], in root's second block
    byte *interior_target = (byte *)alloc_ptrs(8);         // only interior pointers to it
    void **raw = (void **)alloc_ptrs(4, GC_FLAG_NO_SCAN);  // rooted, but its contents are data
    void *behind_raw = alloc_ptrs(1);                      // raw[0]
    void **cycle_a = (void **)alloc_ptrs(1);               // unreachable cycle
    void **cycle_b = (void **)alloc_ptrs(1);
    root[0] = child;
    root[7] = second_block_child;
    root[1] = interior_target + 16;
    root[2] = interior_target + 1;
    raw[0] = behind_raw;
    cycle_a[0] = cycle_b;
    cycle_b[0] = cycle_a;

    collect_with_roots({root, raw, interior_target + 4});

    struct { const char *what; void *p; unsigned kind; } cases[] = {
        {"root", root, KIND_HEAD},
        {"child", child, KIND_HEAD},
        {"child named in a later block", second_block_child, KIND_HEAD},
        {"target of interior pointers", interior_target, KIND_FREE},
        {"its tail", interior_target + 16, KIND_FREE},
        {"unscanned block", raw, KIND_HEAD},
        {"named only by data", behind_raw, KIND_FREE},
        {"cycle", cycle_a, KIND_FREE},
        {"cycle", cycle_b, KIND_FREE},
    };
    for (auto c : cases) {
        EXPECT_EQ(block_kind(c.p), c.kind) << c.what;
    }
    // Survivors are plain heads again, and the tables say nothing is being collected.
    EXPECT_FALSE(gc_is_locked());
    EXPECT_EQ(gc_alloc(16, 0), interior_target);
}

TEST_F(HeapTest, StateRootsAndTrackedAllocationsSurviveWithoutOtherReferences) {
    void *in_globals = alloc_ptrs(1);
    qn_state_ctx.thread.dict_globals = (qn_obj_dict_t *)in_globals;
    void *on_pystack = alloc_ptrs(1);
    alignas(8) static byte pystack[64];
    qn_state_ctx.thread.pystack_start = pystack;
    qn_state_ctx.thread.pystack_cur = pystack + 8;
    qn_state_ctx.thread.pystack_end = pystack + sizeof(pystack);
    memcpy(pystack + 4, &on_pystack, sizeof(void *));
    void *above_pystack_top = alloc_ptrs(1);
    memcpy(pystack + 8, &above_pystack_top, sizeof(void *));

    byte *t1 = (byte *)m_tracked_calloc(3, 10);
    byte *t2 = (byte *)m_tracked_calloc(1, 40);
    byte *t3 = (byte *)m_tracked_calloc(2, 2);
    ASSERT_TRUE(t1 && t2 && t3);
    for (int i = 0; i < 30; i++) {
        ASSERT_EQ(t1[i], 0);
    }
    m_tracked_free(t2);

    collect_with_roots({});
    EXPECT_EQ(block_kind(in_globals), KIND_HEAD);
    EXPECT_EQ(block_kind(on_pystack), KIND_HEAD);
    EXPECT_EQ(block_kind(above_pystack_top), KIND_FREE);
    EXPECT_EQ(block_kind(t1 - 8), KIND_HEAD);
    EXPECT_EQ(block_kind(t2 - 8), KIND_FREE);
    EXPECT_EQ(block_kind(t3 - 8), KIND_HEAD);
    m_tracked_free(t1);
    m_tracked_free(t3);
    EXPECT_EQ(qn_state_ctx.vm.m_tracked_head, nullptr);
    qn_state_ctx.thread.dict_globals = nullptr;
    qn_state_ctx.thread.pystack_start = nullptr;
}

TEST_F(HeapTest, ManyChildrenAndDeepDataAreAllTraced) {
    // One block naming 100 objects, each naming a leaf and a two-level chain: the mark stack holds
    // where each allocation's scan resumes, so a wide block does not overflow it.
    constexpr size_t N = 100;
    void **fan = (void **)alloc_ptrs(N);
    for (size_t i = 0; i < N; i++) {
        void **node = (void **)alloc_ptrs(2);
        fan[i] = node;
        node[0] = alloc_ptrs(1);
        node[1] = alloc_ptrs(1);
        ((void **)node[1])[0] = alloc_ptrs(1);  // and one level deeper
    }
    gc_collect_start();
    void *root[1] = {fan};
    gc_collect_root(root, 1);
    EXPECT_EQ(qn_state_ctx.mem.gc_stack_overflow, 0) << "a wide block fills the mark stack";
    gc_collect_end();
    for (size_t i = 0; i < N; i++) {
        void **node = (void **)fan[i];
        ASSERT_EQ(block_kind(node), KIND_HEAD) << i;
        ASSERT_EQ(block_kind(node[0]), KIND_HEAD) << i;
        ASSERT_EQ(block_kind(node[1]), KIND_HEAD) << i;
        ASSERT_EQ(block_kind(((void **)node[1])[0]), KIND_HEAD) << i;
    }

    // A chain 150 deep whose link comes first and a leaf after it: each level waits on the stack, which
    // overflows; the rescan must still reach every leaf.
    constexpr size_t DEPTH = 150;
    void **head = (void **)alloc_ptrs(2);
    void **node = head;
    std::vector<void *> leaves;
    for (size_t i = 0; i < DEPTH; i++) {
        node[1] = alloc_ptrs(1);
        leaves.push_back(node[1]);
        void **next = (void **)alloc_ptrs(2);
        node[0] = next;
        node = next;
    }
    gc_collect_start();
    root[0] = head;
    gc_collect_root(root, 1);
    EXPECT_EQ(qn_state_ctx.mem.gc_stack_overflow, 1);
    gc_collect_end();
    for (size_t i = 0; i < DEPTH; i++) {
        ASSERT_EQ(block_kind(leaves[i]), KIND_HEAD) << i;
    }
    EXPECT_EQ(qn_state_ctx.mem.gc_stack_overflow, 0);
}

// Leaves 4 KiB of zeroed stack below the caller, so no stale copy of a pointer lingers there.
__attribute__((noinline)) static void scrub_stack(void) {
    volatile byte buf[4096];
    for (size_t i = 0; i < sizeof(buf); i++) {
        buf[i] = 0;
    }
}

TEST_F(HeapTest, FullCollectionSeesAPointerHeldAsAnIntegerOnTheStack) {
    volatile uintptr_t word = (uintptr_t)gc_alloc(32, 0);
    volatile uintptr_t hidden = hide(gc_alloc(32, 0));
    scrub_stack();
    gc_collect();
    EXPECT_EQ(block_kind((void *)word), KIND_HEAD);
    EXPECT_EQ(block_kind(unhide(hidden)), KIND_FREE);
}

#if defined(__i386__)
TEST_F(HeapTest, FullCollectionSeesAPointerHeldOnlyInACalleeSavedRegister) {
    uintptr_t hidden = hide(gc_alloc(32, 0));
    void (*volatile collect)(void) = gc_collect;
    scrub_stack();
    // esi holds the only copy across the call; the stack pointer is realigned for the callee.
    __asm__ volatile(
        "movl %[h], %%esi\n\t"
        "andl $-2, %%esi\n\t"
        "movl %[f], %%eax\n\t"
        "movl %%esp, %%edi\n\t"
        "andl $-16, %%esp\n\t"
        "call *%%eax\n\t"
        "movl %%edi, %%esp\n\t"
        "xorl %%esi, %%esi\n\t"
        :
        : [h] "m"(hidden), [f] "m"(collect)
        : "eax", "ecx", "edx", "esi", "edi", "memory", "cc");
    EXPECT_EQ(block_kind(unhide(hidden)), KIND_HEAD);
}
#endif

// A native type whose __del__ records the object, tries to allocate, and may raise.
static void *finalised[8];
static size_t n_finalised;
static bool alloc_failed_in_del;

static qn_obj_t recording_del(qn_obj_t self) {
    finalised[n_finalised++ % 8] = QN_OBJ_TO_PTR(self);
    alloc_failed_in_del = gc_alloc(16, 0) == nullptr;
    return qn_const_none;
}
static qn_obj_t raising_del(qn_obj_t self) {
    recording_del(self);
    qn_raise_msg_str(&qn_type_ValueError, "raised in __del__");
}
static QN_DEFINE_CONST_FUN_OBJ_1(recording_del_obj, recording_del);
static QN_DEFINE_CONST_FUN_OBJ_1(raising_del_obj, raising_del);

static void recording_attr(qn_obj_t self, qstr attr, qn_obj_t *dest) {
    if (dest[0] == QN_NULL_OBJ && attr == QN_QSTR___del__) {
        dest[0] = QN_OBJ_FROM_PTR(&recording_del_obj);
        dest[1] = self;
    }
}
static void raising_attr(qn_obj_t self, qstr attr, qn_obj_t *dest) {
    if (dest[0] == QN_NULL_OBJ && attr == QN_QSTR___del__) {
        dest[0] = QN_OBJ_FROM_PTR(&raising_del_obj);
        dest[1] = self;
    }
}
QN_DEFINE_CONST_OBJ_TYPE_STATIC(recording_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, attr, recording_attr);
QN_DEFINE_CONST_OBJ_TYPE_STATIC(raising_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, attr, raising_attr);

static void *new_finalisable(const qn_obj_type_t *type) {
    qn_obj_base_t *o = (qn_obj_base_t *)gc_alloc(32, GC_FLAG_FINALISER);
    o->type = type;
    return o;
}

class FinaliserTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        n_finalised = 0;
        alloc_failed_in_del = false;
    }
};

TEST_F(FinaliserTest, GarbageIsFinalisedOnceEvenWhenAFinaliserRaises) {
    void *raiser = new_finalisable(&raising_type);  // lower address: finalised first
    void *after = new_finalisable(&recording_type);
    void *alive = new_finalisable(&recording_type);
    void *untyped = gc_alloc(32, GC_FLAG_FINALISER);  // never given a type: nothing to call
    void *plain = gc_alloc(32, 0);
    ((qn_obj_base_t *)plain)->type = &recording_type;  // no finaliser flag: never finalised

    collect_with_roots({alive});
    ASSERT_EQ(n_finalised, 2u);
    EXPECT_EQ(finalised[0], raiser);
    EXPECT_EQ(finalised[1], after);
    EXPECT_TRUE(alloc_failed_in_del);  // finalisers run while the heap is collecting
    for (void *p : {raiser, after, untyped, plain}) {
        EXPECT_EQ(block_kind(p), KIND_FREE);
    }
    EXPECT_EQ(block_kind(alive), KIND_HEAD);
    EXPECT_FALSE(gc_is_locked());

    collect_with_roots({alive});
    EXPECT_EQ(n_finalised, 2u);
    gc_deinit();  // the end of a run finalises what is still alive
    EXPECT_EQ(n_finalised, 3u);
    EXPECT_EQ(finalised[2], alive);
}

// A native object releasing a buffer it owns from its finaliser.
typedef struct { qn_obj_base_t base; void *buffer; } owner_t;
static void *freed_buffer;

static qn_obj_t owner_del(qn_obj_t self) {
    owner_t *o = (owner_t *)QN_OBJ_TO_PTR(self);
    freed_buffer = o->buffer;
    gc_free(o->buffer);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(owner_del_obj, owner_del);
static void owner_attr(qn_obj_t self, qstr attr, qn_obj_t *dest) {
    if (dest[0] == QN_NULL_OBJ && attr == QN_QSTR___del__) {
        dest[0] = QN_OBJ_FROM_PTR(&owner_del_obj);
        dest[1] = self;
    }
}
QN_DEFINE_CONST_OBJ_TYPE_STATIC(owner_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, attr, owner_attr);

TEST_F(FinaliserTest, FinaliserMayFreeMemoryThatIsStillMarked) {
    owner_t *o = (owner_t *)gc_alloc(sizeof(owner_t), GC_FLAG_FINALISER);
    o->base.type = &owner_type;
    o->buffer = gc_alloc(64, GC_FLAG_NO_SCAN);
    void *buffer = o->buffer;
    collect_with_roots({buffer});  // the buffer is alive (marked) while its owner is finalised
    EXPECT_EQ(freed_buffer, buffer);
    EXPECT_EQ(block_kind(buffer), KIND_FREE);
    EXPECT_EQ(block_kind(o), KIND_FREE);
}
