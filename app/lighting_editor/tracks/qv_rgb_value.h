#pragma once

// A colour split into its red, green and blue channels (red in the low byte of a colour value,
// green in the second, blue in the third), dimmed by a brightness or multiplied by another colour.

#include <QColor>
#include <cstdint>

class QVRgbValue {
  public:
    int32_t Red = 0;
    int32_t Green = 0;
    int32_t Blue = 0;

    // Only the low 24 bits count, so no channel is ever outside 0..255.
    void FromColor(uint32_t colour);
    static QVRgbValue Of(uint32_t colour) {
        QVRgbValue v;
        v.FromColor(colour);
        return v;
    }
    // Qt's colour of the same channels, and back (the alpha is dropped).
    static QVRgbValue Of(const QColor& colour) {
        QVRgbValue v;
        v.Red = colour.red();
        v.Green = colour.green();
        v.Blue = colour.blue();
        return v;
    }
    QColor ToQColor() const { return QColor(Red, Green, Blue); }
    // This colour times the grey of percent (0 gives black, 100 and more the colour itself).
    QVRgbValue Attenuate(double percent) const;
    // Channel by channel, this x other / 255 to the nearest integer.
    QVRgbValue Multiply(const QVRgbValue& other) const;
    uint32_t value() const;
};
