/*
 * Builds the fixed-size receiver-number dialog, laid out in twips, with three exclusive options
 * whose group ids 0..2 are the controller's 0-based numbers. Initialize stores the writer and
 * checks the option for the number read from the controller, and ShowOverOwner centres the dialog
 * on its owner's window. OK reads the checked option into selectedReceiver and passes it to the
 * writer through RunFromEventLoop. The dialog closes on Cancel, on OK without a writer, or on OK
 * when the writer returns true.
 */
#include "app/pwm_editor/wyndle_controller_configuration.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/core/event_entry.h"
#include "app/core/fit_caption.h"
#include "app/core/twips.h"

// The form's lengths are twips.
using Twips::ToPixels;

WyndleControllerConfiguration::WyndleControllerConfiguration(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("WyndleControllerConfiguration"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Controller Configuration"));
    setFixedSize(ToPixels(3735), ToPixels(1095));

    label1 = new QLabel(QStringLiteral("Receiver Number:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(ToPixels(120), ToPixels(120), ToPixels(1455), ToPixels(255));

    receiverGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(QString::number(i + 1), this);
        option->setObjectName(QStringLiteral("optReceiver_%1").arg(i));
        // Option i starts at 1920 + 600·i twips (1920, 2520, 3120); each is 495 wide, which leaves
        // 105 twips between options.
        option->setGeometry(ToPixels(1920 + 600 * i), ToPixels(120), ToPixels(495), ToPixels(255));
        // The group id is 0-based like the controller's number, while the caption shows i + 1.
        receiverGroup->addButton(option, i);
        optReceiver[i] = option;
    }

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("OKButton"));
    okButton->setGeometry(ToPixels(840), ToPixels(600), ToPixels(1335), ToPixels(375));
    okButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    cancelButton->setGeometry(ToPixels(2280), ToPixels(600), ToPixels(1335), ToPixels(375));

    FitCaptions(this, {label1});

    connect(okButton, &QPushButton::clicked, this, [this] { OKButton_Click(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
}

void WyndleControllerConfiguration::Initialize(ReceiverWriter write, int32_t receiverNumber) {
    writeReceiver = std::move(write);
    selectedReceiver = receiverNumber;
    for (int i = 0; i < static_cast<int>(optReceiver.size()); ++i) {
        // The group is exclusive, so checking one option unchecks the others; a number outside
        // 0..2 matches no option.
        if (i == receiverNumber) {
            optReceiver[i]->setChecked(true);
        }
    }
}

void WyndleControllerConfiguration::ShowOverOwner() {
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        // Subtracting half the dialog's size puts its centre on the owner's frame centre: with a
        // centre of (500, 400) and a 250×74 dialog, the top-left is (375, 363).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
    setFocus();
}

void WyndleControllerConfiguration::OKButton_Click() {
    // When no option is checked, selectedReceiver keeps the number Initialize stored, even if it
    // is out of range.
    for (int i = 0; i < static_cast<int>(optReceiver.size()); ++i) {
        if (optReceiver[i]->isChecked()) {
            selectedReceiver = i;
        }
    }
    if (!writeReceiver) {
        close();
        return;
    }
    bool written = false;
    // written stays false unless the writer returns true, so any failure leaves the dialog open.
    RunFromEventLoop([&] { written = writeReceiver(selectedReceiver); });
    // A write that was not acknowledged has shown its message; the user may try again or cancel.
    if (written) {
        close();
    }
}

void WyndleControllerConfiguration::CancelButton_Click() {
    close();
}
