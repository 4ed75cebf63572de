// vstr: growth on the heap, a fixed buffer that cuts instead of overflowing, and the edit operations.
#include <string>
#include "py/vstr.h"
#include "text_fixture.h"

static std::string contents(vstr_t *v) { return std::string(vstr_str(v), vstr_len(v)); }

TEST_F(HeapTest, VstrGrowsAndEdits) {
    vstr_t v;
    vstr_init(&v, 4);
    std::string want;
    for (int i = 0; i < 300; i++) {
        vstr_add_byte(&v, (byte)('a' + i % 26));
        want += (char)('a' + i % 26);
    }
    EXPECT_EQ(contents(&v), want);
    vstr_reset(&v);
    vstr_add_str(&v, "hello");
    vstr_add_char(&v, 0xe9);     // é: two bytes
    vstr_add_char(&v, 0x20ac);   // €: three bytes
    vstr_add_char(&v, 0x1f600);  // four bytes
    EXPECT_EQ(contents(&v), "hello\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    vstr_cut_tail_bytes(&v, 9);
    vstr_ins_byte(&v, 0, '[');
    vstr_ins_char(&v, 100, ']');  // past the end: appended
    vstr_ins_char(&v, 3, 0xe9);
    EXPECT_EQ(contents(&v), "[he\xc3\xa9llo]");
    vstr_cut_out_bytes(&v, 3, 2);
    vstr_cut_head_bytes(&v, 1);
    vstr_cut_out_bytes(&v, 50, 3);  // nothing there
    EXPECT_STREQ(vstr_null_terminated_str(&v), "hello]");
    vstr_cut_tail_bytes(&v, 99);
    EXPECT_EQ(vstr_len(&v), 0u);
    vstr_printf(&v, "%d-%s", 7, "x");
    EXPECT_EQ(contents(&v), "7-x");
    vstr_clear(&v);

    qn_print_t print;
    vstr_init_print(&v, 2, &print);
    qn_printf(&print, "%s=%05d", "value", 42);
    EXPECT_EQ(contents(&v), "value=00042");
    vstr_clear(&v);
}

TEST_F(HeapTest, VstrFixedBufferCutsAndStaysTerminated) {
    char buf[8];
    memset(buf, '#', sizeof(buf));
    vstr_t v;
    vstr_init_fixed_buf(&v, 6, buf);
    vstr_add_str(&v, "abcd");
    vstr_add_char(&v, 0x20ac);  // three bytes do not fit in the two left: left out whole
    vstr_add_strn(&v, "efgh", 4);
    EXPECT_EQ(contents(&v), "abcdef");
    EXPECT_EQ(vstr_add_len(&v, 1), nullptr);
    EXPECT_STREQ(vstr_null_terminated_str(&v), "abcde");  // the terminator takes the last byte
    EXPECT_EQ(buf[6], '#');
    vstr_clear(&v);  // the caller's buffer is not freed
}
