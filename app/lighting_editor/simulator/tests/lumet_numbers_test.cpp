// Numbers read from the lighting editor's texts.

#include <gtest/gtest.h>

#include <cmath>

#include "app/lighting_editor/simulator/lumet_numbers.h"

namespace {

// Each case is the value Read takes from the start of a text. Whitespace inside the digits is
// skipped (" 1 2 " and "\t4\n2"), and reading stops at the first character that fits no number
// ("12abc" gives 12, "1,5" gives 1). "d" serves as an exponent letter like "E", and "&H" and "&O"
// read hexadecimal and octal. An unknown prefix, a lone sign or point, or no digits at all gives
// 0.
TEST(LumetNumbersTest, ReadsTheNumberAtTheStartWhateverTheLocale) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"12", 12},   {" 1 2 ", 12}, {"-3.5", -3.5}, {"+.25", 0.25}, {"12abc", 12},
        {"abc", 0},   {"", 0},       {"1,5", 1},     {"2E3", 2000},  {"2d-1", 0.2},
        {"7e", 7},    {"7e+", 7},    {"\t4\n2", 42}, {"&HFF", 255},  {"&hff", 255},
        {"&O17", 15}, {"&X1", 0},    {"-", 0},       {".", 0},       {"1e-999", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LumetNumbers::Read(c.text), c.value) << c.text;
    }
    // Too large an exponent gives infinity of either sign, while "1e-999" in the table underflows
    // to 0.
    EXPECT_TRUE(std::isinf(LumetNumbers::Read("1e999")));
    EXPECT_LT(LumetNumbers::Read("-1e999"), 0);
}

// Halves go to the even neighbour (50.5 to 50, 51.5 to 52, -3.5 to -4). Values outside the 32-bit
// range, infinity and NaN give no whole number.
TEST(LumetNumbersTest, WholeNumbersRoundHalvesToEvenWithinThirtyTwoBits) {
    EXPECT_EQ(LumetNumbers::ToWhole(50.5), 50);
    EXPECT_EQ(LumetNumbers::ToWhole(51.5), 52);
    EXPECT_EQ(LumetNumbers::ToWhole(-3.5), -4);
    EXPECT_EQ(LumetNumbers::ToWhole(2147483647.0), 2147483647);
    EXPECT_EQ(LumetNumbers::ToWhole(-2147483648.0), -2147483647 - 1);
    EXPECT_EQ(LumetNumbers::ToWhole(2147483648.0), std::nullopt);
    EXPECT_EQ(LumetNumbers::ToWhole(-2147483649.0), std::nullopt);
    EXPECT_EQ(LumetNumbers::ToWhole(INFINITY), std::nullopt);
    EXPECT_EQ(LumetNumbers::ToWhole(NAN), std::nullopt);
}

}  // namespace
