/*
 * Builds the programmer screen's logo, title, status line and button, places them by twips offsets
 * on each resize, and computes a size hint from the same offsets. The button starts disabled;
 * UpdateReadyState switches it and clears the last result. A click is handed to RunFromEventLoop,
 * then rewrites the chip's identity under an hourglass and reports the outcome in the status line,
 * beeping on success and showing a warning on failure.
 */
#include "app/shell/programmer_control.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>

#include "app/core/branding.h"
#include "app/core/branding_form.h"
#include "app/core/event_entry.h"
#include "app/core/prompt_service.h"
#include "app/core/twips.h"
#include "app/link/link_chip_identity.h"

namespace {

const QString kComplete = QStringLiteral("Programming complete.");
const QString kFailed = QStringLiteral("Error programming device.");

}  // namespace

ProgrammerControl::ProgrammerControl(QWidget* parent) : EditorControl(parent) {
    logo_ = new QLabel(this);
    logo_->setObjectName(QStringLiteral("Logo"));
    logo_->setPixmap(BrandingForm::Get().LogoPicture());
    logo_->adjustSize();
    // The logo sits at the top-left corner; the title and status line are placed below its height.
    logo_->move(0, 0);

    label1_ = new QLabel(Branding::ProductName + QStringLiteral(" Programmer"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    QFont title = label1_->font();
    title.setBold(true);
    // The title is bold at one and a half times the default point size.
    title.setPointSizeF(title.pointSizeF() * 1.5);
    label1_->setFont(title);
    label1_->adjustSize();

    stateLabel_ = new QLabel(this);
    stateLabel_->setObjectName(QStringLiteral("StateLabel"));
    // This minimum width is what both sizeHint and resizeEvent reserve for the status messages.
    stateLabel_->setMinimumWidth(240);

    programButton_ = new QPushButton(QStringLiteral("Program EEPROM"), this);
    programButton_->setObjectName(QStringLiteral("ProgramButton"));
    programButton_->adjustSize();
    programButton_->setEnabled(false);
    connect(programButton_, &QPushButton::clicked, this,
            [this] { RunFromEventLoop([this] { ProgramButton_Click(); }); });
}

void ProgrammerControl::UpdateReadyState(bool ready) {
    programButton_->setEnabled(ready);
    // Any change in readiness clears the previous run's result.
    stateLabel_->clear();
}

QSize ProgrammerControl::sizeHint() const {
    const int left = Twips::ToPixels(120);
    const int corner = Twips::ToPixels(205);
    // Where resizeEvent puts the status line.
    const int stateTop = Twips::ToPixels(Twips::FromPixels(logo_->height()) + 660);
    const int stateBottom =
        stateTop + std::max(stateLabel_->sizeHint().height(), stateLabel_->fontMetrics().height());
    // The widest of the logo, the title or status minimum with a 120-twip margin on each side, and
    // the button with a 205-twip corner gap on each side.
    const int width =
        std::max({logo_->width(), left + label1_->width() + left, left + stateLabel_->minimumWidth() + left,
                  programButton_->width() + 2 * corner});
    return QSize(width, stateBottom + corner + programButton_->height() + corner);
}

void ProgrammerControl::resizeEvent(QResizeEvent* event) {
    EditorControl::resizeEvent(event);
    const int logoHeight = Twips::FromPixels(logo_->height());
    label1_->move(Twips::ToPixels(120), Twips::ToPixels(logoHeight + 180));
    stateLabel_->move(Twips::ToPixels(120), Twips::ToPixels(logoHeight + 660));
    // The status line fills the width less both margins, but never shrinks below its minimum; with
    // 8-pixel margins and a 200-pixel width, 184 is below 240, so 240 is used.
    stateLabel_->resize(std::max(stateLabel_->minimumWidth(), width() - 2 * Twips::ToPixels(120)),
                        stateLabel_->sizeHint().height());
    // The button is anchored to the bottom-right corner, 205 twips in from each edge.
    programButton_->move(width() - Twips::ToPixels(205) - programButton_->width(),
                         height() - Twips::ToPixels(205) - programButton_->height());
}

void ProgrammerControl::ProgramButton_Click() {
    DefaultPointerAtEnd pointer;  // the failure's message puts it back before it shows
    PromptService::Current().SetHourglass(true);
    if (QVFlash::ReprogramEEPROM()) {
        stateLabel_->setText(kComplete);
        QApplication::beep();
    } else {
        // On failure the status line and the warning box show the same text.
        stateLabel_->setText(kFailed);
        Prompts::ShowMessage(kFailed, QMessageBox::Ok, PromptIcon::Warning, QStringLiteral("Error"));
    }
}
