/*
 * A non-modal dialog that shows a LumetProgrammer's run as it happens. Open creates the dialog and
 * leaves it to delete itself on close. SetProgrammer connects the programmer's signals to slots
 * that update the status text, the progress bar, the segment counts and the OK button. Every
 * outcome signal (connection failure, completion, failure, or failure for code space) enables OK,
 * which starts disabled. All sizes and positions are given in twips and converted with ToPixels.
 */
#include "app/lighting_editor/lumet_programming.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/core/twips.h"
#include "app/lighting_editor/lumet_programmer.h"

using Twips::ToPixels;

namespace {

// Every label has the same 255-twip height; only its position, width and alignment vary.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(ToPixels(left), ToPixels(top), ToPixels(width), ToPixels(255));
    label->setAlignment(alignment);
    return label;
}

// The fraction as a percentage with one decimal: 53 of 106 is "50.0%", 107 of 106 "100.9%".
QString PercentText(int32_t part, int32_t whole) {
    // A zero limit shows "0.0%" rather than dividing by zero.
    const double fraction = whole != 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    return QString::number(fraction * 100.0, 'f', 1) + QLatin1Char('%');
}

}  // namespace

LumetProgramming::LumetProgramming(QWidget* form) : QDialog(form) {
    setObjectName(QStringLiteral("LumetProgramming"));
    setWindowTitle(QStringLiteral("Program Lumet"));
    setModal(false);
    // Open keeps no pointer to the dialog, so closing it is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(ToPixels(4680), ToPixels(2175));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    status_ = MakeLabel(this, "Status", QStringLiteral("Connecting to the Lumet..."), 120, 120, 4455);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setGeometry(ToPixels(120), ToPixels(480), ToPixels(4455), ToPixels(375));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    MakeLabel(this, "Label1", QStringLiteral("Segments Used"), 120, 1080, 1215);
    segmentsUsedLabel_ = MakeLabel(this, "SegmentsUsedLabel", QString(), 1560, 1080, 615, right);
    MakeLabel(this, "Label2", QStringLiteral("Segment Limit"), 120, 1440, 1575);
    segmentLimitLabel_ = MakeLabel(this, "SegmentLimitLabel", QString(), 1560, 1440, 615, right);
    MakeLabel(this, "Label3", QStringLiteral("Memory in Use"), 120, 1800, 1575);
    memoryInUseLabel_ = MakeLabel(this, "MemoryInUseLabel", QString(), 1560, 1800, 615, right);
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setGeometry(ToPixels(3240), ToPixels(1680), ToPixels(1335), ToPixels(375));
    // OK stays disabled until the run reports an outcome.
    okButton_->setEnabled(false);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::close);
}

void LumetProgramming::Open(QWidget* form, LumetProgrammer& programmer) {
    auto* dialog = new LumetProgramming(form);
    dialog->SetProgrammer(&programmer);
    dialog->show();
    dialog->activateWindow();
    dialog->setFocus();
    dialog->repaint();
}

void LumetProgramming::SetProgrammer(LumetProgrammer* programmer) {
    // The previous programmer's signals are disconnected first, so that replacing it does not
    // deliver each event twice.
    if (Programmer) {
        disconnect(Programmer, nullptr, this, nullptr);
    }
    Programmer = programmer;
    // A null programmer leaves the dialog with no signals connected.
    if (!programmer) {
        return;
    }
    connect(programmer, &LumetProgrammer::Connected, this, &LumetProgramming::Programmer_Connected);
    connect(programmer, &LumetProgrammer::ConnectionFailed, this,
            [this] { ShowOutcome(QStringLiteral("Unable to connect to the Lumet.")); });
    connect(programmer, &LumetProgrammer::ProgrammingStarted, this,
            &LumetProgramming::Programmer_ProgrammingStarted);
    connect(programmer, &LumetProgrammer::ProgressChanged, this,
            &LumetProgramming::Programmer_ProgressChanged);
    connect(programmer, &LumetProgrammer::ProgrammingComplete, this,
            &LumetProgramming::Programmer_ProgrammingComplete);
    connect(programmer, &LumetProgrammer::ProgrammingFailed, this,
            [this] { ShowOutcome(QStringLiteral("Programming failed.")); });
    connect(programmer, &LumetProgrammer::ProgrammingFailedDueToCodeSpace, this,
            &LumetProgramming::Programmer_ProgrammingFailedDueToCodeSpace);
}

void LumetProgramming::Programmer_Connected() {
    status_->setText(QStringLiteral("Programming, please wait..."));
    repaint();
}

void LumetProgramming::Programmer_ProgrammingStarted(int32_t blocksUsed, int32_t maxBlocks) {
    UpdateCounts(blocksUsed, maxBlocks);
}

// Progress is read from the programmer rather than from the signal. repaint paints at once, which
// matters because the programming run keeps pumping the link in its own loop.
void LumetProgramming::Programmer_ProgressChanged() {
    if (Programmer) {
        progressBar_->setValue(Programmer->Progress());
    }
    repaint();
}

void LumetProgramming::Programmer_ProgrammingComplete() {
    // The bar is set to full whatever the last progress value was.
    progressBar_->setValue(100);
    status_->setText(QStringLiteral("Programming complete."));
    okButton_->setEnabled(true);
}

void LumetProgramming::Programmer_ProgrammingFailedDueToCodeSpace(int32_t blocksUsed, int32_t maxBlocks) {
    UpdateCounts(blocksUsed, maxBlocks);
    // The limit comes from the signal: with 106 the text reads "The Lumet controller can only hold
    // 106 segments."
    ShowOutcome(QStringLiteral("The Lumet controller can only hold ") + QString::number(maxBlocks) +
                QStringLiteral(" segments."));
}

void LumetProgramming::ShowOutcome(const QString& text) {
    status_->setText(text);
    okButton_->setEnabled(true);
}

void LumetProgramming::UpdateCounts(int32_t blocksUsed, int32_t maxBlocks) {
    segmentsUsedLabel_->setText(QString::number(blocksUsed));
    segmentLimitLabel_->setText(QString::number(maxBlocks));
    memoryInUseLabel_->setText(PercentText(blocksUsed, maxBlocks));
    QPalette palette = segmentsUsedLabel_->palette();
    // The used count turns red only when it is over the limit, for example 107 of 106; equal to
    // the limit stays black.
    palette.setColor(QPalette::WindowText, blocksUsed > maxBlocks ? QColor(255, 0, 0) : QColor(0, 0, 0));
    segmentsUsedLabel_->setPalette(palette);
}
