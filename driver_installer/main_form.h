#pragma once

// drvsetup's one window: a small borderless "please wait" box that runs the driver package's
// installer as a child process, polls it every 500 ms and closes when it has ended.

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;

namespace drvsetup {

class MainForm : public QWidget {
    Q_OBJECT

  public:
    // Shows a modal error box with the stop icon and an OK button, returning when it is closed.
    using ErrorBox = std::function<void(const QString& title, const QString& text)>;

    // programFolder is drvsetup's own folder; without errorBox a real message box is shown.
    explicit MainForm(QString programFolder, ErrorBox errorBox = {});
    ~MainForm() override;

    // The window's load: sets the notice, shows the window and starts the installer.
    void Load();
    // True once the window has closed for good; the program then ends.
    bool HasEnded() const { return ended_; }

  signals:
    void ended();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QString GetDriversPath() const;
    QString GetSystemDirectoryPath() const;
    QString GetWindowsDirectoryPath() const;
    QString GetLastErrorMessage() const;
    void StartProgram(const QString& path, const QStringList& arguments);
    void RunInfInstall(const QString& infPath, const QString& section);
    bool RunNextStep();
    void CloseProcessHandle();
    void TimerTick();
    // Switches the timer off and closes the window, which ends the program.
    void End();
    void MarkEnded();
    // Runs one step of the program; a library that cannot be bound ends the program with a message.
    void Guarded(const std::function<void()>& step);

    QString programFolder_;
    ErrorBox errorBox_;
    QWidget* mainContainer_;
    QLabel* driverNotify_;
    QTimer timer_;
    pid_t process_ = 0;  // the running installer step, 0 for none
    int32_t finishedSteps_ = 0;
    int lastError_ = 0;  // the system's code for the last failed start
    bool ended_ = false;
};

}  // namespace drvsetup
