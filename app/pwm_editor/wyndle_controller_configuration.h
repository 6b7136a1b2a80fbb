#pragma once

// The dialog in which the user sets the controller's receiver number. The editor opens it, without
// blocking, with the number read from the controller; OK writes the chosen number back through the
// editor and closes the dialog only when the controller acknowledged it.

#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class WyndleControl;

class WyndleControllerConfiguration : public QDialog {
    Q_OBJECT
  public:
    // owner: the window the dialog belongs to and is centred on. The dialog deletes itself when it
    // closes.
    explicit WyndleControllerConfiguration(QWidget* owner);

    // c: the editor that writes the number; receiverNumber: 0-based, as the controller holds it. A
    // number outside 0..2 selects no option.
    void Initialize(WyndleControl* c, int32_t receiverNumber);
    // Shows the dialog without blocking, centred on its owner, and gives it the focus.
    void ShowOverOwner();

    int32_t SelectedReceiver() const { return selectedReceiver; }
    QLabel* Label1() const { return label1; }
    QRadioButton* OptReceiver(int i) const { return optReceiver.at(i); }
    QPushButton* OKButton() const { return okButton; }
    QPushButton* CancelButton() const { return cancelButton; }

  private:
    void OKButton_Click();
    void CancelButton_Click();

    QPointer<WyndleControl> editorControl;
    int32_t selectedReceiver = 0;
    QLabel* label1;
    QButtonGroup* receiverGroup;
    std::array<QRadioButton*, 3> optReceiver{};
    QPushButton* okButton;
    QPushButton* cancelButton;
};
