// The gc module's functions: switching automatic collection, the heap figures, and collect() called
// from inside a collection (a __del__ calling gc.collect()).
#include "heap_fixture.h"
#include "py/modgc.h"
#include "py/runtime.h"

// Drives the collector through the module's functions and checks the effect both in their return
// values and in the collector's own state: its enable field, its figures and the kind of single
// blocks. The first test allocates before it reads any figures. The second hands a collection an
// unreachable object whose finaliser starts another collection.
TEST_F(HeapTest, GcModuleSwitchesCollectionAndReportsObtainableMemory) {
    EXPECT_EQ(py_gc_isenabled(), qn_const_true);
    EXPECT_EQ(py_gc_disable(), qn_const_none);
    EXPECT_EQ(py_gc_isenabled(), qn_const_false);
    EXPECT_EQ(qn_state_ctx.mem.gc_auto_collect_enabled, 0);
    py_gc_enable();
    EXPECT_EQ(py_gc_isenabled(), qn_const_true);

    // The pointer itself is volatile, so its value stays in the stack frame where the collector's
    // scan finds it.
    void *volatile p = gc_alloc(100, 0);
    gc_info_t info;
    gc_info(&info);
    // A request for 100 bytes is charged as 112, or 7 blocks of 16, since 6 blocks hold just 96.
    EXPECT_EQ(py_gc_mem_alloc(), QN_OBJ_NEW_SMALL_INT(112));
    // Free heap plus what growth could add.
    EXPECT_EQ(py_gc_mem_free(), QN_OBJ_NEW_SMALL_INT((qn_int_t)(7936 - 112 + info.max_new_split)));
    EXPECT_EQ(py_gc_collect(), qn_const_none);
    EXPECT_EQ(block_kind(p), KIND_HEAD);  // still on the stack
}

static size_t n_collecting_dels;
static qn_obj_t collecting_del(qn_obj_t self) {
    n_collecting_dels++;
    py_gc_collect();
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(collecting_del_obj, collecting_del);
// An empty dest[0] marks a load. The method and self are stored as a pair to make a bound call.
static void collecting_attr(qn_obj_t self, qstr attr, qn_obj_t *dest) {
    if (dest[0] == QN_NULL_OBJ && attr == QN_QSTR___del__) {
        dest[0] = QN_OBJ_FROM_PTR(&collecting_del_obj);
        dest[1] = self;
    }
}
QN_DEFINE_CONST_OBJ_TYPE_STATIC(collecting_type, QN_QSTR_object, QN_TYPE_FLAG_NONE, attr, collecting_attr);

TEST_F(HeapTest, CollectFromAFinaliserDoesNothingInsteadOfNesting) {
    n_collecting_dels = 0;
    qn_obj_base_t *o = (qn_obj_base_t *)gc_alloc(16, GC_FLAG_FINALISER);
    o->type = &collecting_type;
    void *volatile survivor = gc_alloc(16, 0);
    // Only survivor is given as a root, so o is swept and its finaliser runs.
    collect_with_roots({survivor});
    EXPECT_EQ(n_collecting_dels, 1u);
    EXPECT_EQ(block_kind(o), KIND_FREE);
    EXPECT_EQ(block_kind(survivor), KIND_HEAD);
    EXPECT_FALSE(gc_is_locked());
}
