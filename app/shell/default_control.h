#pragma once

// The no-device screen, hosted while no product is found. It keeps the link's connection maintained
// so that a device plugged in is greeted and identified, which replaces this screen by the device's
// editor. In the maker's own edition it also offers the product choice.

#include <QString>

#include "app/link/editor_control.h"

class PictureBox;
class QFrame;
class QLabel;

class DefaultControl : public EditorControl {
    Q_OBJECT
  public:
    explicit DefaultControl(QWidget* parent = nullptr);

    void ProcessPacket(QVPacket& packet) override { (void)packet; }
    void UpdateReadyState(bool ready) override { (void)ready; }
    // Any editor may replace this screen.
    bool UnloadUI() override { return true; }
    bool SetInterfaceChanger(QVInterfaceChanger* changer) override;

    QFrame* MainFrame() const { return mainFrame_; }
    PictureBox* LumetPicture() const { return lumetPicture_; }
    QLabel* LumetLabel() const { return lumetLabel_; }
    QLabel* HelperLabel() const { return helperLabel_; }
    PictureBox* Logo() const { return logo_; }

    // The size that shows the logo whole and, in the maker's edition, the centred product choice
    // below it.
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LumetPicture_Click();
    void Logo_Click();

    QFrame* mainFrame_;
    PictureBox* lumetPicture_;
    QLabel* lumetLabel_;
    QLabel* helperLabel_;
    PictureBox* logo_;
    QVInterfaceChanger* changer_ = nullptr;
};
