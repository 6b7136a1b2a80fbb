#pragma once

// The link-chip programmer screen, hosted in the program modes for the chips they select: one button
// that rewrites the chip's identity so that it becomes one of this edition's branded links.

#include <QString>

#include "app/link/editor_control.h"

class QLabel;
class QPushButton;

class ProgrammerControl : public EditorControl {
    Q_OBJECT
  public:
    explicit ProgrammerControl(QWidget* parent = nullptr);

    void ProcessPacket(QVPacket& packet) override { (void)packet; }
    // The button works only while the chip is open and this is the screen the link asks for.
    void UpdateReadyState(bool ready) override;

    QLabel* Logo() const { return logo_; }
    QLabel* Label1() const { return label1_; }
    QLabel* StateLabel() const { return stateLabel_; }
    QPushButton* ProgramButton() const { return programButton_; }

    // The size that shows the whole screen: the logo, the title, the status line and below it the
    // button.
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ProgramButton_Click();

    QLabel* logo_;
    QLabel* label1_;
    QLabel* stateLabel_;
    QPushButton* programButton_;
};
