#pragma once

// Debug output and internal-rule checks.
//
// QVDebug::DebugWriteLine sends a line to the debug window, but only in a program started with
// "-debug" and only once a debugger was set. QVDebug::Assert shows "Assertion failed." through the
// prompt service and then throws QVDebug::AssertionFailure, abandoning the operation that called it;
// every entry from the event loop catches it and the program goes on.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <stdexcept>

class QPlainTextEdit;
class QPushButton;

// Carries debug lines to whoever listens (the debug window).
class QVDebugger : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    void WriteLine(const QString& s) { emit WritingLine(s); }

  signals:
    void WritingLine(const QString& s);
};

namespace QVDebug {

class AssertionFailure : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

void Assert(bool condition, const QString& message = QString());
void DebugWriteLine(const QString& line);
// The debugger DebugWriteLine writes to; null for none. A debugger that is destroyed is dropped.
void SetDebugger(QVDebugger* debugger);

}  // namespace QVDebug

// The "Debug Output" window: opens itself at the first line written and keeps every line followed by
// an empty one.
class DebugForm : public QWidget {
    Q_OBJECT
  public:
    explicit DebugForm(QWidget* parent = nullptr);

    void SetDebugger(QVDebugger* d);
    void Done();

    QPlainTextEdit* DebugText() const { return debugText_; }
    QPushButton* ClearButton() const { return clearButton_; }

  public slots:
    void Debugger_WritingLine(const QString& s);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // At each opening: over the main window the first time, and whole on the screen.
    void PlaceOnScreen();

    bool placed_ = false;
    QPointer<QVDebugger> debugger;
    QPlainTextEdit* debugText_;
    QPushButton* clearButton_;
};
