#pragma once

// A picture box that keeps its picture: a widget owning an image of its own pixel size. Clearing it
// to the back colour and letting the shared library write into its bits (Bitmap()) is all the
// drawing done here; painting shows the image as it stands.

#include <QColor>
#include <QImage>
#include <QLatin1StringView>
#include <QWidget>

#include "platform/bitmap/bitmap.h"

class PersistentPicture : public QWidget {
    Q_OBJECT
  public:
    // The class name a control array creates these by.
    static constexpr QLatin1StringView kClassName{"Tavrel.PersistentPicture"};

    explicit PersistentPicture(QWidget* parent = nullptr);

    QColor BackColor() const { return backColor_; }
    // Clears the picture to the colour.
    void SetBackColor(const QColor& colour);
    // A new size clears the picture to the back colour.
    void SetPictureSize(int width, int height);

    // The picture's pixels for the library to write into; valid until the size changes.
    QvBitmap Bitmap();
    const QImage& Picture() const { return image_; }
    // Shows what was written into the picture.
    void RefreshPicture() { update(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Clear();

    QImage image_;
    QColor backColor_ = Qt::white;
};
