/*
 * Tests QVRgbValue's split of a packed colour into channels, with red in the low byte and blue in
 * the third. It also checks Attenuate's percentage scaling and Multiply's per-channel product.
 * Bits above the 24 colour bits are ignored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/lighting_editor/tracks/qv_rgb_value.h"

namespace {

// Worked cases: 255 × 50 / 100 = 127.5 truncates to 127, and red 255 at 40 % gives 102.
// Percentages past 100, including infinity, leave the colour unchanged (150 keeps 0x336699). Those
// at or below 0, and NaN, give black.
TEST(QVRgbValue, AttenuateTable) {
    const struct {
        uint32_t colour;
        double percent;
        int red, green, blue;
    } cases[] = {
        {0xFFFFFF, 50, 127, 127, 127},
        {0xFFFFFF, 100, 255, 255, 255},
        {0x0000FF, 40, 102, 0, 0},
        {0xFFFFFF, 1, 2, 2, 2},
        {0xFFFFFF, 0, 0, 0, 0},
        {0xFFFFFF, -5, 0, 0, 0},
        {0x336699, 150, 0x99, 0x66, 0x33},
        {0xFFFFFF, std::numeric_limits<double>::infinity(), 255, 255, 255},
        {0xFFFFFF, -std::numeric_limits<double>::infinity(), 0, 0, 0},
        {0xFFFFFF, std::nan(""), 0, 0, 0},
        // Bits above the 24 colour bits are dropped.
        {0xFF0000FF, 100, 255, 0, 0},
        {0xFFFFFFFF, 50, 127, 127, 127},
        {0x80000000, 100, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const QVRgbValue v = QVRgbValue::Of(c.colour).Attenuate(c.percent);
        EXPECT_EQ(v.Red, c.red) << std::hex << c.colour << " " << c.percent;
        EXPECT_EQ(v.Green, c.green) << std::hex << c.colour << " " << c.percent;
        EXPECT_EQ(v.Blue, c.blue) << std::hex << c.colour << " " << c.percent;
        // Repacking as red + 256 × green + 65536 × blue checks that value() puts red back in the
        // low byte.
        EXPECT_EQ(v.value(), static_cast<uint32_t>(c.red + 256 * c.green + 65536 * c.blue));
    }
}

TEST(QVRgbValue, ChannelsValueAndMultiply) {
    QVRgbValue red;
    red.FromColor(0x0000FF);
    EXPECT_EQ(red.Red, 255);
    EXPECT_EQ(red.Green, 0);
    EXPECT_EQ(red.Blue, 0);
    EXPECT_EQ(red.value(), 0x0000FFu);

    const QVRgbValue colour = QVRgbValue::Of(0x806040);
    // White leaves the colour unchanged, and black gives 0.
    EXPECT_EQ(colour.Multiply(QVRgbValue::Of(0xFFFFFF)).value(), 0x806040u);
    EXPECT_EQ(colour.Multiply(QVRgbValue::Of(0)).value(), 0u);
    // Red 0x40 x 0x80 / 255 = 32.1, green 0x60 x 0x80 / 255 = 48.2, blue 0x80 x 0xC0 / 255 = 96.4.
    const QVRgbValue product = colour.Multiply(QVRgbValue::Of(0xC08080));
    // Products are truncated, so 32.1 becomes 32.
    EXPECT_EQ(product.Red, 32);
    EXPECT_EQ(product.Green, 48);
    EXPECT_EQ(product.Blue, 96);
    // Attenuate leaves the value it is called on as it was.
    EXPECT_EQ(colour.value(), 0x806040u);
}

}  // namespace
