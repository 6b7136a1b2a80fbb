#include "app/core/qv_debug.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTextCursor>
#include <algorithm>

#include "app/core/branding.h"
#include "app/core/prompt_service.h"
#include "app/core/startup_switches.h"

namespace {

// Two carriage-return line-feed pairs: every line is followed by an empty one.
const QString kLineBreaks = QStringLiteral("\r\n\r\n");

}  // namespace

namespace QVDebug {
namespace {

QPointer<QVDebugger>& GlobalDebugger() {
    static QPointer<QVDebugger> debugger;
    return debugger;
}

}  // namespace

void Assert(bool condition, const QString& message) {
    if (condition) {
        return;
    }
    QString text = QStringLiteral("Assertion failed.");
    if (!message.isEmpty()) {
        text += kLineBreaks + message;
    }
    Prompts::ShowMessage(text, QMessageBox::Ok, PromptIcon::None, Branding::ProgramTitle);
    throw AssertionFailure(text.toStdString());
}

void DebugWriteLine(const QString& line) {
    QVDebugger* debugger = GlobalDebugger();
    if (debugger && Startup::IsDebugMode()) {
        debugger->WriteLine(line);
    }
}

void SetDebugger(QVDebugger* debugger) {
    GlobalDebugger() = debugger;
}

}  // namespace QVDebug

namespace {

// Layout in pixels at 15 twips per pixel: the text box leaves 225 twips of width and 735 of height.
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kTextTop = kMargin + kButtonHeight + kMargin;
constexpr int kWidthAllowance = 225 / 15;
constexpr int kHeightAllowance = 735 / 15;

}  // namespace

DebugForm::DebugForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Debug Output"));
    clearButton_ = new QPushButton(QStringLiteral("Clear"), this);
    clearButton_->setObjectName(QStringLiteral("ClearButton"));
    clearButton_->setGeometry(kMargin, kMargin, kButtonWidth, kButtonHeight);
    debugText_ = new QPlainTextEdit(this);
    debugText_->setObjectName(QStringLiteral("DebugText"));
    connect(clearButton_, &QPushButton::clicked, debugText_, &QPlainTextEdit::clear);
    resize(480, 360);
}

void DebugForm::SetDebugger(QVDebugger* d) {
    if (debugger) {
        disconnect(debugger, &QVDebugger::WritingLine, this, &DebugForm::Debugger_WritingLine);
    }
    debugger = d;
    if (d) {
        connect(d, &QVDebugger::WritingLine, this, &DebugForm::Debugger_WritingLine);
    }
}

void DebugForm::Done() {
    close();
}

void DebugForm::Debugger_WritingLine(const QString& s) {
    QTextCursor cursor = debugText_->textCursor();
    cursor.movePosition(QTextCursor::End);
    debugText_->setTextCursor(cursor);
    debugText_->insertPlainText(s + kLineBreaks);
    if (!isVisible()) {
        PlaceOnScreen();
        show();
        // The frame the window system adds is known only now.
        PlaceOnScreen();
        placed_ = true;
    }
}

void DebugForm::PlaceOnScreen() {
    // Left to itself the window system opens the window anywhere, part of it beyond the screen's
    // edge; it opens over the main window, within the area the screen leaves free for windows.
    const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = main ? main->screen() : this->screen();
    if (!screen) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize frameExtra = frameGeometry().size() - size();
    resize(size().boundedTo(available.size() - frameExtra));
    QRect frame(frameGeometry().topLeft(), size() + frameExtra);
    if (!placed_) {
        frame.moveCenter(main && main->isVisible() ? main->frameGeometry().center() : available.center());
    }
    const int left = std::clamp(frame.left(), available.left(), available.right() + 1 - frame.width());
    const int top = std::clamp(frame.top(), available.top(), available.bottom() + 1 - frame.height());
    move(left, top);
}

void DebugForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize inner = event->size();
    debugText_->setGeometry(kMargin, kTextTop, std::max(0, inner.width() - kWidthAllowance),
                            std::max(0, inner.height() - kHeightAllowance));
}
