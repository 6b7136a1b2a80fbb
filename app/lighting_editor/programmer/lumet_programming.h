#pragma once

// The "Program Lumet" window that accompanies one programming run: the connection, the blocks used
// against the controller's limit, the progress and the outcome. It only follows its programmer's
// events; OK closes it once the run has ended. It keeps a guarded pointer, so the programmer may go
// before the window does.

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <cstdint>
#include <vector>

class LumetProgrammer;
class QLabel;
class QProgressBar;
class QPushButton;

class LumetProgramming : public QDialog {
    Q_OBJECT
  public:
    // Modeless, owned by form; deleted when OK closes it.
    explicit LumetProgramming(QWidget* form = nullptr);

    void SetProgrammer(LumetProgrammer* programmer);
    // The window a programmer opens when its run begins: shown, owned by form, following it, and on
    // the screen before it returns.
    static void Open(QWidget* form, LumetProgrammer& programmer);
    // The events taken while the window is drawn before the run: neither user input nor timers, and
    // socket notifiers are asked to wait (see DrawBeforeTheRun).
    static constexpr QEventLoop::ProcessEventsFlags kWindowEventsOnly = QEventLoop::ExcludeUserInputEvents |
                                                                        QEventLoop::ExcludeSocketNotifiers |
                                                                        QEventLoop::X11ExcludeTimers;

    QLabel* Status() const { return status_; }
    QProgressBar* ProgressBar() const { return progressBar_; }
    QLabel* SegmentsUsedLabel() const { return segmentsUsedLabel_; }
    QLabel* SegmentLimitLabel() const { return segmentLimitLabel_; }
    QLabel* MemoryInUseLabel() const { return memoryInUseLabel_; }
    QPushButton* OKButton() const { return okButton_; }

  private:
    void Programmer_Connected();
    void Programmer_ProgrammingStarted(int32_t blocksUsed, int32_t maxBlocks);
    void Programmer_ProgressChanged();
    void Programmer_ProgrammingComplete();
    void Programmer_ProgrammingFailedDueToCodeSpace(int32_t blocksUsed, int32_t maxBlocks);
    void ShowOutcome(const QString& text);
    void UpdateCounts(int32_t blocksUsed, int32_t maxBlocks);
    void FitTexts(const std::vector<QWidget*>& controls);
    static void DrawBeforeTheRun(QPointer<LumetProgramming> dialog);

    QPointer<LumetProgrammer> Programmer;
    QLabel* status_;
    QProgressBar* progressBar_;
    QLabel* segmentsUsedLabel_;
    QLabel* segmentLimitLabel_;
    QLabel* memoryInUseLabel_;
    QPushButton* okButton_;
};
