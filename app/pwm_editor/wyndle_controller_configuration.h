#pragma once

// The dialog in which the user sets the controller's receiver number. The editor opens it, without
// blocking, with the number read from the controller; OK writes the chosen number back through the
// writer the editor gives it and closes the dialog only when the controller acknowledged it.

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

class WyndleControllerConfiguration : public QDialog {
    Q_OBJECT
  public:
    // Writes a receiver number (0-based) to the controller; true when the controller acknowledged it.
    using ReceiverWriter = std::function<bool(int32_t receiverNumber)>;

    // owner: the window the dialog belongs to and is centred on. The dialog deletes itself when it
    // closes.
    explicit WyndleControllerConfiguration(QWidget* owner);

    // write: how OK writes the number (without one OK only closes the dialog); receiverNumber:
    // 0-based, as the controller holds it. A number outside 0..2 selects no option.
    void Initialize(ReceiverWriter write, int32_t receiverNumber);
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

    ReceiverWriter writeReceiver;
    int32_t selectedReceiver = 0;
    QLabel* label1;
    QButtonGroup* receiverGroup;
    std::array<QRadioButton*, 3> optReceiver{};
    QPushButton* okButton;
    QPushButton* cancelButton;
};
