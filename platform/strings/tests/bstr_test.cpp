/*
 * Tests the BSTR functions. A null string reads as empty. Reallocation keeps the exact length,
 * embedded zeros included, even when the source lies inside the old string. Widening and narrowing
 * map one unit per byte.
 */
#include <gtest/gtest.h>

#include "platform/strings/bstr.h"

namespace {

TEST(Bstr, NullCountsAsEmpty) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(qvstr::FromBstr(nullptr), u"");
    SysFreeString(nullptr);
}

TEST(Bstr, ReallocationKeepsExactLengthIncludingZeroUnits) {
    BSTR s = nullptr;
    const char16_t text[] = {u'a', 0, u'b'};
    ASSERT_EQ(SysReAllocStringLen(&s, text, 3), 1);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(qvstr::FromBstr(s), std::u16string(text, 3));
    // Reallocating from the string's own units must not read freed memory.
    ASSERT_EQ(SysReAllocStringLen(&s, s + 2, 1), 1);
    EXPECT_EQ(qvstr::FromBstr(s), u"b");
    ASSERT_EQ(SysReAllocString(&s, u"hello"), 1);
    EXPECT_EQ(SysStringLen(s), 5u);
    // The zero unit right after the five units is the terminator.
    EXPECT_EQ(s[5], 0);
    SysFreeString(s);
}

TEST(Bstr, WidenAndNarrowAreOneUnitPerByte) {
    const std::string bytes = "A\x80\xff";
    const std::u16string units = qvstr::WidenString(bytes);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1], 0x80);
    EXPECT_EQ(units[2], 0xFF);
    EXPECT_EQ(qvstr::NarrowString(units), bytes);
    // Narrowing keeps only the low byte of 0x1241.
    EXPECT_EQ(qvstr::NarrowString(std::u16string{char16_t(0x1241)}), "\x41");
}

}  // namespace
