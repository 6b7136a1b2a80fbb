#pragma once

// The edition's pictures: the hidden "Branding Resources" form holds the program's icon (its own
// window icon) and the logo (the picture box Logo). It is loaded at its first use and unloaded at
// shutdown; it is never shown.

#include <QIcon>
#include <QPixmap>
#include <QWidget>

class QLabel;

class BrandingForm : public QWidget {
    Q_OBJECT
  public:
    // The form, loaded when it is not.
    static BrandingForm& Get();
    static bool Loaded();
    // Unloads the form; a later Get loads it again.
    static void Unload();

    QIcon Icon() const { return windowIcon(); }
    QPixmap LogoPicture() const;
    QLabel* Logo() const { return logo_; }

    // The lighting controller's picture, for the product choice of the no-device screen.
    static QPixmap LumetPicture();

  private:
    BrandingForm();

    QLabel* logo_;
};
