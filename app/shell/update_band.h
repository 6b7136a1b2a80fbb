#pragma once

// The band the main window keeps along the bottom edge of its client area, and the one the window
// places there.
//
// The window asks the band where it wants to be and lays itself out around it: the band's top stands
// DesiredTop twips above the bottom edge (negative while the band is, or is sliding, in view), it is
// DesiredHeight twips high and as wide as the client area, and it is visible only while DesiredTop is
// negative. The band asks to be placed again with MoveRequested, and for the window to close with
// UnloadRequested.

#include <QWidget>
#include <cstdint>

class UpdateBand : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    ~UpdateBand() override = default;

    virtual int32_t DesiredTop() const = 0;
    virtual int32_t DesiredHeight() const = 0;

  signals:
    void MoveRequested();
    void UnloadRequested();
};

// The band of this program, made inside parent.
UpdateBand* CreateUpdateBand(QWidget* parent);
