#pragma once

// The forms keep their designed sizes, made for a narrower font than most desktops use; a caption
// that would be cut off there gets a smaller font instead, down to a size that stays readable.

#include <QFont>
#include <QWidget>

inline void FitCaption(QWidget* control) {
    constexpr double kSmallestPoints = 6.5;
    QFont font = control->font();
    double points = font.pointSizeF();
    if (points <= 0) {
        return;  // a font sized in pixels is the desktop's explicit choice
    }
    while (control->sizeHint().width() > control->width() && points > kSmallestPoints) {
        points -= 0.5;
        font.setPointSizeF(points);
        control->setFont(font);
    }
}
