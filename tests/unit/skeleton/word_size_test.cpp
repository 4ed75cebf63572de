// The build is the board's: 32-bit words and pointers.
#include <gtest/gtest.h>
#include "py/qstr.h"

TEST(Build, WordsArePointerSized) {
    EXPECT_EQ(sizeof(void *), 4u);
    EXPECT_EQ(sizeof(size_t), 4u);
    EXPECT_EQ(QN_QSTR___init__, 17);
}
