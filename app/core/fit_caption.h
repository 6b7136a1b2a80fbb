#pragma once

// The forms keep their designed sizes, made for a narrower font than most desktops use; when a caption
// would be cut off there, the form gets a smaller font instead, down to a size that stays readable.
// The whole form takes that one size, so that the controls of one row look alike.

#include <QFont>
#include <QWidget>
#include <vector>

inline void FitCaptions(QWidget* form, const std::vector<QWidget*>& controls) {
    constexpr double kSmallestPoints = 6.5;
    QFont font = form->font();
    double points = font.pointSizeF();
    if (points <= 0) {
        return;  // a font sized in pixels is the desktop's explicit choice
    }
    const auto anyCutOff = [&] {
        for (QWidget* control : controls) {
            if (control->sizeHint().width() > control->width()) {
                return true;
            }
        }
        return false;
    };
    while (anyCutOff() && points > kSmallestPoints) {
        points -= 0.5;
        font.setPointSizeF(points);
        form->setFont(font);
    }
}
